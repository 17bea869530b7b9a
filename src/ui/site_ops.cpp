/*
 * Keeps the shared working configuration and the site files on disk in step. It writes changed
 * records section by section into the current site file, switches the current site, and adds,
 * renames and deletes sites. It also exports and imports site files and turns an older multi-site
 * database into one site file per row. The working configuration is a single shared object, so
 * every load overwrites it; an operation that loads another file therefore saves or reloads the
 * current site afterwards. Host callbacks are optional and each is checked before it is called.
 */
#include "ui/site_ops.h"

#include "config/legacy_config_db.h"
#include "config/legacy_site_db.h"
#include "config/qcall_config_file_sections.h"
#include "config/record_text.h"
#include "config/working_config.h"
#include "platform/data_folder.h"
#include "platform/prompts.h"
#include "ui/site_files_io.h"
#include "ui/site_names.h"
#include "util/quor_utils_file.h"
#include "util/quor_utils_save.h"
#include "util/quor_utils_text.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace qdeck {

namespace {

using qcall_config_file::LoadResult;
using qcall_config_file::WriteResult;

// Runs an optional host callback; an empty std::function is skipped, so a host may leave any
// action unset.
void call(const std::function<void()>& f)
{
    if (f)
        f();
}

// The records in the order their changed sections are written, with the
// read-back that must run before a record is saved.
enum class Before { nothing, audio_page, digital_audio_page };
// One step of the save order: where the record's changed flag lives, the unit that writes its
// section, and which page read-back must run first.
struct SavedRecord {
    // Returns a reference, so the save loop can read the flag and restore_flags can set it again.
    bool& (*flag)(config::WorkingConfig&);
    const RecordUnit& (*unit)();
    Before before;
};

// Turns a pointer to a WorkingConfig member into a plain function that returns that member's
// modified flag, so records of different types share the one function-pointer type SavedRecord
// holds.
template <auto Member>
bool& flag_of(config::WorkingConfig& w)
{
    return (w.*Member).modified;
}

// Fifteen entries, one per record; save_changed_config walks them in this order.
const std::array<SavedRecord, 15> kSaveOrder = {{
    {flag_of<&config::WorkingConfig::main>, main_config::record_unit, Before::nothing},
    {flag_of<&config::WorkingConfig::board_info>, main_config::board_info_record_unit, Before::nothing},
    {flag_of<&config::WorkingConfig::system>, system_config::record_unit, Before::nothing},
    {flag_of<&config::WorkingConfig::audio>, audio_config::record_unit, Before::audio_page},
    {flag_of<&config::WorkingConfig::device>, device_config::record_unit, Before::nothing},
    {flag_of<&config::WorkingConfig::message_settings>, device_config::message_record_unit, Before::nothing},
    {flag_of<&config::WorkingConfig::events>, eas_config::record_unit, Before::nothing},
    {flag_of<&config::WorkingConfig::counties>, county_config::record_unit, Before::nothing},
    {flag_of<&config::WorkingConfig::users>, user_config::record_unit, Before::nothing},
    {flag_of<&config::WorkingConfig::nic>, nic_config::record_unit, Before::digital_audio_page},
    {flag_of<&config::WorkingConfig::lumen>, lumen_config::record_unit, Before::nothing},
    {flag_of<&config::WorkingConfig::dvs168>, dvs168_config::record_unit, Before::nothing},
    {flag_of<&config::WorkingConfig::scte18>, scte18_config::record_unit, Before::nothing},
    {flag_of<&config::WorkingConfig::snmp>, snmp_config::record_unit, Before::nothing},
    {flag_of<&config::WorkingConfig::ipdevs>, ipdev_config::record_unit, Before::nothing},
}};

// Snapshot of every record's changed flag, indexed as kSaveOrder.
std::array<bool, kSaveOrder.size()> flags_now()
{
    std::array<bool, kSaveOrder.size()> f{};
    for (size_t i = 0; i < kSaveOrder.size(); ++i)
        f[i] = kSaveOrder[i].flag(config::working_config());
    return f;
}

// Ors the snapshot back in: a flag that was set is set again, no flag is cleared here, and changes
// marked meanwhile stay marked.
void restore_flags(const std::array<bool, kSaveOrder.size()>& f)
{
    for (size_t i = 0; i < kSaveOrder.size(); ++i)
        kSaveOrder[i].flag(config::working_config()) |= f[i];
}

// The file layer's last error when it has one, else the caller's text.
std::string error_or(const std::string& fallback)
{
    const std::string& e = qcall_config_file::last_error();
    return e.empty() ? fallback : e;
}

// fs::equivalent fails and returns false when either file is missing, as with an export target not
// yet written; the comparison of normalized absolute paths still catches two spellings of one
// path, such as "dir/./x.cfg" and "dir/x.cfg".
bool same_file(const std::string& a, const std::string& b)
{
    std::error_code ec;
    if (fs::equivalent(a, b, ec))
        return true;
    return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal();
}

enum class FileKind { site_file, older_database, neither, unavailable };

// Looks at a file without changing it.
FileKind kind_of(const std::string& file)
{
    // The context is closed at once; only the Found code is kept.
    qcall_config_file::tConfigFileContext ctx;
    const auto opened = qcall_config_file::open_site_file(file, ctx, true);
    qcall_config_file::close(ctx);
    if (opened.found == qcall_config_file::Found::site_file)
        return FileKind::site_file;
    // Any Found code other than not_site_file means the file could not be judged, so no database
    // open is tried.
    if (opened.found != qcall_config_file::Found::not_site_file)
        return FileKind::unavailable;
    // Only a file that is known not to be a site file is tried as an older database; a handle left
    // in the context marks success.
    qcall_config_file::open_legacy_database(file, ctx);
    const bool older = bool(ctx.handle);
    qcall_config_file::close(ctx);
    return older ? FileKind::older_database : FileKind::neither;
}

// Loads an older file: a site file as it is, an older database by importing
// it (the older file itself is never rewritten).
bool load_older(const std::string& file, FileKind kind)
{
    if (kind == FileKind::site_file)
        return qcall_config_file::load_site_file(file);
    // The import starts from defaults, so settings the older database does not carry are not left
    // over from the configuration loaded before.
    qcall_config_file::set_all_defaults();
    return qcall_config_file::import_legacy_database(file);
}

// Zero-padded last three decimal digits: 7 gives "007", 1234 gives "234".
std::string three_digits(int n)
{
    char text[8];
    std::snprintf(text, sizeof text, "%03d", n % 1000);
    return text;
}

} // namespace

