// The restart that follows a wizard upgrade.
#include "firmware/boot_commands.h"
#include "firmware/boot_programming.h"
#include "firmware/upgrade_run.h"

#include "util/quor_utils_text.h"

namespace qdeck {

namespace {

constexpr int32_t kReconnectMs = 10000;
constexpr int32_t kHoldMs = 1000;
constexpr int32_t kResetMs = 500;
constexpr int32_t kAsciiResetMs = 100;

} // namespace

void restart_after_upgrade(DeviceLink& link, uint32_t address, uint16_t port)
{
    coms::LinkState& state = link.state;
    if (ethernet_medium(address, port)) {
        state.tcp_link = true;
        state.binary_protocol = true;
        // If the reconnect fails, the device is not restarted and nothing is reported.
        if (!link.open_com_tcp(QuorUtils::ip_to_text(address), port, kReconnectMs))
            return;
        link.transact(coms::build_frame(coms::CMD_BOOT_CONTROL, boot_commands::build_hold(), 0, 0), 1, 1, kHoldMs);
        link.transact(coms::build_frame(coms::CMD_RESET, {}, 0, 0), 0, 1, kResetMs);
        return;
    }
    state.tcp_link = false;
    state.modem_link = false;
    // An open connection is reused, and com232 is opened only when there is none; if that also
    // fails, nothing is sent.
    if (!state.connected && !link.open_com232())
        return;
    // The first reset goes out with -1 as the last frame argument, in whatever protocol the link
    // was using; the binary reset follows.
    link.transact(coms::build_frame(coms::CMD_RESET, {}, 0, -1), 1, 1, kAsciiResetMs);
    // The boot loader takes the binary frame too, whatever the link spoke so far.
    state.binary_protocol = true;
    link.transact(coms::build_frame(coms::CMD_RESET, {}, 0, 0), 0, 1, kResetMs);
}

} // namespace qdeck
