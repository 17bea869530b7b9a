#include "ui/site_names.h"

#include "config/record_text.h"
#include "config/working_config.h"
#include "util/quor_utils_text.h"

#include <string>

namespace qdeck {

std::string sanitize_site_name(std::string_view text)
{
    constexpr std::string_view refused = "\"'./:\\`";
    std::string kept;
    for (const char c : text) {
        const auto u = uint8_t(c);
        if (u >= 32 && u <= 126 && refused.find(c) == std::string_view::npos)
            kept += c;
    }
    const size_t first = kept.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    kept = kept.substr(first, kept.find_last_not_of(' ') - first + 1);
    return kept.size() < 2 ? std::string() : kept;
}

SiteFiles site_files_for(const WindowState& state, const std::string& name)
{
    SiteFiles f;
    if (name.empty()) {
        f.name = kDefaultSiteName;
        const std::string base = state.program_dir + "/" + kDefaultSiteName;
        f.cfg_file = base + kConfigExtension;
        f.log_file = base + kLogExtension;
        f.com_log_file = base + kComLogSuffix + kLogExtension;
        return f;
    }
    f.name = name;
    f.cfg_file = state.configs_dir + "/" + name + kConfigExtension;
    f.log_file = state.logs_dir + "/" + name + kLogExtension;
    f.com_log_file = state.logs_dir + "/" + name + kComLogSuffix + kLogExtension;
    return f;
}

void set_site_files(WindowState& state, const std::string& name)
{
    state.site = site_files_for(state, name);
    state.set_status_text(1, "System: " + name);
}

bool put_site_name(const std::string& name)
{
    auto& w = config::working_config();
    bool changed = false;
    if (record_text::peek(w.main.rec.site_name) != name) {
        record_text::set(w.main.rec.site_name, name);
        w.main.modified = changed = true;
    }
    if (record_text::peek(w.system.rec.text144) != name) {
        record_text::set(w.system.rec.text144, name);
        w.system.modified = changed = true;
    }
    return changed;
}

} // namespace qdeck
