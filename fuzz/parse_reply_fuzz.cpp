// libFuzzer target for the reply parser: arbitrary bytes arrive in arbitrary
// pieces; the parser must never read out of bounds, and what it accepts must
// be a whole, well-formed reply.

#include "link/coms.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void put32(coms::Bytes& b, size_t off, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[off + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// Random bytes rarely carry valid checksums: with the top bit of the first
// byte set, the input's head becomes a reply whose checksums are made right, so
// that the later states of the parser are reached too.
coms::Bytes with_valid_frame(const uint8_t* data, size_t size)
{
    coms::Bytes in(data, data + size);
    if (size < 40)
        return in;
    const uint32_t words = data[2] % 8;
    coms::Bytes f(32 + 4 * words, 0);
    for (size_t i = 0; i < f.size() && 8 + i < size; ++i)
        f[i] = data[8 + i];
    f[0] = 0x9A, f[1] = 0x45, f[2] = 0x7A, f[3] = 0x1B;
    if (data[3] & 1)
        f[6] = 0x11, f[7] = 0x43;
    if (data[3] & 2)
        put32(f, 12, data[3] & 4 ? 0x70000 : 0xA0002);
    put32(f, 20, words);
    uint32_t sum = 0;
    for (size_t i = 32; i < f.size(); ++i)
        sum += f[i];
    put32(f, 24, 0u - sum);
    sum = 0;
    for (size_t i = 0; i < 28; ++i)
        sum += f[i];
    put32(f, 28, 0u - sum);
    coms::Bytes out(data + 4, data + 8); // a little noise first
    out.insert(out.end(), f.begin(), f.end());
    out.insert(out.end(), in.begin() + 8, in.end());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* raw, size_t raw_size)
{
    if (raw_size < 2)
        return 0;
    // The first two bytes choose the piece size and the expected sequence.
    const size_t piece = 1 + raw[0] % 64;
    coms::ReplyParser parser;
    parser.expected_sequence = raw[1] & 1 ? 0 : raw[1];
    const coms::Bytes input = raw[0] & 0x80 ? with_valid_frame(raw, raw_size) : coms::Bytes(raw, raw + raw_size);
    const uint8_t* data = input.data();
    const size_t size = input.size();
    coms::Bytes buffer;
    for (size_t at = 2; at < size; at += piece) {
        const size_t n = size - at < piece ? size - at : piece;
        buffer.insert(buffer.end(), data + at, data + at + n);
        while (auto r = coms::parse_reply_frame(buffer, parser)) {
            if (r->bytes.size() != coms::frame_header_size + 4 * size_t(r->words) ||
                r->words > coms::max_payload_words || (r->command != 0x70000 && r->command != 0xA0002) ||
                (parser.expected_sequence && r->sequence != parser.expected_sequence))
                std::abort();
        }
        if (parser.buffered != int32_t(buffer.size()))
            std::abort();
    }
    return 0;
}