// Writes only the main record into the default file (the site files for an empty name) and puts
// main.modified back as it was, so the current site file still gets the main record on its own
// save.
bool save_default_config(const WindowState& state)
{
    auto& main = config::working_config().main;
    const bool modified = main.modified;
    const std::string file = site_files_for(state, "").cfg_file;
    bool ok = false;
    // An existing default file has just its main section rewritten in place; a missing one is
    // created by a whole-file save whose only content is the main record.
    if (QuorUtils::file_exists(file)) {
        ok = main_config::save_to_site_file(main.rec, main.modified, {}, file, true) == WriteResult::written;
    } else {
        // A new default file holds the main record alone until start-up writes it whole.
        ok = qcall_config_file::save_whole_file(file, [&](qcall_config_file::tConfigFileContext& ctx) {
            return main_config::save_to_site_file(main.rec, main.modified, ctx, file, false) == WriteResult::written;
        });
    }
    main.modified = modified; // the default file is not the site file
    return ok;
}

SaveOutcome save_changed_config(SiteHost& host)
{
    WindowState& state = host.state;
    SaveOutcome out;
    // Nothing changed: ok stays true and file stays empty.
    if (!state.config_changed)
        return out;
    auto& w = config::working_config();
    // The communication settings are read back from the main page first, so both the default file
    // and the site file get them.
    if (w.main.modified) {
        call(host.store_comm_settings);
        save_default_config(state);
        // Whatever save_default_config left, the main record stays among the sections written
        // below.
        w.main.modified = true;
    }
    const std::string& file = state.site.cfg_file;
    out.file = file;
    qcall_config_file::tConfigFileContext ctx;
    // One context serves all sections and is closed once after the loop.
    qcall_config_file::open_for_update(file, ctx);
    if (!ctx.is_open()) {
        out.ok = false;
        out.error = error_or("the file cannot be opened for writing");
        return out;
    }
    // Taken before any section is saved, so a failed close can set again every flag that was set.
    const auto before = flags_now();
    bool written = true, needs_full_save = false;
    for (const SavedRecord& r : kSaveOrder) {
        if (!r.flag(w))
            continue;
        // A read-back runs only for a record about to be written, just before its section, because
        // those pages write their values into the record only when read back.
        if (r.before == Before::audio_page)
            call(host.read_back_audio);
        else if (r.before == Before::digital_audio_page)
            call(host.read_back_digital_audio);
        const WriteResult result = r.unit().save(ctx, file, true);
        // A section that does not fit is not yet a failure: the loop goes on and the whole file is
        // rewritten after the close. Any other unwritten result fails the save, but the remaining
        // sections are still tried.
        if (result == WriteResult::no_room)
            needs_full_save = true;
        else if (result != WriteResult::written)
            written = false;
    }
    if (!qcall_config_file::close(ctx)) {
        restore_flags(before); // what was written may not have reached the disk
        written = false;
    }
    // Example: main and audio flagged, audio returns no_room, close succeeds: the whole file goes
    // through save_site_file and its result decides ok. After any failed section the full save is
    // skipped.
    if (written && needs_full_save)
        written = qcall_config_file::save_site_file(file);
    // config_changed stays set, so the edits still count as unsaved.
    if (!written) {
        out.ok = false;
        out.error = error_or("a section could not be written");
        return out;
    }
    // The users page keeps its own flag; the file holds every change now.
    state.config_changed = false;
    return out;
}

