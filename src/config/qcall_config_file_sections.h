#pragma once
// Inside the site-file unit: the index of an open file's sections and the
// files that this session must not write.

#include "config/qcall_config_file.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace qcall_config_file {

struct SectionIndex {
    struct Entry {
        int64_t position; // of the section header
        tConfigSectionHeader header;
    };
    std::unordered_map<uint64_t, Entry> first; // by magic pair; the first section of a pair wins
    bool damaged = false;     // the walk ended on damage before the end of the file
    bool cut_short = false;   // ... because the file ends inside a section
    bool read_failed = false; // a read of the file failed (an I/O error or a lock held elsewhere)
    bool unread = false;      // a section was there that no load could take:
    bool newer = false;       // ... of a version no load takes (a newer program's)
    bool short_section = false; // ... shorter than its record
    std::string path;         // the file as opened

    static uint64_t key(uint32_t magic_a, uint32_t magic_b) { return uint64_t(magic_a) << 32 | magic_b; }
};

enum class Found {
    absent,
    site_file,     // opened, the context holds it
    not_site_file, // read, and its header is not ours (or it is too short to hold sections)
    unavailable,   // it exists but could not be opened or read now (locked elsewhere, no permission,
                   // not a regular file, an I/O error)
};
struct Opened {
    Found found;
    int error = 0; // errno of an unavailable file, or kLinkLeavesDataFolder
};
// Not an errno: the name is a link to a file outside the data folder.
inline constexpr int kLinkLeavesDataFolder = -1;
// Opens a site file and indexes its sections. With `read_only_ok` a file that
// may not be written is still opened for reading.
Opened open_site_file(const std::string& name, tConfigFileContext& ctx, bool read_only_ok);

// Files that could not be read when they were loaded: never written until they
// are loaded again.
void refuse_until_loaded(const std::string& name);
void allow_again(const std::string& name);
bool refused_this_session(const std::string& name);
// Files loaded with sections that no load could take: the next full save keeps the old file aside.
void mark_holds_unread(const std::string& name, bool holds);
bool holds_unread(const std::string& name);

void set_error(std::string text);
// "<what> <name>: <reason>" for a failed file operation's errno.
std::string describe_failure(const std::string& what, const std::string& name, int err);

} // namespace qcall_config_file
