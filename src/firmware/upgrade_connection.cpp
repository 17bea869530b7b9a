/*
 * Prepares the upgrade wizard's link to the device. connect_for_wizard zeroes the board
 * information held in the working config, connects with boot_link raised, and over TCP queries the
 * network-board and boot versions still at 0. access_of_device turns those stored versions into
 * the ways the device can be reached. serial_port_answers and ethernet_answers only test a link
 * and close it again.
 */
#include "firmware/upgrade_connection.h"

#include "firmware/boot_commands.h"
#include "firmware/boot_version.h"
#include "firmware/upgrade_texts.h"

#include "config/working_config.h"
#include "link/operation_view.h"
#include "util/quor_utils_text.h"

#include <cstring>

namespace qdeck {

namespace {

constexpr int32_t kTcpOpenMs = 30000;
constexpr int32_t kVersionMs = 2000;
constexpr int32_t kFtpLoginMs = 10000;
constexpr int32_t kFtpCloseMs = 10;
constexpr uint32_t kLowestBoard = 0x10014;
constexpr uint32_t kHighestBoard = 0x40000;
constexpr uint8_t kNetworkBoard = 2;

// The board information lives in the working config, so every version written here is visible to
// code that reads that config.
tBoardInfo& board_info() { return config::working_config().board_info.rec; }

// Reads what a connect over TCP leaves unknown.
void read_missing_versions(DeviceLink& link)
{
    tBoardInfo& info = board_info();
    if (info.nic_version == 0) {
        const Bytes reply = link.transact(coms::build_frame(coms::CMD_NIC_VERSION, {}, 0, 0), 0, 1, kVersionMs);
        const auto version = board_version_from_reply(reply);
        // A missing reply or a version outside kLowestBoard..kHighestBoard leaves nic_version at 0
        // and expansion unchanged.
        if (version && *version >= kLowestBoard && *version <= kHighestBoard) {
            info.nic_version = *version;
            // Marks a network board as fitted; upgrade_access counts expansion 2 as a way to reach
            // the device over Ethernet.
            info.expansion = kNetworkBoard;
        }
    }
    if (info.boot_version == 0) {
        const Bytes reply = link.transact(
            coms::build_frame(coms::CMD_BOOT_READ, boot_commands::build_version_read(), 0, 0), 0, 1, kVersionMs);
        const auto version = boot_version::from_reply(std::string(reply.begin(), reply.end()));
        if (version && *version >= boot_version::kLowest && *version <= boot_version::kHighest)
            info.boot_version = *version;
    }
}

} // namespace

std::optional<uint32_t> board_version_from_reply(std::span<const uint8_t> reply)
{
    if (reply.size() < 4)
        return std::nullopt;
    // Byte 1 is the major and byte 3 the minor; bytes 0 and 2 are ignored. For example, a reply of
    // {x, 0x02, x, 0x1E} gives 0x2001E.
    return uint32_t(reply[1]) * 65536 + reply[3];
}

bool connect_for_wizard(DeviceLink& link)
{
    coms::LinkState& state = link.state;
    link.click_disconnect();
    state.modem_link = false;
    // With every version zeroed, read_missing_versions queries each version the connect itself did
    // not set.
    std::memset(&board_info(), 0, sizeof(tBoardInfo));
    state.boot_link = true;
    link.ConnectClick();
    // boot_link is raised only for the connect; the later TCP fallback and the version reads run
    // without it.
    state.boot_link = false;
    bool up = state.connected;
    // Used only when ConnectClick left the link down while a TCP link was chosen.
    if (!up && state.tcp_link)
        up = link.open_com_tcp(link.settings.ip_text, link.settings.tcp_port, kTcpOpenMs);
    if (up && state.tcp_link)
        read_missing_versions(link);
    return up;
}

UpgradeAccess access_of_device(const DeviceLink& link)
{
    const tBoardInfo& info = board_info();
    return upgrade_access(info.boot_version, info.nic_version, link.state.tcp_link, info.expansion);
}

bool serial_port_answers(DeviceLink& link)
{
    link.state.tcp_link = false;
    link.state.modem_link = false;
    const bool up = link.open_serial_link(false);
    link.click_disconnect();
    return up;
}

bool ethernet_answers(DeviceLink& link, OperationView& view, uint32_t address, uint16_t port, bool serial_needed)
{
    coms::LinkState& state = link.state;
    if (!serial_needed) {
        state.tcp_link = true;
        state.modem_link = false;
        state.boot_link = true;
        // The ping runs only if the TCP open succeeded, and boot_link lets a boot loader's reply
        // to the ping count.
        const bool answered = link.open_com_tcp(QuorUtils::ip_to_text(address), port, kTcpOpenMs) && link.ping_device();
        state.boot_link = false;
        // The link is closed whatever the result, because this is only a test.
        link.click_disconnect();
        if (answered)
            return true;
    }
    view.show_wait(upgrade_text::kConnectingToIp + QuorUtils::ip_to_text(address));
    const bool logged_in =
        link.open_com_ftp(address, upgrade_text::kFtpUser, upgrade_text::kFtpPassword, kFtpLoginMs);
    // The FTP session is closed whether or not the login succeeded.
    link.close_com_ftp(kFtpCloseMs);
    view.hide_wait();
    return logged_in;
}

} // namespace qdeck
