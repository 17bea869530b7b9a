#pragma once
// The start-up of the main window as a plain routine: folders, the upgrade
// marker, the older multi-site database, the default and the last site's
// file, the site list and the first fill. And the end: links closed, changed
// records and the site list saved.

#include "firmware/upgrade_package_search.h"
#include "ui/site_ops.h"

#include <functional>
#include <string>

namespace qdeck {

inline constexpr char kUpgradeMarker[] = "qdVerUp.vup";
// The upgrade packages a marker leaves spent.
inline constexpr const auto& kUpgradeFiles = kUpgradePackageFiles;
inline constexpr char kTempUpdateFile[] = "tmp.upd";
inline constexpr char kUpgradeMessage[] =
    "If upgrading from a version earlier than V7.00 all of the configuration\nin the QuorDECK will be set to "
    "defaults after the firmware is upgraded.\nIn this case, the user password required to access the QuorDECK "
    "from this\nsoftware will be set to \"Quartermaster\" and the PIN used to access the\nQuorDECK from the front "
    "panel will be set to \"9371\".\nThe configuration stored with the software is automatically upgraded.";

inline std::string refused_site_name_text(const std::string& name)
{
    return "The default configuration file names the System \"" + name +
        "\", which is not a valid System name.\n\nThe default System is opened instead.";
}

struct StartupHooks {
    std::function<void()> init_main_display; // first time: window texts, then every page fill
    std::function<void()> load_comm_device;  // the medium stored in the main record
};

// Runs with `state.starting_up` set; leaves it set (the first show clears it).
void run_startup(SiteHost& host, const StartupHooks& hooks);

struct ShutdownHooks {
    std::function<void()> close_serial;
    std::function<void()> close_tcp;
    std::function<void()> end_ftp;
};
// The end, in order: links closed, changed records written, the site list saved
// when it changed.
SaveOutcome run_shutdown(SiteHost& host, const ShutdownHooks& hooks);

} // namespace qdeck
