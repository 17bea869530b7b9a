#pragma once
// The site configuration file: a 32-byte header and tagged sections, one per
// configuration record.

#include "util/quor_utils_file.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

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

// What the one walk over a file's sections found when it was opened; shared by
// every copy of the context.
struct SectionIndex;

// The open-file context handed to every section operation.
struct tConfigFileContext {
    QuorUtils::FileHandle handle;
    int64_t section_position = 0;
    uint32_t format_version = 0;
    int64_t file_size = 0;
    int32_t section_count = 0;
    std::shared_ptr<SectionIndex> sections;

    bool is_open() const { return bool(handle) && section_count >= 1; }
};

// The section walk of the open file ended on damage (a bad section header, a
// section running past the end, the header's count reached) before the end.
bool is_damaged(const tConfigFileContext& ctx);
// A load that could not take its section's `version` (0: the section is not
// there): a present one holds settings that a save from the defaults would lose.
void mark_unread(const tConfigFileContext& ctx, uint32_t version);

enum class WriteResult {
    written,
    failed,  // the file could not be opened or written
    no_room, // update mode: the stored section cannot take the new data; a full save is needed
};

// The 32 header bytes as written.
std::array<uint8_t, kHeaderSize> header_template();

void open_for_update(const std::string& name, tConfigFileContext& ctx);
// Whether `name` has a site file's header, read without opening it for writing,
// so that a read-only site file counts too.
bool has_site_file_header(const std::string& name);
void create(const std::string& name, tConfigFileContext& ctx);
// Closes the file; false when its flush or close failed.
bool close(tConfigFileContext& ctx);

// Finds the section with the pair; header.size == 0 when absent.
void find_section(tConfigFileContext& ctx, bool step_back, tConfigSectionHeader& header, uint32_t magic_b,
                  uint32_t magic_a);
// Reads min(stored size, buffer.size()) bytes of the section into `buffer`;
// returns its stored version, or 0 when absent, shorter than `min_size` or unreadable.
uint32_t read_section(uint32_t min_size, std::span<uint8_t> buffer, uint32_t magic_b, uint32_t magic_a,
                      tConfigFileContext& ctx);
// Refuses (no_room) to write into a damaged file, and (failed) into one that
// could not be read when it was loaded. A failed write is undone: an append is
// cut off again, a section rewritten in place gets its old bytes back.
WriteResult write_section(std::span<const uint8_t> data, uint32_t version, uint32_t magic_b, uint32_t magic_a,
                          tConfigFileContext& ctx, bool update);

// An existing file that is not a site file is handed to the older-database
// import; until that import is installed, no such file is recognised.
using LegacyImporter = bool (*)(const std::string& file_name);
void set_legacy_importer(LegacyImporter importer);

// Whole-configuration operations over every registered record unit.
void set_all_defaults();

enum class LoadResult {
    loaded,        // a site file, read whole
    damaged,       // a site file whose section walk ended on damage; the records not read took defaults
    missing,       // no file (or no name): defaults
    imported,      // an older configuration database, imported; the file stays where it is
    not_site_file, // neither: defaults, and the file was moved aside
    unreadable,    // held by another program, no permission, not a regular file or an I/O error: defaults,
                   // and the file is not written until it is loaded again
};
// A name without a file beside the whole new file of a save cut off before its
// last rename takes that file.
LoadResult load_site(const std::string& name);
// True for a site file that was loaded, whole or damaged.
bool load_site_file(const std::string& name);
// Writes every record into a new file and renames it over the old one only when
// it is whole. Refuses to replace a file that is held elsewhere, cannot be read
// or written, or could not be read when it was loaded; a file there that is not
// a site file, or a damaged one, is kept aside first, standing at its name
// until the new file replaces it, under `name` + `aside_suffix` (the next free
// one of that series). A link is followed: the file it names is replaced and
// the link stays (a link that leaves the data folder is refused).
bool save_site_file(const std::string& name, std::string_view aside_suffix = ".bad");

// Why the last load or save of a site file, or write of a section, failed or
// was refused; empty after one that succeeded.
const std::string& last_error();

// Writes a whole new file at `name` through `fill`, which gets a freshly created
// site file (header only) and returns whether it wrote everything; the checks
// and the keeping aside of save_site_file apply.
bool save_whole_file(const std::string& name, const std::function<bool(tConfigFileContext&)>& fill,
                     std::string_view aside_suffix = ".bad");

// A site file that is a link to a file outside the data folder
// (platform::links_outside_data_folder) is never read, moved aside, changed or
// replaced: its site is refused as unreadable. A link inside stands for its
// target (platform::link_target).

// Renames an unusable file aside ("<name>.bad", then "<name>.bad.1", ...) so that
// nothing overwrites it; returns the new name, or "" when it could not be moved.
std::string move_aside(const std::string& name);

} // namespace qcall_config_file
