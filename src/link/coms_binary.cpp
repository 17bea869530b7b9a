/*
 * Builds binary request frames and reads replies' payloads. build_frame pads the payload to whole
 * 32-bit words, takes a nonzero sequence from the program clock, optionally scrambles the payload
 * keyed by that sequence, then fills the header and writes the two checksums last. An ASCII kind
 * hands off to build_ascii_command instead.
 */
#include "util/byte_order.h"
#include "util/simple_crypto.h"
#include "link/coms.h"
#include "platform/clock.h"

#include <algorithm>
#include <numeric>

namespace coms {
namespace {

uint32_t byte_sum(std::span<const uint8_t> b) { return std::accumulate(b.begin(), b.end(), uint32_t(0)); }

} // namespace

Bytes build_frame(uint32_t command, std::span<const uint8_t> payload, int32_t argument, int kind)
{
    if (kind < 0) {
        const std::string text = build_ascii_command(command, payload);
        return Bytes(text.begin(), text.end());
    }
    if (payload.size() > max_binary_payload)
        return {};
    // Rounds up to whole words: a 5-byte payload gives 8 bytes, and 2 in the words field.
    const size_t padded = (payload.size() + 3) / 4 * 4;
    Bytes frame(frame_header_size + padded, 0);
    const bytes::Out out(frame);
    std::copy(payload.begin(), payload.end(), frame.begin() + frame_header_size);
    const auto body = out.subspan(frame_header_size);

    // A reply parser expecting sequence 0 accepts any reply: a request never carries it.
    uint32_t sequence = platform::program_clock().now_ms() & 0x7FFF;
    // The clock can land on a multiple of 0x8000, leaving 0 after the mask.
    if (sequence == 0)
        sequence = 1;
    // Scrambling comes before the checksums, so both checksums cover the bytes as sent.
    if (kind > 0) {
        sequence |= sequence_scrambled;
        simple_crypto::scramble(uint16_t(sequence), body);
    }
    std::copy(FRAME_MARK.begin(), FRAME_MARK.end(), frame.begin());
    const uint8_t kind_bytes[4] = {0x11, 0x43, 0x45, uint8_t(command < 0x90000 ? 0x70 : 0x78)};
    std::copy(std::begin(kind_bytes), std::end(kind_bytes), frame.begin() + header::kind);
    bytes::put_be32(out, header::sequence, sequence);
    bytes::put_be32(out, header::command, command);
    bytes::put_be32(out, header::argument, uint32_t(argument));
    bytes::put_be32(out, header::words, uint32_t(padded / 4));
    // The negated sum makes the payload bytes plus this field's value add to zero modulo 2^32.
    bytes::put_be32(out, header::payload_checksum, 0u - byte_sum(body));
    // Written last, since it covers the first 28 bytes, every other header field included.
    bytes::put_be32(out, header::header_checksum, 0u - byte_sum(out.first(header::header_checksum)));
    return frame;
}

Bytes build_int_command(uint32_t command, int width, uint32_t value, int kind, int32_t argument)
{
    if (width < 0 || width > 4)
        return {};
    Bytes payload(size_t(width), 0);
    // Width 2 and value 0x12345 send 0x23 then 0x45; higher bytes are dropped.
    for (int i = 0; i < width; ++i)
        payload[size_t(i)] = uint8_t(value >> (8 * (width - 1 - i)));
    return build_frame(command, payload, argument, kind);
}

uint32_t request_sequence(std::span<const uint8_t> frame)
{
    return frame.size() < frame_header_size ? 0 : bytes::get_be32(frame, header::sequence);
}

std::span<const uint8_t> ReplyFrame::payload() const
{
    if (bytes.size() < frame_header_size)
        return {};
    return std::span<const uint8_t>(bytes).subspan(frame_header_size);
}

Bytes ReplyFrame::plain_payload() const
{
    const auto p = payload();
    Bytes out(p.begin(), p.end());
    // The scramble bit of the sequence selects the same routine build_frame applied, keyed by the
    // same sequence.
    if (sequence & sequence_scrambled)
        simple_crypto::scramble(uint16_t(sequence), out);
    return out;
}

} // namespace coms
