// Connecting to the boot loader for programming.
#include "firmware/boot_commands.h"
#include "firmware/boot_programming.h"
#include "firmware/boot_version.h"
#include "firmware/progress_bar.h"

#include "config/working_config.h"
#include "util/quor_utils_text.h"

namespace qdeck {
namespace {

constexpr int kConnectSteps = 7;
constexpr int kStageStep = 2;
constexpr int32_t kRestartMs = 1000;
constexpr int32_t kRestartLineMs = 200;
constexpr int32_t kSpacesMs = 100;
constexpr int32_t kReconnectMs = 10000;
constexpr int32_t kTcpPingMs = 4000;
constexpr int32_t kSerialPingMs = 2000;
constexpr int32_t kVersionMs = 2000;

// The firmware operation holds the link for as long as it runs.
class BootLinkScope {
public:
    explicit BootLinkScope(coms::LinkState& s) : state_(s) { state_.boot_link = true; }
    ~BootLinkScope() { state_.boot_link = false; }
    BootLinkScope(const BootLinkScope&) = delete;
    BootLinkScope& operator=(const BootLinkScope&) = delete;

private:
    coms::LinkState& state_;
};

void restart_into_boot_loader(DeviceLink& link)
{
    if (link.state.binary_protocol) {
        link.transact(coms::build_frame(coms::CMD_BTLDR, {}, 0, 0), 0, 0, kRestartMs);
        return;
    }
    link.send_ascii_command(boot_commands::line_btldr(), 1, kRestartLineMs);
    link.send_ascii_command(boot_commands::four_spaces, 0, kSpacesMs);
}

std::string version_reply(DeviceLink& link, bool ethernet)
{
    if (!ethernet)
        return link.send_ascii_command(boot_commands::line_version(), 1, kVersionMs);
    const Bytes reply =
        link.transact(coms::build_frame(coms::CMD_BOOT_READ, boot_commands::build_version_read(), 0, 0), 0, 1,
                      kVersionMs);
    return std::string(reply.begin(), reply.end());
}

void take_boot_version(const std::string& reply)
{
    const auto version = boot_version::from_reply(reply);
    tBoardInfo& info = config::working_config().board_info.rec; // packed: no reference into it
    if (version && *version != info.boot_version && *version >= boot_version::kLowest &&
        *version <= boot_version::kHighest)
        info.boot_version = *version;
}

} // namespace

bool ethernet_medium(uint32_t address, uint16_t port)
{
    return address != 0 && address != 0xFFFFFFFF && port != 0;
}

bool connect_for_upgrade(DeviceLink& link, UpgradeProgress& progress, uint16_t port, uint32_t address)
{
    const bool ethernet = ethernet_medium(address, port);
    coms::LinkState& state = link.state;
    progress.set_label(ethernet ? "Connecting to QuorDECK TCP Port" : "Connecting to QuorDECK COM Port");
    ProgressBar bar(progress, kConnectSteps, 0);
    BootLinkScope holding(state);
    state.tcp_link = ethernet;
    state.modem_link = false;

    link.ConnectClick();
    bar.step(kStageStep);
    if (state.connected)
        restart_into_boot_loader(link);
    bar.step(kStageStep);

    state.user_cancel = false;
    bool up = false;
    const std::string host = QuorUtils::ip_to_text(address);
    if (ethernet) {
        up = link.open_com_tcp(host, port, kReconnectMs);
    } else {
        state.binary_protocol = false;
        link.close_com232();
        up = link.open_serial_link(false);
    }
    bar.step(kStageStep);

    Bytes ping;
    if (up && ethernet) {
        progress.set_status("Connected to " + host + " Port " + std::to_string(port));
        state.binary_protocol = true;
        ping = link.transact(coms::build_frame(coms::CMD_BOOT_CONTROL, boot_commands::build_ping(), 0, 0), 0, 1,
                             kTcpPingMs);
    } else if (up) {
        progress.set_status("COM " + std::to_string(link.com232.ComNumber()) + " Connected at " +
                            std::to_string(link.com232.Baud()) + " BAUD");
        state.binary_protocol = false;
        ping = link.transact(coms::build_frame(coms::CMD_PING, {}, 0, -1), 0, 0, kSerialPingMs);
    }
    state.connected = !ping.empty();
    if (state.connected)
        take_boot_version(version_reply(link, ethernet));
    bar.fill();
    return state.connected;
}

} // namespace qdeck