bool save_before_leaving(SiteHost& host)
{
    // A good save returns true at once; otherwise the prompt decides: OK returns true and the
    // caller goes on without the edits written, Cancel returns false.
    const SaveOutcome saved = save_changed_config(host);
    if (saved.ok)
        return true;
    return platform::ask_ok_cancel(kUnsavedTitle,
                                   "The configuration changes could not be written to\n" + saved.file + "\n(" +
                                       saved.error +
                                       ").\n\nSelect \"OK\" to discard them, or Cancel to stay on this System.",
                                   platform::PromptIcon::warning);
}

// Only unreadable, damaged and not_site_file produce a prompt; every other result returns
// silently. An empty found falls back to a text built from the file name.
void report_load_result(LoadResult result, const std::string& file, const std::string& found)
{
    std::string text;
    switch (result) {
    case LoadResult::unreadable:
        text = "The configuration file " + file + " could not be read (" + (found.empty() ? "unreadable" : found) +
            ").\n\nDefault settings are shown; the file is left as it is and is not written.";
        break;
    case LoadResult::damaged:
        text = (found.empty() ? "The configuration file " + file + " is damaged." : found) +
            "\n\nThe file is kept aside when the configuration is saved.";
        break;
    case LoadResult::not_site_file:
        text = "The file " + file + " is not a QuorDECK configuration file.\n\nIt was kept aside and default "
                                    "settings are shown.";
        break;
    default:
        return;
    }
    platform::inform(kFileErrorTitle, text, platform::PromptIcon::warning);
}

LoadResult switch_site(SiteHost& host, const std::string& name)
{
    WindowState& state = host.state;
    // The paths switch before the load, and the link is dropped while the configuration is
    // replaced.
    set_site_files(state, name);
    call(host.disconnect_link);
    // Both flags stay raised through the load and the page refresh and drop before the saves
    // below.
    state.query_in_progress = state.starting_up = true;
    const LoadResult loaded = qcall_config_file::load_site(state.site.cfg_file);
    // Read right after the load, since the saves below may set a new last error.
    const std::string found = qcall_config_file::last_error();
    // The name is cut to the record's capacity; when put_site_name returns true the configuration
    // counts as changed until the site-file save below succeeds.
    if (!name.empty() && put_site_name(name.substr(0, kRecordSiteNameCapacity)))
        state.config_changed = true;
    call(host.refresh_pages);
    state.query_in_progress = state.starting_up = false;
    save_default_config(state);
    // The loaded configuration is written back whole; config_changed clears only when that save
    // succeeds.
    if (qcall_config_file::save_site_file(state.site.cfg_file))
        state.config_changed = false;
    state.show_changed_indicator(false);
    report_load_result(loaded, state.site.cfg_file, found);
    return loaded;
}

