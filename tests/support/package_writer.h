#pragma once
// Writes upgrade packages for tests and fuzz seeds, with its own checksum code
// (apart from the program's reader), and tells where each part of a built
// package lies so that a test can change one field and reseal the trailer.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

struct PackageText {
    uint32_t type = 1; // 1 introduction, 2 completion
    std::string text;
};

struct PackageEntry {
    std::string tag;      // four characters
    uint16_t version = 0; // 0x0309 for 3.09
    std::string name;
    Bytes data;
    uint8_t flags = 0; // bit 0: the extracted file begins with the tag
    Bytes extra;
    uint16_t format = 4;
};
PackageEntry package_entry(std::string tag, uint16_t version, std::string name, Bytes data, uint8_t flags = 0);

// Offsets within the built bytes.
struct PackageLayout {
    size_t start = 0;                // the container (its 16-byte header)
    std::vector<size_t> text_heads;  // each text record's head
    std::vector<size_t> entry_heads; // each entry's 20-byte head
    std::vector<size_t> entry_data;  // each entry's data
    size_t trailer = 0;              // the 64-byte trailer
};

struct BuiltPackage {
    Bytes bytes;
    PackageLayout at;
};

// The package after `prefix` (a fake executable, say).
BuiltPackage build_package(const std::vector<PackageText>& texts, const std::vector<PackageEntry>& entries,
                           const Bytes& prefix = {});

// Checksum of entry data: 0 minus the bytes of 4096-byte pieces, the last
// byte of each piece left out.
uint32_t package_entry_checksum(std::span<const uint8_t> data);

uint32_t get_le32(const Bytes& b, size_t off);
void put_le32(Bytes& b, size_t off, uint32_t v);
// The trailer's own checksum (word 15) made right again after another word changed.
void reseal_trailer(Bytes& package);

// `n` bytes that differ from one another.
Bytes pattern_bytes(size_t n, uint8_t seed = 1);

// The shape of the shipped package: two texts and the five entries in their
// order (boot loader 3.00 of 8180 bytes, application 8.09, DSP 1.07, FIPS
// table 8.09, network board 3.09 with its tag first).
std::vector<PackageText> shipped_texts();
std::vector<PackageEntry> shipped_entries();

void write_bytes(const std::string& path, const Bytes& bytes);
Bytes read_bytes(const std::string& path);

} // namespace testsupport
