#pragma once
// Upgrade packages: a container at the end of a file (a package file of its
// own, or the program file with the package appended) that carries the
// firmware images of the device and its network board and two texts of the
// upgrade wizard. Reading checks every byte sum; nothing here shows a message,
// every failure is the result 0.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace miSeFileSupport {

inline constexpr uint32_t kMagic1 = 0xAB527855;
inline constexpr uint32_t kMagic2 = 0x554E6574; // "teNU"
inline constexpr size_t kHeaderSize = 16;
inline constexpr size_t kTrailerSize = 64;
inline constexpr size_t kTextHeadSize = 8;
inline constexpr size_t kEntryHeadSize = 20;
inline constexpr size_t kMaxExtra = 32;
inline constexpr int kSlots = 8;        // directory and text slots of the package in use
inline constexpr int32_t kMinData = 32; // the shortest entry
inline constexpr uint16_t kEntryFormat = 4;
inline constexpr uint8_t kFlagTagFirst = 0x01; // the extracted file begins with the 4 tag bytes

// Text record types.
inline constexpr uint32_t kIntroText = 1;
inline constexpr uint32_t kCompletionText = 2;

// Entry tags.
inline constexpr std::string_view kTagBootLoader = "FLdr";
inline constexpr std::string_view kTagApplication = "Qdk+";
inline constexpr std::string_view kTagDsp = "DSPe";
inline constexpr std::string_view kTagFips = "fIpS";
inline constexpr std::string_view kTagNetworkBoard = "Qcal";

// Words of the trailer.
namespace trailer_word {
inline constexpr int magic1 = 0, magic2 = 1, start = 2, length = 3, text_count = 7, text_offset = 8,
                     text_length = 9, text_checksum = 10, entry_count = 11, entry_offset = 12, data_total = 13,
                     entry_checksum = 14, checksum = 15;
}

// One entry of the directory.
struct tSeFileDescription {
    std::array<char, 4> tag{};
    int32_t data_length = 0;
    uint32_t checksum = 0;
    uint16_t version = 0; // major in the high byte, minor in the low byte
    uint16_t format = 0;
    uint8_t flags = 0;
    uint8_t reserved = 0;
    uint8_t extra_length = 0;
    uint8_t name_length = 0;
    std::array<uint8_t, kMaxExtra> extra{};
    uint32_t data_offset = 0; // where the data lies in the package file
    std::string name;
    std::string second_name; // left empty

    std::string_view tag_text() const { return {tag.data(), tag.size()}; }
};

// One text record.
struct tSeMessageDescription {
    uint32_t type = 0;
    uint32_t length = 0;
    std::string text;
};

using Trailer = std::array<uint8_t, kTrailerSize>;

// The package in use: where it is, its trailer, directory and texts.
struct UpgradePackage {
    std::string file;
    Trailer trailer{};
    std::array<tSeFileDescription, kSlots> entries{};
    std::array<tSeMessageDescription, kSlots> texts{};
};

// Reads the directory and texts of the package at the end of `file` into the
// slots given (their sizes are the highest indexes + 1). Returns the number of
// entries, or 0 when the file holds no valid package (the trailer's entry
// count is then 0).
int read_package(const std::string& file, Trailer& trailer, std::span<tSeFileDescription> entries,
                 std::span<tSeMessageDescription> texts);
// The same into the package in use, which then names `file`.
int read_package(const std::string& file, UpgradePackage& package);

// True when the file ends in something that looks like a package trailer
// (both magics), valid or not: without one, the file carries no package.
bool has_package_trailer(const std::string& file);

// A name an entry may carry: a plain file name in this folder, no path, no
// control character, not hidden.
bool plain_entry_name(std::string_view name);

// Copies the entry's data (after its tag when the entry asks for it) into a new
// file of the entry's name in `folder`, a folder the caller made for it.
// Returns the entry's data length when the file's checksum matches the
// entry's, else 0; a file it began and could not finish is removed.
int32_t extract_entry(const std::string& package_file, const tSeFileDescription& entry, const std::string& folder);

} // namespace miSeFileSupport
