// libFuzzer target for the reply parser: arbitrary bytes arrive in arbitrary
// pieces; the parser must never read out of bounds, and what it accepts must
// be a whole, well-formed reply.

#include "link/coms.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes choose the piece size and the expected sequence.
    const size_t piece = 1 + data[0] % 64;
    coms::ReplyParser parser;
    parser.expected_sequence = data[1] & 1 ? 0 : data[1];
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
