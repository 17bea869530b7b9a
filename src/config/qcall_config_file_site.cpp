// The whole-file operations of the site file: load every record, save every
// record into a new file, and what a session remembers about files it could
// not read.
#include "config/qcall_config_file.h"

#include "config/qcall_config_file_sections.h"
#include "config/record_unit.h"
#include "config/working_config.h"
#include "platform/data_folder.h"
#include "util/quor_utils_save.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qcall_config_file {

using namespace QuorUtils;

namespace {

LegacyImporter legacy_importer = nullptr;
std::string last_error_text;
std::set<std::string> refused_files;
std::set<std::string> unread_files; // loaded with sections no load could take: kept aside at the next full save

// The names a file is known by: as given (made absolute) and as resolved.
std::vector<std::string> file_keys(const std::string& name)
{
    std::vector<std::string> keys;
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(name, ec);
    keys.push_back(ec ? name : absolute.lexically_normal().string());
    if (std::string real = platform::real_path(name); !real.empty())
        keys.push_back(std::move(real));
    return keys;
}

// A new, empty site file (header only) that nothing else had open.
void create_new(const std::string& name, tConfigFileContext& ctx)
{
    ctx = {};
    ctx.handle = file_create_new(name);
    if (!ctx.handle)
        return;
    if (!file_write(ctx.handle, header_template(), 0, from_start)) {
        const int err = errno;
        close(ctx);
        ::unlink(name.c_str());
        errno = err;
        return;
    }
    ctx.format_version = kFormatVersion;
    ctx.section_count = int32_t(kHeaderSectionCount);
    ctx.file_size = kHeaderSize;
    ctx.sections = std::make_shared<SectionIndex>();
    ctx.sections->path = name;
}

// What a load found that it could not take, as the operator reads it; "" for a whole file.
std::string findings(const SectionIndex& found)
{
    std::vector<std::string> said;
    if (found.cut_short)
        said.emplace_back("is cut short");
    else if (found.damaged)
        said.emplace_back("is damaged");
    if (found.newer)
        said.emplace_back("holds settings written by a newer program");
    if (found.short_section)
        said.emplace_back("holds settings that were cut short");
    std::string text;
    for (const std::string& s : said)
        text += (text.empty() ? "" : " and ") + s;
    return text;
}

// The new file of a save cut off before its last rename, when the name has no
// file: taken as the site file when the load reads all of it. The records are
// left as that check loaded them.
bool take_finished_save(const std::string& name)
{
    if (name.empty() || platform::links_outside_data_folder(name))
        return false;
    const std::string target = platform::link_target(name);
    const std::string temp = sibling_name(target, ".new");
    struct stat st {};
    if (lstat(temp.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || lstat(target.c_str(), &st) == 0)
        return false;
    tConfigFileContext ctx;
    if (open_site_file(temp, ctx, false).found != Found::site_file)
        return false;
    bool whole = !is_damaged(ctx);
    if (whole) {
        for (const RecordUnit& u : record_units())
            u.load(ctx);
        whole = !ctx.sections->read_failed && !ctx.sections->unread;
    }
    close(ctx);
    if (!whole || !file_rename(temp, target))
        return false;
    sync_folder_of(target);
    return true;
}

} // namespace

void refuse_until_loaded(const std::string& name)
{
    for (const std::string& k : file_keys(name))
        refused_files.insert(k);
}

void allow_again(const std::string& name)
{
    for (const std::string& k : file_keys(name))
        refused_files.erase(k);
}

void mark_holds_unread(const std::string& name, bool holds)
{
    for (const std::string& k : file_keys(name)) {
        if (holds)
            unread_files.insert(k);
        else
            unread_files.erase(k);
    }
}

bool holds_unread(const std::string& name)
{
    for (const std::string& k : file_keys(name))
        if (unread_files.count(k))
            return true;
    return false;
}

bool refused_this_session(const std::string& name)
{
    if (refused_files.empty())
        return false;
    for (const std::string& k : file_keys(name))
        if (refused_files.count(k))
            return true;
    return false;
}

void set_error(std::string text) { last_error_text = std::move(text); }

const std::string& last_error() { return last_error_text; }

std::string describe_failure(const std::string& what, const std::string& name, int err)
{
    std::string reason;
    if (err == kLinkLeavesDataFolder)
        reason = "it is a link to a file outside the data folder";
    else if (err == EWOULDBLOCK || err == EAGAIN)
        reason = "it is in use by another program";
    else if (err == ENODEV || err == EISDIR)
        reason = "it is not a regular file";
    else
        reason = std::strerror(err);
    return what + " " + name + ": " + reason;
}

void set_legacy_importer(LegacyImporter importer) { legacy_importer = importer; }

std::string move_aside(const std::string& name)
{
    if (platform::links_outside_data_folder(name))
        return {};
    return file_move_aside(platform::link_target(name));
}

void set_all_defaults()
{
    for (const RecordUnit& u : record_units())
        u.set_defaults();
}

LoadResult load_site(const std::string& name)
{
    set_error({});
    tConfigFileContext ctx;
    Opened opened = open_site_file(name, ctx, true);
    if (opened.found == Found::absent && take_finished_save(name))
        opened = open_site_file(name, ctx, true);
    switch (opened.found) {
    case Found::absent:
        set_all_defaults();
        if (!name.empty())
            allow_again(name);
        return LoadResult::missing;
    case Found::unavailable:
        // Locked by another program or unreadable for now: left where it is,
        // and not written in this session until it is loaded again.
        set_all_defaults();
        refuse_until_loaded(name);
        set_error(describe_failure("Cannot read", name, opened.error));
        return LoadResult::unreadable;
    case Found::not_site_file:
        allow_again(name);
        if (legacy_importer && legacy_importer(name))
            return LoadResult::imported;
        set_all_defaults();
        // Keep the unusable file: a later save must not overwrite it.
        move_aside(name);
        return LoadResult::not_site_file;
    case Found::site_file:
        break;
    }
    for (const RecordUnit& u : record_units())
        u.load(ctx);
    const bool read_failed = ctx.sections->read_failed;
    const bool damaged = is_damaged(ctx);
    const bool unread = ctx.sections->unread;
    const std::string found = findings(*ctx.sections);
    close(ctx);
    if (read_failed) {
        // What was read before the failure is not kept beside defaults: the operator is told defaults are shown.
        set_all_defaults();
        refuse_until_loaded(name);
        set_error(describe_failure("Cannot read", name, EIO));
        return LoadResult::unreadable;
    }
    allow_again(name);
    mark_holds_unread(name, unread);
    if (!damaged && !unread)
        return LoadResult::loaded;
    set_error("The site file " + name + " " + found + ": the settings this program cannot read took their defaults.");
    return LoadResult::damaged;
}

bool load_site_file(const std::string& name)
{
    const LoadResult r = load_site(name);
    return r == LoadResult::loaded || r == LoadResult::damaged;
}

bool save_whole_file(const std::string& name, const std::function<bool(tConfigFileContext&)>& fill,
                     std::string_view aside_suffix)
{
    set_error({});
    if (name.empty())
        return false;
    if (platform::links_outside_data_folder(name)) {
        set_error(describe_failure("Cannot save", name, kLinkLeavesDataFolder));
        return false;
    }
    const std::string target = platform::link_target(name);
    if (refused_this_session(name) || refused_this_session(target)) {
        set_error("The site file " + name +
                  " could not be read when it was loaded; it is not saved until the site is loaded again.");
        return false;
    }
    // The file replaced must be ours to replace: one that another program holds
    // or that cannot be read or written stays untouched, and one that is not a
    // site file (an older database just imported) or a damaged one is kept aside.
    bool keep_old = false;
    {
        tConfigFileContext probe;
        const Opened opened = open_site_file(target, probe, false);
        keep_old = opened.found != Found::absent && (opened.found == Found::not_site_file || is_damaged(probe) ||
                                                     holds_unread(name) || holds_unread(target));
        close(probe);
        if (opened.found == Found::unavailable) {
            set_error(describe_failure("Cannot save", target, opened.error));
            return false;
        }
    }
    // Written beside the old file and renamed over it only when complete, so a
    // failed save leaves the previous file whole.
    const std::string temp = sibling_name(target, ".new");
    ::unlink(temp.c_str());
    tConfigFileContext ctx;
    create_new(temp, ctx);
    if (!ctx.handle) {
        set_error(describe_failure("Cannot create", temp, errno));
        return false;
    }
    bool ok = fill(ctx);
    if (!ok && last_error_text.empty())
        set_error("Cannot write " + temp);
    if (!close(ctx) && ok) {
        set_error(describe_failure("Cannot write", temp, errno));
        ok = false;
    }
    // The old file is kept aside while it still stands at its name, and the
    // new one replaces it in one rename: the name is never without a file.
    std::string aside;
    if (ok && keep_old) {
        aside = file_keep_aside(target, aside_suffix);
        if (aside.empty()) {
            set_error(describe_failure("Cannot keep aside", target, errno));
            ok = false;
        }
    }
    if (ok && !file_rename(temp, target)) {
        set_error(describe_failure("Cannot save", target, errno));
        ok = false;
        if (!aside.empty())
            ::unlink(aside.c_str()); // the old file is still in its place
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    sync_folder_of(target);
    mark_holds_unread(name, false);
    mark_holds_unread(target, false);
    return true;
}

bool save_site_file(const std::string& name, std::string_view aside_suffix)
{
    // The record saves clear their changed flags as they go: a save that is
    // thrown away puts the working configuration back as it found it, so every
    // edit stays marked as unsaved.
    const auto before = std::make_unique<config::WorkingConfig>(config::working_config());
    const bool ok = save_whole_file(name, [](tConfigFileContext& ctx) {
        for (const RecordUnit& u : record_units()) {
            if (u.in_full_save && u.save(ctx, ctx.sections->path, false) != WriteResult::written)
                return false;
        }
        return true;
    }, aside_suffix);
    if (!ok)
        config::working_config() = *before;
    return ok;
}

} // namespace qcall_config_file
