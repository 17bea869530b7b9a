#pragma once
// Programming through the boot loader: connecting to it (the device restarted
// into its boot loader, pinged, its version read) and writing one image file
// into FLASH, over Ethernet as erase and program frames, over the serial port
// as erase lines and S2 records. Both run on the GUI thread through the device
// link, show progress through UpgradeProgress, and show no messages: the
// result says how it went.

#include "firmware/upgrade_progress.h"
#include "link/device_link.h"

#include <cstdint>
#include <string>

namespace qdeck {

// Ethernet when the address is neither 0 nor 255.255.255.255 and the port is
// not 0; the serial port otherwise.
bool ethernet_medium(uint32_t address, uint16_t port);

// True when the boot loader answered its ping. The device's boot-loader
// version is taken from its reply when it reads 2.00 to 4.00.
bool connect_for_upgrade(DeviceLink& link, UpgradeProgress& progress, uint16_t port, uint32_t address);

// True when the whole image (at least 64 bytes, from `start` on, 0x2000 or
// above) was programmed; its first 32 bytes go last, so that an interrupted
// transfer leaves them erased.
bool send_srecord_file(DeviceLink& link, uint32_t start, uint32_t address, UpgradeProgress& progress,
                       const std::string& image_file, uint16_t port);

} // namespace qdeck
