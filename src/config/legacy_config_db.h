#pragma once
// The older management program's configuration database: a header and named
// sections, read (never written) so that an operator's older configuration can
// be imported into the records. Numbers in the file are little-endian.

#include "config/qcall_config_file.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qcall_config_file {

inline constexpr char kLegacyDeckHeader[] = "QuorDECK PC CONFIG DATABASE";
inline constexpr char kLegacyCallHeader[] = "QuorCALL MANAGEMENT SOFTWARE CONFIG";
inline constexpr uint32_t kLegacyHeaderSize = 48;
inline constexpr uint32_t kLegacyHeaderTextField = 40; // length byte + 39 characters
inline constexpr uint32_t kLegacySectionHeadSize = 12;
inline constexpr uint32_t kLegacyMaxSectionSize = 262144;
inline constexpr uint32_t kLegacyMaxNameLength = 255;
inline constexpr uint32_t kLegacyFirstVersion = 0x00060000; // 6.00: nothing older is imported
inline constexpr uint32_t kLegacyVersion690 = 0x0006005A;

// The version word of a database: major x 65536 + minor.
constexpr uint32_t legacy_version(uint16_t major, uint16_t minor) { return uint32_t(major) << 16 | minor; }

// The file named, or, when no file has exactly that name, the one in the same
// folder whose name differs only in case (files carried over from Windows).
std::string find_legacy_file(const std::string& name);

// Opens a database for reading. The context holds the handle, the data
// position 48, the version word, the file size and the section count; on any
// failure it is closed and zero.
void open_legacy_database(const std::string& file_name, tConfigFileContext& ctx);
// The data size of the named section (names compare exactly), 0 when it is not
// found; the context then stands at its data.
uint32_t find_legacy_section(std::string_view name, tConfigFileContext& ctx);
// The first `record.size()` bytes of the named section into `record`; false
// (record untouched) when the section is missing, shorter or cannot be read.
bool read_legacy_section(std::string_view name, std::span<uint8_t> record, tConfigFileContext& ctx);
// The same into a new buffer: `size` bytes, or none.
std::vector<uint8_t> legacy_section_bytes(std::string_view name, size_t size, tConfigFileContext& ctx);

// Imports a whole database into the working configuration; false when the
// file is no database or older than 6.00.
bool import_legacy_database(const std::string& file_name);

// What the site file's loader calls for a file that is not a site file: a
// database that imports is kept aside as "<name>.older" and the imported
// configuration written as the site file in its place.
bool import_legacy_site_file(const std::string& file_name);

} // namespace qcall_config_file
