#pragma once
// What a hostile or broken device may send in place of a reply, built from the
// header layout alone: streams of frame marks, random bytes, and back-to-back
// headers whose claimed payloads never check out.

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace testsupport {

inline std::vector<uint8_t> frame_marks(size_t size)
{
    static constexpr uint8_t mark[] = {0x9A, 0x45, 0x7A, 0x1B};
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i)
        out[i] = mark[i % 4];
    return out;
}

inline std::vector<uint8_t> random_bytes(size_t size, uint32_t seed = 1)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(size);
    for (auto& b : out)
        b = uint8_t(rng());
    return out;
}

// Valid 32-byte reply headers, one after another, each claiming the largest
// payload (which is made of the headers behind it) with a payload checksum that
// does not match it.
inline std::vector<uint8_t> headers_with_bad_payloads(size_t size)
{
    std::vector<uint8_t> header{0x9A, 0x45, 0x7A, 0x1B, 0x00, 0x00, 0x11, 0x43};
    const auto put32 = [&header](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(uint8_t(v >> shift));
    };
    put32(0);       // sequence
    put32(0x70000); // reply code
    put32(1);       // result
    put32(2048);    // words
    put32(0x12345); // payload checksum: no payload of these bytes sums to its negative
    uint32_t sum = 0;
    for (const uint8_t b : header)
        sum += b;
    put32(0u - sum);
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i)
        out[i] = header[i % header.size()];
    return out;
}

} // namespace testsupport
