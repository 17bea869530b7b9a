#pragma once
// The main window's state that pages, site management and the link share:
// the start-up and query flags, the unsaved-edit flag, the changed indicator,
// the status bar texts and the current site's files. Plain data with two
// listeners, so the whole start-up and site logic runs in tests without a window.

#include <functional>
#include <string>

namespace qdeck {

inline constexpr char kDefaultSiteName[] = "default_quordeck_config";
inline constexpr char kConfigExtension[] = ".cfg";
inline constexpr char kLogExtension[] = ".log";
inline constexpr char kComLogSuffix[] = "_com";
inline constexpr char kChangedIndicatorCaption[] = "Upload Configuration to the QuorDECK";
inline constexpr char kNotConnected[] = "Not Connected";

struct SiteFiles {
    std::string name; // as shown: the default name when none was given
    std::string cfg_file;
    std::string log_file;
    std::string com_log_file;
};

class WindowState {
public:
    bool starting_up = false;
    bool query_in_progress = false;
    bool config_changed = false;
    // The firmware upgrade panels (their own state; never read from a widget).
    bool upgrade_panel_shown = false;
    bool upgrading_files_shown = false;

    std::string program_dir; // the data folder, no trailing slash
    std::string configs_dir;
    std::string logs_dir;
    SiteFiles site;

    // True while the page edits are blocked (handlers return at once).
    bool edits_blocked() const { return starting_up || query_in_progress; }

    bool changed_indicator_shown() const { return indicator_shown_; }
    void show_changed_indicator(bool shown);

    // Status bar panels: 0 link state, 1 current system.
    const std::string& status_text(int panel) const { return status_[panel == 0 ? 0 : 1]; }
    void set_status_text(int panel, const std::string& text);

    // The window keeps its widgets in step through these.
    std::function<void(bool)> on_indicator;
    std::function<void(int, const std::string&)> on_status;

private:
    bool indicator_shown_ = false;
    std::string status_[2];
};

} // namespace qdeck