bool site_name_acceptable(const WindowState& state, const std::string& name, bool rename)
{
    return site_name_refusal(state, name, rename).empty();
}

std::string site_name_refusal(const WindowState& state, const std::string& name, bool rename)
{
    if (name.empty())
        return "A System name needs at least 2 characters other than \" ' . / : \\ ` and those outside the "
               "plain ASCII letters, digits and signs.";
    // Renaming to the current name passes before the file check, which would otherwise find the
    // site's own file.
    if (rename && name == state.site.name)
        return {};
    // Any other name whose site file already exists is refused, for add and rename alike.
    if (QuorUtils::file_exists(site_files_for(state, name).cfg_file))
        return "A System named \"" + name + "\" exists already.";
    return {};
}

bool add_site(SiteHost& host, const std::string& name, bool rename)
{
    WindowState& state = host.state;
    // Adding or renaming onto the current name does nothing and reports success.
    if (name == state.site.name)
        return true;
    const SiteFiles old_site = state.site;
    const SiteFiles new_site = site_files_for(state, name);
    // A full copy of the working configuration, so every failure below can put the configuration
    // back as it was before the name went in.
    const auto before = std::make_unique<config::WorkingConfig>(config::working_config());
    // Put in before the save so the new file carries the new name.
    put_site_name(name.substr(0, kRecordSiteNameCapacity));
    // The new file is written whole before anything of the old site goes.
    if (!qcall_config_file::save_site_file(new_site.cfg_file)) {
        config::working_config() = *before;
        platform::inform(kFileErrorTitle, "The configuration file " + new_site.cfg_file + " could not be written (" +
                                              error_or("write failed") + ").",
                         platform::PromptIcon::error);
        return false;
    }
    // Without rename the old site's files stay, and the new site starts as a copy of the current
    // configuration.
    if (rename) {
        // An old log goes only once its copy stands: a log that cannot be
        // copied keeps the whole site as it was.
        std::vector<std::string> copied;
        for (const auto& [from, to] : {std::pair{old_site.log_file, new_site.log_file},
                                       std::pair{old_site.com_log_file, new_site.com_log_file}}) {
            std::error_code ec;
            // symlink_status makes a link count as present even when its target is gone; an absent
            // log is skipped.
            if (!fs::exists(fs::symlink_status(from, ec)))
                continue;
            if (const QuorUtils::SaveResult saved = QuorUtils::copy_file_safely(from, to, QuorUtils::Named::by_program);
                !saved) {
                // Undoes what was made: the copies so far, the new configuration file, then the
                // working configuration.
                for (const std::string& file : copied)
                    fs::remove(file, ec);
                fs::remove(new_site.cfg_file, ec);
                config::working_config() = *before;
                platform::inform(kFileErrorTitle,
                                 "The log file " + from + " could not be copied to " + to + " (" + saved.error + ").",
                                 platform::PromptIcon::error);
                return false;
            }
            copied.push_back(to);
        }
        // The old files go only after every log copy stands; removal errors are ignored.
        std::error_code ec;
        fs::remove(old_site.log_file, ec);
        fs::remove(old_site.com_log_file, ec);
        fs::remove(old_site.cfg_file, ec);
    }
    // Only now do the paths switch to the new site; the default file then records its name for the
    // next start.
    set_site_files(state, name);
    state.config_changed = false;
    save_default_config(state);
    return true;
}

DeleteOutcome delete_sites(const WindowState& state, const std::vector<std::string>& names)
{
    DeleteOutcome out;
    for (const std::string& name : names) {
        // Skipped because site_files_for with an empty name gives the default file, which names
        // the site of the next start.
        if (name.empty())
            continue;
        const SiteFiles f = site_files_for(state, name);
        std::error_code ec;
        // removed is true when any of the three files was removed, so a site left with only its
        // logs still counts.
        bool removed = fs::remove(f.cfg_file, ec);
        removed |= fs::remove(f.log_file, ec);
        removed |= fs::remove(f.com_log_file, ec);
        out.anything_deleted |= removed;
        out.current_deleted |= removed && name == state.site.name;
    }
    return out;
}

