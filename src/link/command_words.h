#pragma once
// Command words of the device protocols: bits 16-23 are the command class, the
// low 16 bits the command or configuration block within the class.

#include <cstdint>

namespace coms {

inline constexpr uint32_t command_class(uint32_t word) { return (word >> 16) & 0xFF; }
inline constexpr uint32_t command_index(uint32_t word) { return word & 0xFF; }

// Classes.
inline constexpr uint32_t PING = 0x0;
inline constexpr uint32_t QDK_PLUS = 0x1;
inline constexpr uint32_t ADEV = 0x2;
inline constexpr uint32_t DEVS = 0x3;
inline constexpr uint32_t SCFG = 0x4;
inline constexpr uint32_t SQRY = 0x5;
inline constexpr uint32_t NTST = 0xB;
inline constexpr uint32_t BOOT = 0xC;
inline constexpr uint32_t NCFG = 0xD;
inline constexpr uint32_t NQRY = 0xE;

inline constexpr uint32_t CMD_PING = 0x00000;
inline constexpr uint32_t CMD_BTLDR = 0x10001;
inline constexpr uint32_t CMD_ENCODE = 0x10002;
inline constexpr uint32_t CMD_RESET = 0x10003;
inline constexpr uint32_t CMD_ABORT = 0x10004;
inline constexpr uint32_t CMD_LOGON = 0x30001;
inline constexpr uint32_t CMD_LOGOFF = 0x30002;
inline constexpr uint32_t CMD_MEM_DUMP = 0x30010;
inline constexpr uint32_t CMD_SET_BAUD = 0x40001;
inline constexpr uint32_t CMD_SET_TIME = 0x40006;
inline constexpr uint32_t CMD_SYNC = 0x40011;
inline constexpr uint32_t CMD_QUERY_BOARD_INFO = 0x50002;
inline constexpr uint32_t CMD_QUERY_VERSION = 0x50004;
inline constexpr uint32_t CMD_IPGPO_TEST = 0xB0001;
inline constexpr uint32_t CMD_NIC_TEST = 0xB0002;
inline constexpr uint32_t CMD_BOOT_CONTROL = 0xC0001;
inline constexpr uint32_t CMD_BOOT_READ = 0xC0002;
inline constexpr uint32_t CMD_BOOT_ERASE = 0xC0003;
inline constexpr uint32_t CMD_BOOT_PROGRAM = 0xC0004;
inline constexpr uint32_t CMD_BOOT_READ32 = 0xC0005;
inline constexpr uint32_t CMD_NIC_MAC = 0xE0001;
inline constexpr uint32_t CMD_NIC_VERSION = 0xE0006;

// The command field of a reply holds one of these.
inline constexpr uint32_t REPLY_CODES[] = {0x70000, 0xA0002};

} // namespace coms
