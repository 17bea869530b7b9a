#pragma once
// The upgrade wizard's dealings with the device before the run: the first
// connect that reads its versions, and the test of the connection the
// operator chose.

#include "firmware/upgrade_plan.h"
#include "link/device_link.h"

#include <cstdint>
#include <optional>
#include <span>

namespace qdeck {

// The network board's version from its reply (bytes 1 and 3); nothing for a
// reply under 4 bytes.
std::optional<uint32_t> board_version_from_reply(std::span<const uint8_t> reply);

// Connects afresh with the device information cleared (a device waiting in
// its boot loader answers too), falls back to a bare TCP link, and over TCP
// reads the versions the connect left at 0. False when no link came up.
bool connect_for_wizard(DeviceLink& link);

// How the device can be reached, from its versions and the link.
UpgradeAccess access_of_device(const DeviceLink& link);

// The serial link opens and answers; it is closed again either way.
bool serial_port_answers(DeviceLink& link);

// The device answers over TCP at `address` and `port` (the boot loader's ping
// counts), unless the serial port is needed anyway; else, or when that fails,
// the network board's FTP server takes a login. The wait dialog says whom it
// calls meanwhile.
bool ethernet_answers(DeviceLink& link, OperationView& view, uint32_t address, uint16_t port, bool serial_needed);

} // namespace qdeck