void export_config(SiteHost& host, const std::string& chosen)
{
    // Two characters or fewer count as a cancelled choice.
    if (chosen.size() <= 2)
        return;
    const fs::path path(chosen);
    std::string base = path.filename().string();
    // Cut at the first point, then given the configuration extension: "/x/site.v2.txt" becomes
    // "/x/site" plus kConfigExtension; ".txt" leaves an empty base and is refused.
    base = base.substr(0, base.find('.'));
    if (base.empty()) {
        platform::inform(kFileErrorTitle, "The export needs a file name before its first point.",
                         platform::PromptIcon::error);
        return;
    }
    const std::string target = (path.parent_path() / (base + kConfigExtension)).string();
    if (same_file(target, host.state.site.cfg_file)) {
        platform::inform(kFileErrorTitle, "The configuration cannot be exported onto the file of the current System.",
                         platform::PromptIcon::error);
        return;
    }
    // The operator confirms the derived target, which may differ from the name chosen.
    if (!platform::may_replace_derived(kExportTitle, chosen, target))
        return;
    // What the operator exports includes the edits not yet written.
    const SaveOutcome saved = save_changed_config(host);
    // The export copies the file on disk, so a failed save stops it rather than exporting without
    // the latest edits.
    if (!saved.ok) {
        platform::inform(kFileErrorTitle,
                         "The configuration changes could not be written to " + saved.file + " (" + saved.error +
                             "); nothing was exported.",
                         platform::PromptIcon::error);
        return;
    }
    if (!copy_file_over(host.state.site.cfg_file, target, QuorUtils::Named::by_operator))
        platform::inform(kFileErrorTitle, "The configuration could not be exported to " + target + ".",
                         platform::PromptIcon::error);
}

void import_config(SiteHost& host, const std::string& chosen)
{
    WindowState& state = host.state;
    // An empty choice is a cancelled dialog and stays silent.
    if (chosen.empty())
        return;
    if (chosen.size() <= 2 || !QuorUtils::file_exists(chosen)) {
        platform::inform(kFileErrorTitle, kFileOpenError);
        return;
    }
    const std::string file_name = fs::path(chosen).filename().string();
    // The multi-site database is recognised by its file name alone, compared without case.
    if (QuorUtils::upper_case(file_name) == QuorUtils::upper_case(kOlderSitesFile)) {
        if (!platform::ask_ok_cancel(kMultiImportTitle, kMultiImportText))
            return;
        // Cancel on the unsaved-changes prompt stops the import.
        if (!save_before_leaving(host))
            return;
        call(host.disconnect_link);
        state.query_in_progress = true;
        if (host.show_wait_text)
            host.show_wait_text(kImportingText);
        // move is false: the chosen database and its files stay where they are.
        import_site_database(host, chosen, false);
        call(host.refresh_pages);
        if (host.show_wait_text)
            host.show_wait_text("");
        state.query_in_progress = false;
        return;
    }
    const FileKind kind = kind_of(chosen);
    // A file of neither kind, or one that could not be judged, is dropped without a prompt.
    if (kind != FileKind::site_file && kind != FileKind::older_database)
        return;
    const bool onto_itself = same_file(chosen, state.site.cfg_file);
    // A site file is copied over the current site's file and loaded from there; when it already is
    // that file nothing is copied.
    if (kind == FileKind::site_file && !onto_itself &&
        !copy_file_over(chosen, state.site.cfg_file, QuorUtils::Named::site_file)) {
        platform::inform(kFileErrorTitle, "The configuration could not be copied to " + state.site.cfg_file + ".",
                         platform::PromptIcon::error);
        return;
    }
    call(host.disconnect_link);
    state.query_in_progress = true;
    LoadResult loaded = LoadResult::loaded;
    std::string found;
    if (kind == FileKind::site_file) {
        loaded = qcall_config_file::load_site(state.site.cfg_file);
        found = qcall_config_file::last_error();
    } else {
        load_older(chosen, kind);
    }
    // The imported data may carry another name, so the current site's name is put back before the
    // file is written.
    put_site_name(state.site.name.substr(0, kRecordSiteNameCapacity));
    call(host.refresh_pages);
    state.query_in_progress = false;
    if (qcall_config_file::save_site_file(state.site.cfg_file))
        state.config_changed = false;
    state.show_changed_indicator(false);
    report_load_result(loaded, state.site.cfg_file, found);
}

