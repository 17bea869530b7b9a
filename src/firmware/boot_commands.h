#pragma once
// Payloads of the boot-loader commands (binary frames of class 0xC and the
// application's memory dump), the serial command lines of the boot loader, and
// S2 records. A builder whose arguments are out of range returns an empty
// payload; callers then send nothing.

#include "util/quor_utils_file.h"
#include "link/coms.h"

#include <cstdint>
#include <span>
#include <string>

namespace boot_commands {

using coms::Bytes;

// Payloads of CMD_BOOT_CONTROL.
Bytes build_ping();
Bytes build_hold();
// Payloads of CMD_BOOT_READ.
Bytes build_version_read();
Bytes build_memory_read(uint32_t address, int length);
// Payload of CMD_MEM_DUMP (the application firmware); the fields are cut to width.
Bytes build_dump_request(uint32_t address, uint32_t length);
// Payload of CMD_BOOT_ERASE.
Bytes build_flash_erase(uint32_t address, int64_t length);
// Payload of CMD_BOOT_PROGRAM: header and the first `length` bytes of `data`.
Bytes build_flash_program(uint32_t address, int length, std::span<const uint8_t> data);
// The same layout with the data read from the file's current position into
// `buffer` (which must hold length + 6 bytes); returns the bytes read, 0 when
// an argument is out of range (the file is then untouched).
int read_flash_program(uint32_t address, int length, QuorUtils::FileHandle file, std::span<uint8_t> buffer);
// Payload of CMD_BOOT_READ32.
Bytes build_memory_read32(uint32_t address, int length);

// The big-endian 16-bit value of the first two reply bytes; -1 when count is
// below 2 or the reply is shorter.
int word_from_text(int count, std::span<const uint8_t> reply);

// An S2 record of up to `count` (1..251) bytes read from the file's current
// position, for an address in 0x2000..0x1FFFFF. Returns false (and leaves
// `line` empty, `bytes_out` 0) when refused or nothing could be read.
bool build_s2_record(int count, uint32_t address, QuorUtils::FileHandle file, std::string& line, int& bytes_out);
// The S2 record of 1..251 bytes at an address in 0x2000..0x1FFFFF; empty when refused.
std::string build_s2_line(uint32_t address, std::span<const uint8_t> data);
// The sector erase record of boot loaders before V02.00 ("S204" address, checksum).
std::string build_s2_erase_record(uint32_t sector_address);

// Serial command lines.
std::string line_btldr();                 // restart into the boot loader (ASCII protocol)
std::string line_reset();                 // reset into the boot loader
std::string line_erase_sector(uint32_t sector_address);
std::string line_erase_old();             // boot loaders before V02.00
std::string line_program();
std::string line_program_old();
std::string line_progdsp();
std::string line_progdsp_old();
std::string line_version();
std::string line_dump(uint32_t address, uint32_t length);
inline constexpr const char* four_spaces = "    "; // sent right after each BTLDR line
inline constexpr const char* s9_end_record = "S9030000FC";
inline constexpr char escape = char(coms::ESC); // abandons an unfinished programming sequence

// Reply checks of the serial lines.
bool line_accepted(std::string_view reply);    // holds an ACK
bool dump_reply_failed(std::string_view reply); // holds a NAK or an ESC

} // namespace boot_commands
