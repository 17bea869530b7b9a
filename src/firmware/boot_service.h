#pragma once
// The boot-loader service tools of the FLASH tab: the service buttons over
// Ethernet and the memory dump into a binary file over any of four routes.

#include "link/device_link.h"
#include "link/operation_view.h"

#include <cstdint>
#include <string>

namespace qdeck {

// The buttons by their number (Button1 .. Button8).
enum class ServiceButton : int { ping = 1, version = 3, hold = 4, dump = 6, erase = 7, program = 8 };

// Connects to the main page's address and port over TCP, sends the button's
// command (one retry, minimum result 1) and lets the link go, the pages off
// meanwhile. The terminal line the button adds, or "" for none.
// `address_text` is the address field as typed; `data` the terminal's input
// line (Button8).
std::string run_service_button(DeviceLink& link, OperationView& view, ServiceButton button, uint32_t address,
                               uint32_t size, const std::string& address_text, const std::string& data);

// The routes of a memory dump, as combo_mem_dump_interface offers them.
enum class DumpRoute : int { application = 0, network_board = 1, boot_ethernet = 2, boot_serial = 3 };

// Addresses of the dump reach this far (24 bits) except through the network board.
inline constexpr uint64_t kDumpReach = 0x1000000;
inline constexpr const char* kDumpFailedTitle = "Memory Dump Failed";

// Dumps `size` bytes from `address` into `path` with the wait dialog's
// progress panel and ABORT. The dump is a whole-file save of the operator's
// chosen name: it replaces the old file once it ends, holding every chunk that
// came whole before the device stopped answering or ABORT. Returns the bytes
// saved; -1 when the range or the connect was refused, or the file could not
// be written (the old file stays, and a box says why).
int64_t memory_dump(DeviceLink& link, OperationView& view, DumpRoute route, uint32_t address, uint32_t size,
                    const std::string& path);

// The bytes of a serial dump reply of `chunk` bytes; false when it is short,
// holds NAK or ESC, or a pair is no hex.
bool serial_dump_bytes(std::string_view reply, uint32_t chunk, std::vector<uint8_t>& out);

} // namespace qdeck
