#pragma once
// The site configuration file: a 32-byte header and tagged sections, one per
// configuration record.

#include "util/quor_utils_file.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace qcall_config_file {

inline constexpr char kHeaderText[] = "QuorEncDecConfiguration";
inline constexpr uint32_t kFormatVersion = 0x00060060;
inline constexpr uint32_t kHeaderSectionCount = 17; // what the header says, whatever follows
inline constexpr uint32_t kHeaderSize = 32;
inline constexpr uint32_t kSectionHeaderSize = 16;
inline constexpr uint32_t kMaxSectionSize = 0x100000;

#pragma pack(push, 1)
struct tConfigSectionHeader {
    uint32_t magic_a;
    uint32_t magic_b;
    uint32_t version;
    uint32_t size;
};
#pragma pack(pop)
static_assert(sizeof(tConfigSectionHeader) == 16);

// The open-file context handed to every section operation.
struct tConfigFileContext {
    QuorUtils::FileHandle handle;
    int64_t section_position = 0;
    uint32_t format_version = 0;
    int64_t file_size = 0;
    int32_t section_count = 0;

    bool is_open() const { return bool(handle) && section_count >= 1; }
};

enum class WriteResult {
    written,
    failed,  // the file could not be opened or written
    no_room, // update mode: the stored section cannot take the new data; a full save is needed
};

// The 32 header bytes as written.
std::array<uint8_t, kHeaderSize> header_template();

void open_for_update(const std::string& name, tConfigFileContext& ctx);
void create(const std::string& name, tConfigFileContext& ctx);
void close(tConfigFileContext& ctx);

// Finds the section with the pair; header.size == 0 when absent.
void find_section(tConfigFileContext& ctx, bool step_back, tConfigSectionHeader& header, uint32_t magic_b,
                  uint32_t magic_a);
// Reads min(stored size, buffer.size()) bytes of the section into `buffer`;
// returns its stored version, or 0 when absent, shorter than `min_size` or unreadable.
uint32_t read_section(uint32_t min_size, std::span<uint8_t> buffer, uint32_t magic_b, uint32_t magic_a,
                      tConfigFileContext& ctx);
WriteResult write_section(std::span<const uint8_t> data, uint32_t version, uint32_t magic_b, uint32_t magic_a,
                          tConfigFileContext& ctx, bool update);

// An existing file that is not a site file is handed to the older-database
// import; until that import is installed, no such file is recognised.
using LegacyImporter = bool (*)(const std::string& file_name);
void set_legacy_importer(LegacyImporter importer);

// Whole-configuration operations over every registered record unit.
void set_all_defaults();
// A file that is not a site file (and not imported) is moved aside; one that is
// held by another program or cannot be read now is left where it is.
bool load_site_file(const std::string& name);
// Refuses to replace a file that is held elsewhere or cannot be read; a file
// there that is not a site file is moved aside first.
bool save_site_file(const std::string& name);

// Renames an unusable file aside ("<name>.bad", then "<name>.bad.1", ...) so that
// nothing overwrites it; returns the new name, or "" when it could not be moved.
std::string move_aside(const std::string& name);

} // namespace qcall_config_file
