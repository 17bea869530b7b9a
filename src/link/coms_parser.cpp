#include "util/byte_order.h"
#include "link/coms.h"

#include <algorithm>
#include <numeric>

namespace coms {
namespace {

uint32_t byte_sum(std::span<const uint8_t> b) { return std::accumulate(b.begin(), b.end(), uint32_t(0)); }

void discard(Bytes& buffer, size_t n, ReplyParser& p)
{
    buffer.erase(buffer.begin(), buffer.begin() + std::ptrdiff_t(std::min(n, buffer.size())));
    p.state = ReplyParser::searching;
    p.expected_length = int32_t(frame_header_size);
    p.payload_words = 0;
}

bool is_reply_code(uint32_t code)
{
    return std::find(std::begin(REPLY_CODES), std::end(REPLY_CODES), code) != std::end(REPLY_CODES);
}

// One step of the parser; false when it must wait for more bytes or has
// accepted a frame.
bool step(Bytes& buffer, ReplyParser& p)
{
    const bytes::In in(buffer);
    switch (p.state) {
    case ReplyParser::searching: {
        const auto at = std::search(buffer.begin(), buffer.end(), FRAME_MARK.begin(), FRAME_MARK.end());
        if (at == buffer.end()) {
            // A mark may be split across reads: keep its possible start.
            buffer.erase(buffer.begin(), buffer.end() - 3);
            return false;
        }
        buffer.erase(buffer.begin(), at);
        p.state = ReplyParser::at_mark;
        p.expected_length = int32_t(frame_header_size);
        return true;
    }
    case ReplyParser::at_mark: {
        if (0u - byte_sum(in.first(header::header_checksum)) != bytes::get_be32(in, header::header_checksum)) {
            discard(buffer, 1, p);
            return true;
        }
        const uint32_t words = bytes::get_be32(in, header::words);
        if (words > max_payload_words || (words == 0 && bytes::get_be32(in, header::payload_checksum) != 0)) {
            discard(buffer, frame_header_size, p);
            return true;
        }
        p.payload_words = int32_t(words);
        p.expected_length = int32_t(frame_header_size + 4 * words);
        p.state = words > 0 ? ReplyParser::awaiting_payload : ReplyParser::payload_valid;
        return true;
    }
    case ReplyParser::awaiting_payload: {
        if (buffer.size() < size_t(p.expected_length))
            return false;
        const auto body = in.subspan(frame_header_size, size_t(p.expected_length) - frame_header_size);
        if (0u - byte_sum(body) != bytes::get_be32(in, header::payload_checksum)) {
            discard(buffer, frame_header_size, p);
            return true;
        }
        p.state = ReplyParser::payload_valid;
        return true;
    }
    case ReplyParser::payload_valid: {
        const bool kind_ok = buffer[6] == 0x11 && buffer[7] == 0x43;
        const bool sequence_ok =
            p.expected_sequence == 0 || bytes::get_be32(in, header::sequence) == p.expected_sequence;
        if (!kind_ok || !sequence_ok || !is_reply_code(bytes::get_be32(in, header::command))) {
            discard(buffer, size_t(p.expected_length), p);
            return true;
        }
        p.state = ReplyParser::accepted;
        return false;
    }
    default: // a new search after an accepted frame
        p.state = ReplyParser::searching;
        p.expected_length = int32_t(frame_header_size);
        p.payload_words = 0;
        return true;
    }
}

} // namespace

std::optional<ReplyFrame> parse_reply_frame(Bytes& buffer, ReplyParser& p)
{
    if (p.state == ReplyParser::accepted)
        step(buffer, p);
    while (buffer.size() >= frame_header_size && step(buffer, p)) {
    }
    std::optional<ReplyFrame> reply;
    if (p.state == ReplyParser::accepted) {
        const size_t n = size_t(p.expected_length);
        ReplyFrame f;
        f.bytes.assign(buffer.begin(), buffer.begin() + std::ptrdiff_t(n));
        buffer.erase(buffer.begin(), buffer.begin() + std::ptrdiff_t(n));
        const bytes::In in(f.bytes);
        f.kind = bytes::get_be32(in, header::kind);
        f.sequence = bytes::get_be32(in, header::sequence);
        f.command = bytes::get_be32(in, header::command);
        f.result = int32_t(bytes::get_be32(in, header::argument));
        f.words = bytes::get_be32(in, header::words);
        reply = std::move(f);
    }
    p.buffered = int32_t(buffer.size());
    return reply;
}

} // namespace coms
