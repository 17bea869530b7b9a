#pragma once
// Site management without widgets: saving the changed sections, switching,
// adding, renaming and deleting sites, importing and exporting a site file and
// importing an older multi-site database. The window supplies the few actions
// that touch the link and the pages.

#include "config/qcall_config_file.h"
#include "ui/qdeck_state.h"

#include <functional>
#include <string>
#include <vector>

namespace qdeck {

struct SiteHost {
    WindowState& state;
    std::function<void()> disconnect_link;
    std::function<void()> refresh_pages;        // every page fill and the communication medium
    std::function<void()> store_comm_settings;  // main page read-back
    std::function<void()> read_back_audio;      // the level bars write the record only here
    std::function<void()> read_back_digital_audio;
    std::function<void(const std::string&)> show_wait_text; // "" hides the dialog
};

struct SaveOutcome {
    bool ok = true;
    std::string file;  // the file that could not be written
    std::string error; // why
};

// Saves the main record into the default file, which names the site of the next start.
bool save_default_config(const WindowState& state);

// Writes every changed record into the current site file, section by section.
// A section that does not fit sends the whole file through a full save. A
// failure keeps every flag that was not written, and `config_changed`.
SaveOutcome save_changed_config(SiteHost& host);

// save_changed_config, and when the edits could not be written the operator
// says whether to discard them (true) or stay on the site (false).
bool save_before_leaving(SiteHost& host);

// Shows what went wrong with a site file that did not load whole; `found` is
// what the load said (its last_error), taken before a save replaces it.
void report_load_result(qcall_config_file::LoadResult result, const std::string& file, const std::string& found);

qcall_config_file::LoadResult switch_site(SiteHost& host, const std::string& name);

// The name entry's check: empty, or an existing file (but the current name when renaming).
bool site_name_acceptable(const WindowState& state, const std::string& name, bool rename);
// Which of those rules a refused name broke, for the operator; empty when it is acceptable.
std::string site_name_refusal(const WindowState& state, const std::string& name, bool rename);
// Makes `name` the current site, as a copy of the current configuration (add)
// or under the new name (rename: new file first, the old files go only after).
bool add_site(SiteHost& host, const std::string& name, bool rename);

struct DeleteOutcome {
    bool anything_deleted = false;
    bool current_deleted = false;
};
DeleteOutcome delete_sites(const WindowState& state, const std::vector<std::string>& names);

// Export of the current site file to the operator's choice ("" = cancelled).
void export_config(SiteHost& host, const std::string& chosen);
// Import of a site file, an older database or an older multi-site database.
void import_config(SiteHost& host, const std::string& chosen);

// Imports every site of an older multi-site database; with `move` the database
// and each imported file go into the configs folder's archive. Returns the
// number of sites written.
int import_site_database(SiteHost& host, const std::string& database, bool move);

// The names the older database's rows become (the rule without the files).
std::string older_site_name(const std::string& row_name, int index);
std::string suffixed_site_name(const std::string& name, int index);

// Texts of the site operations.
inline constexpr char kFileErrorTitle[] = "Configuration File Error";
inline constexpr char kFileOpenError[] = "Error Opening QuorDECK Configuration File.";
inline constexpr char kAddErrorTitle[] = "ADD QuorDECK System Error";
inline constexpr char kAddErrorText[] = "The QuorDECK System Could Not be Added.  Verify that a\nValid Name is Entered, "
                                        "Duplicate Names Are Not Allowed.";
inline constexpr char kUnsavedTitle[] = "Configuration Changes Not Saved";
inline constexpr char kExportTitle[] = "Export QuorDECK Configuration";
inline constexpr char kImportTitle[] = "Import QuorDECK Configuration";
inline constexpr char kMultiImportTitle[] = "Warning - Import Multiple Configurations";
inline constexpr char kMultiImportText[] =
    " The selected file is a database of multiple Encoder/Decoder systems. \n\n This Operation will import "
    "configurations for all referenced Encoder/Decoder systems.  \n\n Select OK to Continue Importing -or- Cancel to "
    "Abort the Import Process. ";
inline constexpr char kImportingText[] = "... Wait a Moment ...\nImporting Encoder/Decoder Configurations";
inline constexpr char kUploadingText[] = "... Wait a Moment ...\nUploading Data to the Encoder/Decoder";
inline constexpr char kOlderSitesFile[] = "QDsites.dat";
inline constexpr char kOlderConfigsFolder[] = "Configs"; // beside the older sites file, in any case
inline constexpr char kOlderSystemFile[] = "QDsys.cfg";
inline constexpr char kArchiveFolder[] = "archive";

} // namespace qdeck
