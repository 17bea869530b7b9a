#include "ui/startup.h"

#include "config/endec_site_config.h"
#include "config/record_text.h"
#include "config/working_config.h"
#include "platform/data_folder.h"
#include "platform/prompts.h"
#include "ui/site_names.h"
#include "util/quor_utils_file.h"

#include <filesystem>

namespace qdeck {

namespace {

void call(const std::function<void()>& f)
{
    if (f)
        f();
}

void remove_file(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

std::string in_folder(const std::string& folder, const std::string& name) { return folder + "/" + name; }

} // namespace

void run_startup(SiteHost& host, const StartupHooks& hooks)
{
    WindowState& state = host.state;
    state.starting_up = true;

    // Folders; a folder that cannot be made shows up when its files fail.
    state.program_dir = platform::data_folder();
    state.configs_dir = platform::configs_folder();
    state.logs_dir = platform::logs_folder();
    platform::ensure_data_folders();

    // After a firmware upgrade its packages are spent.
    const std::string marker = in_folder(state.program_dir, kUpgradeMarker);
    if (QuorUtils::file_exists(marker)) {
        for (const char* f : kUpgradeFiles)
            remove_file(in_folder(state.program_dir, f));
        platform::show_message(kUpgradeMessage);
    }
    remove_file(marker);
    remove_file(in_folder(state.program_dir, kTempUpdateFile));
    remove_file(in_folder(state.configs_dir, kTempUpdateFile));

    set_site_files(state, "");

    // The older program's sites, once: the default file exists from then on.
    if (!QuorUtils::file_exists(state.site.cfg_file)) {
        const std::string sites = platform::find_case_insensitive(state.program_dir, kOlderSitesFile);
        const std::string older_system = std::string(kOlderConfigsFolder) + "/" + kOlderSystemFile;
        if (!sites.empty() && !platform::find_path_case_insensitive(state.program_dir, older_system).empty())
            import_site_database(host, sites, true);
    }

    // The default file names the site of the last run.
    const auto default_loaded = qcall_config_file::load_site(state.site.cfg_file);
    const std::string default_found = qcall_config_file::last_error();
    system_config::validate(config::working_config().system.rec);
    qcall_config_file::save_site_file(state.site.cfg_file);
    report_load_result(default_loaded, state.site.cfg_file, default_found);

    auto& main = config::working_config().main.rec;
    const std::string stored = record_text::peek(main.site_name);
    // The name becomes a file path: one that the site-name rule would change is not used.
    const bool refused = !stored.empty() && !site_name_follows_rule(stored);
    const std::string name = stored.empty() || refused ? std::string(kDefaultSiteName) : stored;
    if (refused)
        platform::inform(kFileErrorTitle, refused_site_name_text(stored), platform::PromptIcon::warning);
    set_site_files(state, name);
    const auto site_loaded = qcall_config_file::load_site(state.site.cfg_file);
    const std::string site_found = qcall_config_file::last_error();
    // A site whose file was missing starts under its own name.
    if (refused || record_text::peek(main.site_name).empty())
        put_site_name(name.substr(0, kRecordSiteNameCapacity));
    qcall_config_file::save_site_file(state.site.cfg_file);
    if (refused)
        save_default_config(state); // the next start opens the default site without asking again
    report_load_result(site_loaded, state.site.cfg_file, site_found);

    auto& sites = endec_site_config::SiteAddresses();
    endec_site_config::load_site_info(in_folder(state.program_dir, endec_site_config::kFileName), sites);
    endec_site_config::count_valid(sites);

    call(hooks.init_main_display);
    call(hooks.load_comm_device);

    auto& w = config::working_config();
    w.events.modified = w.counties.modified = w.audio.modified = w.nic.modified = w.lumen.modified = false;
}

SaveOutcome run_shutdown(SiteHost& host, const ShutdownHooks& hooks)
{
    call(hooks.close_serial);
    call(hooks.close_tcp);
    call(hooks.end_ftp);
    const SaveOutcome saved = save_changed_config(host);
    auto& sites = endec_site_config::SiteAddresses();
    if (sites.modified) {
        sites.modified = false;
        const int count = endec_site_config::count_valid(sites);
        if (!endec_site_config::save_site_info(in_folder(host.state.program_dir, endec_site_config::kFileName), count,
                                               sites))
            sites.modified = true;
    }
    return saved;
}

} // namespace qdeck
