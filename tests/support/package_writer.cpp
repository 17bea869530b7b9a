/*
 * Lays out a package as the prefix, a 16-byte container header, the text records, the entries and
 * a 64-byte trailer, with every number little-endian. build_package appends these parts in order
 * and notes each offset in the layout. It fills the header and trailer last, because they hold the
 * trailer offset, the container size and sums over everything before them. The le32 helpers and
 * reseal_trailer let a test edit a built package and keep its trailer checksum valid.
 */
#include "support/package_writer.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {
namespace {

constexpr uint32_t kMagic1 = 0xAB527855, kMagic2 = 0x554E6574;

void put_le16(Bytes& b, size_t off, uint16_t v)
{
    b[off] = uint8_t(v);
    b[off + 1] = uint8_t(v >> 8);
}

void append_le32(Bytes& b, uint32_t v)
{
    // Grows by four zero bytes and writes into them, so the checked put_le32 stays in range.
    b.resize(b.size() + 4);
    put_le32(b, b.size() - 4, v);
}

uint32_t sum_of(std::span<const uint8_t> b)
{
    uint32_t s = 0;
    for (uint8_t x : b)
        s += x;
    return s;
}

} // namespace

uint32_t get_le32(const Bytes& b, size_t off)
{
    // at() throws std::out_of_range when fewer than four bytes remain from off.
    return uint32_t(b.at(off)) | uint32_t(b.at(off + 1)) << 8 | uint32_t(b.at(off + 2)) << 16 |
           uint32_t(b.at(off + 3)) << 24;
}

void put_le32(Bytes& b, size_t off, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.at(off + size_t(i)) = uint8_t(v >> (8 * i));
}

uint32_t package_entry_checksum(std::span<const uint8_t> data)
{
    uint32_t sum = 0;
    // Example: 5000 bytes sum bytes 0 to 4094 and 4096 to 4998. One byte contributes nothing, so
    // its checksum is 0, the same as for empty data.
    for (size_t piece = 0; piece < data.size(); piece += 4096) {
        const size_t end = std::min(data.size(), piece + 4096);
        sum += sum_of(data.subspan(piece, end - piece - 1));
    }
    return 0u - sum;
}

void reseal_trailer(Bytes& package)
{
    // The package must hold at least 64 bytes; word 15 becomes 0 minus the byte sum of the
    // trailer's first 60 bytes.
    const size_t t = package.size() - 64;
    put_le32(package, t + 60, 0u - sum_of(std::span(package).subspan(t, 60)));
}

