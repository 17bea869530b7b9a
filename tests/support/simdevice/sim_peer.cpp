/*
 * Builds the bytes a test sends to the simulated device and reads back its binary replies.
 * Requests come out as framed binary, as SOH…EOT ASCII text or as a logon block. take_reply works
 * on a buffer the caller keeps filling and removes from it each frame it returns or skips.
 */
#include "support/simdevice/sim_peer.h"

#include "support/simdevice/sim_wire.h"
#include "util/crypto_tables.h"

#include <algorithm>

namespace simdevice {

Bytes request_frame(uint32_t command, const Bytes& payload, int32_t argument, uint16_t sequence, bool scrambled)
{
    const uint8_t kind[4] = {0x11, 0x43, 0x45, uint8_t(command < 0x90000 ? 0x70 : 0x78)};
    // Only the low 15 bits of the sequence are kept, so 0x8003 unscrambled goes out as 0x0003.
    const uint32_t seq = (sequence & 0x7FFFu) | (scrambled ? 0x8000u : 0u);
    return wire::frame(kind, seq, command, uint32_t(argument), payload);
}

std::string ascii_request(const std::string& text, const Bytes& payload)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out(1, char(SOH));
    out += text;
    uint8_t check = 255;
    for (uint8_t b : payload) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
        // The checksum starts at 255 and subtracts each byte modulo 256: payload {0x01, 0x02}
        // gives 252, written "FC".
        check = uint8_t(check - b);
    }
    if (!payload.empty()) {
        out += digits[check >> 4];
        out += digits[check & 0xF];
    }
    out += char(EOT);
    return out;
}

Bytes logon_block(uint8_t slot, const std::string& password)
{
    Bytes block(64, 0x5A);
    block[0] = slot;
    const auto& row = crypto_tables::logon_positions()[slot & 3];
    const size_t n = std::min(password.size(), row.size());
    for (size_t i = 0; i < n; ++i)
        block[row[i]] = uint8_t(password[i]);
    // A shorter password is ended by a 0; a longer one is cut to the row's length.
    if (n < row.size())
        block[row[n]] = 0;
    return block;
}

std::optional<ReplyFrame> take_reply(Bytes& buffer)
{
    using wire::be32;
    using wire::header_size;
    while (true) {
        const auto start = std::search(buffer.begin(), buffer.end(), std::begin(wire::mark), std::end(wire::mark));
        // When no mark is found, the whole buffer is dropped.
        buffer.erase(buffer.begin(), start);
        if (buffer.size() < header_size)
            return std::nullopt;
        const uint8_t* h = buffer.data();
        const uint32_t words = be32(h + 20);
        if (wire::sum(h, 28) + be32(h + 28) != 0 || words > 2048 || h[6] != 0x11 || h[7] != 0x43) {
            // Dropping a single byte lets the search find a mark inside the rejected bytes.
            buffer.erase(buffer.begin());
            continue;
        }
        const size_t total = header_size + 4 * size_t(words);
        if (buffer.size() < total)
            return std::nullopt;
        ReplyFrame f;
        f.sequence = be32(h + 8);
        f.code = be32(h + 12);
        f.result = int32_t(be32(h + 16));
        f.payload.assign(h + header_size, h + total);
        const bool sound = wire::sum(f.payload.data(), f.payload.size()) + be32(h + 24) == 0;
        // A bad payload sum also drops only one byte.
        buffer.erase(buffer.begin(), buffer.begin() + std::ptrdiff_t(sound ? total : 1));
        if (!sound)
            continue;
        if (f.sequence & 0x8000)
            scramble(uint16_t(f.sequence), f.payload);
        return f;
    }
}

} // namespace simdevice
