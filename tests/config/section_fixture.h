#pragma once
// Hand-written site files for record tests: the header and sections are
// built byte by byte here, not through the code under test.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fixture {

using Bytes = std::vector<uint8_t>;

inline void le32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

inline Bytes site_header()
{
    Bytes b{23};
    for (char c : std::string("QuorEncDecConfiguration"))
        b.push_back(uint8_t(c));
    le32(b, 0x00060060);
    le32(b, 17);
    return b;
}

inline Bytes section(uint32_t magic_a, uint32_t magic_b, uint32_t version, const Bytes& data)
{
    Bytes b;
    le32(b, magic_a);
    le32(b, magic_b);
    le32(b, version);
    le32(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

inline void write_site_file(const std::string& path, const std::vector<Bytes>& sections)
{
    Bytes all = site_header();
    for (const Bytes& s : sections)
        all.insert(all.end(), s.begin(), s.end());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(all.data()), std::streamsize(all.size()));
}

inline Bytes read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Finds a section's data in a file image by its magic pair (empty when absent).
inline Bytes section_data(const Bytes& file, uint32_t magic_a, uint32_t magic_b)
{
    auto le = [&](size_t o) {
        return uint32_t(file[o]) | uint32_t(file[o + 1]) << 8 | uint32_t(file[o + 2]) << 16 |
            uint32_t(file[o + 3]) << 24;
    };
    size_t pos = 32;
    while (pos + 16 <= file.size()) {
        const uint32_t size = le(pos + 12);
        if (pos + 16 + size > file.size())
            break;
        if (le(pos) == magic_a && le(pos + 4) == magic_b)
            return Bytes(file.begin() + long(pos + 16), file.begin() + long(pos + 16 + size));
        pos += 16 + size;
    }
    return {};
}

// Text bytes of a literal, for building fixtures.
inline void put_text(Bytes& b, size_t off, const std::string& s)
{
    for (size_t i = 0; i < s.size(); ++i)
        b[off + i] = uint8_t(s[i]);
}

} // namespace fixture
