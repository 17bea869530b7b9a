#pragma once
// Older databases for the import tests, built byte by byte here (not through
// the code under test): a configuration database of named sections, a site
// information database of 128-byte rows, and rows with fields at offsets.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace legacydb {

using Bytes = std::vector<uint8_t>;

inline constexpr char kDeckHeader[] = "QuorDECK PC CONFIG DATABASE";
inline constexpr char kCallHeader[] = "QuorCALL MANAGEMENT SOFTWARE CONFIG";
inline constexpr char kCallSites[] = "QuorCALL SITE INFORMATION DATABASE";
inline constexpr char kDeckSites[] = "QuorDECK SITE INFORMATION DATABASE";

// A block of bytes with little-endian fields placed at offsets.
struct Row {
    Bytes b;

    explicit Row(size_t n) : b(n, 0) {}
    Row& u8(size_t off, uint8_t v)
    {
        b.at(off) = v;
        return *this;
    }
    Row& le16(size_t off, uint16_t v)
    {
        b.at(off) = uint8_t(v);
        b.at(off + 1) = uint8_t(v >> 8);
        return *this;
    }
    Row& le32(size_t off, uint32_t v)
    {
        for (size_t i = 0; i < 4; ++i)
            b.at(off + i) = uint8_t(v >> (8 * i));
        return *this;
    }
    // Four address numbers in the order of the dotted text (as stored).
    Row& ip(size_t off, uint8_t a, uint8_t b1, uint8_t c, uint8_t d)
    {
        b.at(off) = a;
        b.at(off + 1) = b1;
        b.at(off + 2) = c;
        b.at(off + 3) = d;
        return *this;
    }
    // A length byte and the characters.
    Row& text(size_t off, const std::string& s)
    {
        b.at(off) = uint8_t(s.size());
        for (size_t i = 0; i < s.size(); ++i)
            b.at(off + 1 + i) = uint8_t(s[i]);
        return *this;
    }
    // Another row's bytes placed inside this one.
    Row& put(size_t off, const Bytes& inner)
    {
        for (size_t i = 0; i < inner.size(); ++i)
            b.at(off + i) = inner[i];
        return *this;
    }
};

inline void append_le(Bytes& b, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// The 40-byte length-prefixed header text.
inline Bytes header_text(const std::string& text)
{
    Bytes b(40, 0);
    b[0] = uint8_t(text.size());
    for (size_t i = 0; i < text.size() && i < 39; ++i)
        b[1 + i] = uint8_t(text[i]);
    return b;
}

class Database {
public:
    explicit Database(std::string header = kDeckHeader, uint16_t major = 6, uint16_t minor = 90)
        : header_(std::move(header)), major_(major), minor_(minor)
    {
    }
    Database& section(const std::string& name, const Bytes& data, uint32_t value = 1)
    {
        return head(uint32_t(data.size()), value, name).raw(data);
    }
    // A section head alone, for damaged chains.
    Database& head(uint32_t size, uint32_t value, const std::string& name)
    {
        append_le(body_, size, 4);
        append_le(body_, value, 4);
        append_le(body_, uint32_t(name.size()), 4);
        body_.insert(body_.end(), name.begin(), name.end());
        ++sections_;
        return *this;
    }
    Database& raw(const Bytes& data)
    {
        body_.insert(body_.end(), data.begin(), data.end());
        return *this;
    }
    // The header's count, when it is to differ from the sections added.
    Database& count(uint32_t n)
    {
        count_ = n;
        return *this;
    }
    Bytes bytes() const
    {
        Bytes b = header_text(header_);
        append_le(b, major_, 2);
        append_le(b, minor_, 2);
        append_le(b, count_ ? count_ : sections_, 4);
        b.insert(b.end(), body_.begin(), body_.end());
        return b;
    }

private:
    std::string header_;
    uint16_t major_, minor_;
    uint32_t sections_ = 0, count_ = 0;
    Bytes body_;
};

// A site row: number, then a name at 96.
inline Bytes site_row(uint16_t number, const std::string& name)
{
    return Row(128).le16(0, number).text(96, name).b;
}

inline Bytes site_database(const std::vector<Bytes>& rows, const std::string& header = kCallSites,
                           uint16_t version = 1)
{
    Bytes b = header_text(header);
    append_le(b, version, 2);
    b.resize(48, 0);
    for (const Bytes& r : rows)
        b.insert(b.end(), r.begin(), r.end());
    return b;
}

inline void write_file(const std::string& path, const Bytes& b)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

} // namespace legacydb
