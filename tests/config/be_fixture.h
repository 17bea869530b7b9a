#pragma once
// Hand-written device payloads for the list tests: bytes are placed at the
// offsets of the device tables, big-endian, without going through the code
// under test.

#include <cstdint>
#include <string>
#include <vector>

namespace testfixture {

struct Bytes {
    std::vector<uint8_t> b;

    explicit Bytes(size_t n) : b(n, 0) {}
    Bytes& be16(size_t off, uint16_t v)
    {
        b.at(off) = uint8_t(v >> 8);
        b.at(off + 1) = uint8_t(v);
        return *this;
    }
    Bytes& be32(size_t off, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.at(off + size_t(i)) = uint8_t(v >> (24 - 8 * i));
        return *this;
    }
    // Four address numbers in the order of the dotted text (network order).
    Bytes& ip(size_t off, uint8_t a, uint8_t b1, uint8_t c, uint8_t d)
    {
        b.at(off) = a;
        b.at(off + 1) = b1;
        b.at(off + 2) = c;
        b.at(off + 3) = d;
        return *this;
    }
    Bytes& text(size_t off, const std::string& s)
    {
        for (size_t i = 0; i < s.size(); ++i)
            b.at(off + i) = uint8_t(s[i]);
        return *this;
    }
    Bytes& byte(size_t off, uint8_t v)
    {
        b.at(off) = v;
        return *this;
    }
    uint8_t operator[](size_t i) const { return b.at(i); }
    size_t size() const { return b.size(); }
};

// The record value of an address: the first number in the lowest byte.
constexpr uint32_t ip_value(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return uint32_t(a) | uint32_t(b) << 8 | uint32_t(c) << 16 | uint32_t(d) << 24;
}

inline uint32_t be32_at(const std::vector<uint8_t>& v, size_t off)
{
    return uint32_t(v.at(off)) << 24 | uint32_t(v.at(off + 1)) << 16 | uint32_t(v.at(off + 2)) << 8 | v.at(off + 3);
}
inline uint16_t be16_at(const std::vector<uint8_t>& v, size_t off)
{
    return uint16_t(v.at(off) << 8 | v.at(off + 1));
}
inline std::string text_at(const std::vector<uint8_t>& v, size_t off, size_t width)
{
    std::string s;
    for (size_t i = 0; i < width && v.at(off + i) != 0; ++i)
        s.push_back(char(v.at(off + i)));
    return s;
}

} // namespace testfixture