std::string older_site_name(const std::string& row_name, int index)
{
    // A rule result under three characters gets the row index in three digits: "AB" at index 4
    // becomes "AB004".
    std::string name = site_name_by_rule(row_name);
    if (name.size() < 3)
        name += three_digits(index);
    return name;
}

std::string suffixed_site_name(const std::string& name, int index)
{
    // GCC 12 takes the inlined insert of a literal in front of a string for an overlapping copy (GCC bug 105651).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    const std::string suffix = "~" + std::to_string(index);
#pragma GCC diagnostic pop
    // The name is cut so name and suffix fit kSiteNameLength: index 12 gives "~12" and keeps at
    // most kSiteNameLength minus 3 characters of the name.
    return name.substr(0, kSiteNameLength - suffix.size()) + suffix;
}

int import_site_database(SiteHost& host, const std::string& database, bool move)
{
    WindowState& state = host.state;
    // Looked up without case in its folder; when not found the path is used as given.
    const std::string found = platform::find_case_insensitive(
        fs::path(database).parent_path().string(), fs::path(database).filename().string());
    const std::string db = found.empty() ? database : found;
    std::vector<tLegacySiteRow> rows;
    // No file or no rows: nothing is imported and 0 is returned.
    if (!QuorUtils::file_exists(db) || qcall_config_file::read_legacy_site_database(db, rows) < 1)
        return 0;
    // The older files lie beside the database where it was, wherever it goes now.
    const std::string db_folder = fs::path(db).parent_path().string();
    // db_folder is taken before the move, so the older files are still looked up beside the
    // database's former place.
    const std::string archive = state.configs_dir + "/" + kArchiveFolder;
    if (move) {
        platform::make_private_folders(archive);
        move_into_folder(db, archive);
    }
    int written = 0;
    // Row 0 becomes the default site from kOlderSystemFile; every other row's file is named from
    // its site number, so site number 7 gives "QDsys007" plus kConfigExtension in the older
    // configs folder.
    for (size_t k = 0; k < rows.size(); ++k) {
        const int index = int(k);
        const std::string older_name =
            k == 0 ? kOlderSystemFile : "QDsys" + three_digits(rows[k].site_number) + kConfigExtension;
        const std::string older =
            platform::find_path_case_insensitive(db_folder, std::string(kOlderConfigsFolder) + "/" + older_name);
        if (older.empty())
            continue;
        const FileKind kind = kind_of(older);
        if (kind != FileKind::site_file && kind != FileKind::older_database)
            continue;
        std::string name = k == 0 ? std::string(kDefaultSiteName)
                                  : older_site_name(record_text::peek(rows[k].name), index);
        // A taken name gets the row suffix; when that is taken too the row is skipped, so no
        // existing site file is overwritten.
        if (QuorUtils::file_exists(site_files_for(state, name).cfg_file)) {
            name = suffixed_site_name(name, index);
            if (QuorUtils::file_exists(site_files_for(state, name).cfg_file))
                continue;
        }
        if (!load_older(older, kind))
            continue;
        // The older file's own communication settings stay: the row's copy of them may be stale.
        put_site_name(name);
        // Only a successful save counts toward the return value.
        if (qcall_config_file::save_site_file(site_files_for(state, name).cfg_file))
            ++written;
        if (move)
            move_into_folder(older, archive);
    }
    // Each row's load replaced the working configuration, so the current site is loaded again at
    // the end.
    qcall_config_file::load_site(state.site.cfg_file);
    return written;
}

} // namespace qdeck
