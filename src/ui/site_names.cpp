/*
 * Applies the site-name rule through QdeckDialog, maps a name to its cfg and log paths, and writes
 * it into the window state and the working records.
 */
#include "ui/site_names.h"

#include "config/record_text.h"
#include "config/working_config.h"
#include "ui/dialogs/qdeck_dialog.h"
#include "util/quor_utils_text.h"

#include <string>

namespace qdeck {

std::string site_name_by_rule(std::string_view text)
{
    // Cut after the rule, then once more through it: a cut may leave a blank at the end.
    return QdeckDialog::SanitizeSiteName(QdeckDialog::SanitizeSiteName(text).substr(0, kSiteNameLength));
}

// Empty is refused, and otherwise the rule must return the name unchanged; a 31-character name is
// cut to 30 and so fails.
bool site_name_follows_rule(const std::string& name) { return !name.empty() && site_name_by_rule(name) == name; }

SiteFiles site_files_for(const WindowState& state, const std::string& name)
{
    SiteFiles f;
    // The default site's files lie directly in the data folder: default_quordeck_config.cfg, .log
    // and _com.log.
    if (name.empty()) {
        f.name = kDefaultSiteName;
        const std::string base = state.program_dir + "/" + kDefaultSiteName;
        f.cfg_file = base + kConfigExtension;
        f.log_file = base + kLogExtension;
        f.com_log_file = base + kComLogSuffix + kLogExtension;
        return f;
    }
    f.name = name;
    // A named site keeps its config in configs_dir and both logs in logs_dir; for example, north
    // gives north.cfg, north.log and north_com.log.
    f.cfg_file = state.configs_dir + "/" + name + kConfigExtension;
    f.log_file = state.logs_dir + "/" + name + kLogExtension;
    f.com_log_file = state.logs_dir + "/" + name + kComLogSuffix + kLogExtension;
    return f;
}

void set_site_files(WindowState& state, const std::string& name)
{
    state.site = site_files_for(state, name);
    // The status text uses the name as given, so an empty name shows "System: " while site.name
    // holds the default name.
    state.set_status_text(1, "System: " + name);
}

bool put_site_name(const std::string& name)
{
    auto& w = config::working_config();
    bool changed = false;
    if (record_text::peek(w.main.rec.site_name) != name) {
        record_text::set(w.main.rec.site_name, name);
        // Each record is written and marked only when its text differs; the result is true when
        // either record changed.
        w.main.modified = changed = true;
    }
    if (record_text::peek(w.system.rec.text144) != name) {
        record_text::set(w.system.rec.text144, name);
        w.system.modified = changed = true;
    }
    return changed;
}

} // namespace qdeck