BuiltPackage build_package(const std::vector<PackageText>& texts, const std::vector<PackageEntry>& entries,
                           const Bytes& prefix)
{
    BuiltPackage out;
    Bytes& b = out.bytes;
    b = prefix;
    out.at.start = b.size();
    // Offsets written into the header and trailer count from byte 0 of the output, prefix
    // included; the container size counts from start.
    b.resize(b.size() + 16); // header, filled in at the end

    const size_t text_block = b.size();
    uint32_t text_sum = 0;
    for (const PackageText& t : texts) {
        out.at.text_heads.push_back(b.size());
        append_le32(b, t.type);
        append_le32(b, uint32_t(t.text.size()));
        b.insert(b.end(), t.text.begin(), t.text.end());
        // The text sum covers each record's 8 head bytes and its text.
        text_sum += sum_of(std::span(b).subspan(b.size() - t.text.size() - 8));
    }
    const size_t text_length = b.size() - text_block;

    const size_t entry_table = b.size();
    uint32_t data_total = 0, entry_total = 0;
    for (const PackageEntry& e : entries) {
        if (e.tag.size() != 4)
            throw std::invalid_argument("package entry tag must have four characters");
        out.at.entry_heads.push_back(b.size());
        const size_t h = b.size();
        // The 20-byte head holds tag, data size, checksum, version, format, flags, a zero byte,
        // then the extra and name lengths, each cut to its low 8 bits.
        b.resize(b.size() + 20);
        std::copy(e.tag.begin(), e.tag.end(), b.begin() + std::ptrdiff_t(h));
        const uint32_t checksum = package_entry_checksum(e.data);
        put_le32(b, h + 4, uint32_t(e.data.size()));
        put_le32(b, h + 8, checksum);
        put_le16(b, h + 12, e.version);
        put_le16(b, h + 14, e.format);
        b[h + 16] = e.flags;
        b[h + 18] = uint8_t(e.extra.size());
        b[h + 19] = uint8_t(e.name.size());
        b.insert(b.end(), e.extra.begin(), e.extra.end());
        b.insert(b.end(), e.name.begin(), e.name.end());
        out.at.entry_data.push_back(b.size());
        b.insert(b.end(), e.data.begin(), e.data.end());
        // Both totals wrap modulo 2^32.
        data_total += uint32_t(e.data.size());
        entry_total += checksum;
    }

    const size_t trailer = b.size();
    out.at.trailer = trailer;
    const size_t file_size = trailer + 64;
    // Example: a 100-byte prefix with no texts or entries gives start 100, text and entry offsets
    // 116, trailer 116, file size 180 and container 80.
    const uint32_t container = uint32_t(file_size - out.at.start);
    put_le32(b, out.at.start, kMagic1);
    put_le32(b, out.at.start + 4, kMagic2);
    put_le32(b, out.at.start + 8, uint32_t(trailer));
    put_le32(b, out.at.start + 12, container);

    const uint32_t words[15] = {kMagic1,
                                kMagic2,
                                uint32_t(out.at.start),
                                container,
                                0,
                                0,
                                0,
                                uint32_t(texts.size()),
                                uint32_t(text_block),
                                uint32_t(text_length),
                                0u - text_sum,
                                uint32_t(entries.size()),
                                uint32_t(entry_table),
                                data_total,
                                entry_total};
    // Fifteen words plus a zero placeholder fill the 64 bytes; reseal_trailer then writes the
    // checksum over that placeholder.
    for (uint32_t w : words)
        append_le32(b, w);
    append_le32(b, 0);
    reseal_trailer(b);
    return out;
}

Bytes pattern_bytes(size_t n, uint8_t seed)
{
    Bytes b(n);
    // A fixed recurrence, so the same n and seed always give the same bytes, each taken from bits
    // 16 to 23 of the state.
    uint32_t x = seed * 2654435761u + 1;
    for (auto& v : b) {
        x = x * 1103515245u + 12345u;
        v = uint8_t(x >> 16);
    }
    return b;
}

PackageEntry package_entry(std::string tag, uint16_t version, std::string name, Bytes data, uint8_t flags)
{
    PackageEntry e;
    e.tag = std::move(tag);
    e.version = version;
    e.name = std::move(name);
    e.data = std::move(data);
    e.flags = flags;
    return e;
}

std::vector<PackageText> shipped_texts()
{
    return {{1, "QuorDECK Firmware Upgrade\r\n\r\nThe package brings new firmware."},
            {2, "The QuorDECK firmware has been Upgraded\r\n\r\nRestart the QuorDECK."}};
}

std::vector<PackageEntry> shipped_entries()
{
    return {
        package_entry("FLdr", 0x0300, "QDECK_BOOT_V0300.bin", pattern_bytes(8180, 1)),
        package_entry("Qdk+", 0x0809, "QDECK_APP_V0809.bin", pattern_bytes(20000, 2)),
        package_entry("DSPe", 0x0107, "QDECK_DSP_V0107.bin", pattern_bytes(12000, 3)),
        package_entry("fIpS", 0x0809, "QDECK_FIPS_V0809.bin", pattern_bytes(6000, 4)),
        package_entry("Qcal", 0x0309, "app_v0309.bin", pattern_bytes(9000, 5), 0x01),
    };
}

void write_bytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The stream fails if the file could not be opened or the write fell short, and either case
    // throws.
    if (!f)
        throw std::runtime_error("cannot write " + path);
}

Bytes read_bytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    // A file that cannot be opened yields an empty result rather than an error.
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

} // namespace testsupport
