/*
 * Names the command words shared by the device protocols. Each word's class sits in bits 16-23;
 * build_ascii_command looks the class up in its table of six classes, 0 to 5, and the index in
 * that class's names, so classes from 6 upward have no ASCII form. build_frame sets the last kind
 * byte to 0x70 below 0x90000 and 0x78 from there on, which puts classes 9 and above, such as BOOT
 * and NQRY, on 0x78.
 */
#pragma once
// Command words of the device protocols: bits 16-23 are the command class, the
// low 16 bits the command or configuration block within the class.

#include <cstdint>

namespace coms {

// command_class(0xC0004) is 0xC, BOOT; command_index(0xC0004) is 4.
inline constexpr uint32_t command_class(uint32_t word) { return (word >> 16) & 0xFF; }
inline constexpr uint32_t command_index(uint32_t word) { return word & 0xFF; }

// Classes.
inline constexpr uint32_t PING = 0x0;
// Class 1 has ASCII names BTLDR, ENCODE, RESET and ABORT at indices 1 to 4, matching the CMD_
// words of this class below.
inline constexpr uint32_t QDK_PLUS = 0x1;
inline constexpr uint32_t ADEV = 0x2;
inline constexpr uint32_t DEVS = 0x3;
inline constexpr uint32_t SCFG = 0x4;
inline constexpr uint32_t SQRY = 0x5;
inline constexpr uint32_t NTST = 0xB;
// Classes 0xB to 0xE are above the ASCII table, so their commands go only in binary frames.
inline constexpr uint32_t BOOT = 0xC;
inline constexpr uint32_t NCFG = 0xD;
inline constexpr uint32_t NQRY = 0xE;

// The link, the configuration transfer and the device clock.
inline constexpr uint32_t CMD_PING = 0x00000;
// In ASCII form 0x10001 becomes the QDK+ prefix followed by BTLDR.
inline constexpr uint32_t CMD_BTLDR = 0x10001;
inline constexpr uint32_t CMD_ENCODE = 0x10002;
inline constexpr uint32_t CMD_RESET = 0x10003;
inline constexpr uint32_t CMD_ABORT = 0x10004;
// Class 3: the ASCII table names only index 1 in this class, so the logon and memory dump have no
// ASCII form.
inline constexpr uint32_t CMD_LOGON = 0x30001;
inline constexpr uint32_t CMD_LOGOFF = 0x30002;
inline constexpr uint32_t CMD_MEM_DUMP = 0x30010;
inline constexpr uint32_t CMD_SET_BAUD = 0x40001;
inline constexpr uint32_t CMD_SET_TIME = 0x40006;
inline constexpr uint32_t CMD_SYNC = 0x40011;
inline constexpr uint32_t CMD_QUERY_BOARD_INFO = 0x50002;
// Index 4 of class 5 maps to the ASCII name XVERSYS, not SYSVER at index 3.
inline constexpr uint32_t CMD_QUERY_VERSION = 0x50004;
inline constexpr uint32_t CMD_IPGPO_TEST = 0xB0001;
inline constexpr uint32_t CMD_NIC_TEST = 0xB0002;
// Class 0xE, at or above 0x90000, so its frames carry kind byte 0x78.
inline constexpr uint32_t CMD_NIC_MAC = 0xE0001;
inline constexpr uint32_t CMD_NIC_VERSION = 0xE0006;

// The event log.
inline constexpr uint32_t CMD_ERASE_LOG = 0x40015;
inline constexpr uint32_t CMD_LOG_QUERY = 0x50006;
inline constexpr uint32_t CMD_LOG_RECORD = 0x50007;
inline constexpr uint32_t CMD_LOG_TEXT = 0x50008;

// Test alerts, tones and CAP alerts.
inline constexpr uint32_t CMD_CAP_MESSAGE = 0x10010;
inline constexpr uint32_t CMD_CAP_START = 0x10012;
inline constexpr uint32_t CMD_TONE_FSK = 0x20009;
inline constexpr uint32_t CMD_TONE_853 = 0x2000A;
inline constexpr uint32_t CMD_TONE_960 = 0x2000B;
inline constexpr uint32_t CMD_TONE_STOP = 0x2000C;
inline constexpr uint32_t CMD_AUDIO_SWITCH = 0x30005;
inline constexpr uint32_t CMD_NIC_AUDIO_RECORD = 0xC000B;

// Audio sections and the network board's audio.
inline constexpr uint32_t CMD_AUDIO_SILENT = 0x20001;
inline constexpr uint32_t CMD_ATTENTION_TONE = 0x20002;
inline constexpr uint32_t CMD_AUDIO_RECORD_SELECT = 0x20003;
inline constexpr uint32_t CMD_AUDIO_RECORD_START = 0x20004;
inline constexpr uint32_t CMD_AUDIO_RECORD_STOP = 0x20005;
inline constexpr uint32_t CMD_AUDIO_PLAY = 0x20007;
inline constexpr uint32_t CMD_AUDIO_PLAY_STOP = 0x20008;
inline constexpr uint32_t CMD_NIC_AUDIO_PLAY = 0x20013;
inline constexpr uint32_t CMD_NIC_AUDIO_FILE_PLAY = 0x20014;
inline constexpr uint32_t CMD_AUDIO_UPLOAD_START = 0x20021;
inline constexpr uint32_t CMD_AUDIO_UPLOAD_DATA = 0x20022;
// Class 9 has no named constant here; being at 0x90000 it already gets kind byte 0x78.
inline constexpr uint32_t CMD_NIC_AUDIO_DATA = 0x90005;
inline constexpr uint32_t CMD_NIC_AUDIO_CONTROL = 0xC0008;
inline constexpr uint32_t CMD_NIC_AUDIO_LENGTH = 0xC000C;
inline constexpr uint32_t CMD_NIC_AUDIO_BUFFER = 0xC000D;

// Status queries, test panels, test commands and service buttons.
inline constexpr uint32_t CMD_FORCE_BAD_BLOCKS = 0x00003;
// Class 0 like the ping, but build_ascii_command refuses any class-0 word other than 0, so these
// two are binary only.
inline constexpr uint32_t CMD_RESTORE_BAD_BLOCKS = 0x00004;
inline constexpr uint32_t CMD_AFLASH_INIT = 0x2001F;
inline constexpr uint32_t CMD_AFLASH_FIRST_INIT = 0x20020;
inline constexpr uint32_t CMD_GPO_TEST = 0x30003;
inline constexpr uint32_t CMD_QUERY_GPI_BOARD = 0x30006;
inline constexpr uint32_t CMD_EXP_GPI_AES = 0x30007;
inline constexpr uint32_t CMD_AES_BOOTLOADER = 0x30008;
inline constexpr uint32_t CMD_HUB_CALIBRATION = 0x30009;
inline constexpr uint32_t CMD_AUDIO_TEST = 0x3000C;
inline constexpr uint32_t CMD_CG_TEST = 0x3000D;
// Index 5 of class 5, whose ASCII name is "TUSR VER|", with the space.
inline constexpr uint32_t CMD_QUERY_CG_VERSION = 0x50005;
// Class 6 has no ASCII name table, so this and the other class-6 words are binary only.
inline constexpr uint32_t CMD_AFLASH_BAD_BLOCKS = 0x60001;
inline constexpr uint32_t CMD_AFLASH_READ_MAP = 0x60002;
inline constexpr uint32_t CMD_AUDIO_FILE_INFO = 0x60005;
inline constexpr uint32_t CMD_FORCE_CLOCK_CORRECTION = 0x60006;
inline constexpr uint32_t CMD_FORCE_AUTO_RWT = 0x60007;
inline constexpr uint32_t CMD_TEST_FILE_WRAP = 0x6000D;

// The boot loader.
inline constexpr uint32_t CMD_BOOT_CONTROL = 0xC0001;
// The boot loader's read, erase and program words, all class 0xC and sent only as binary frames.
inline constexpr uint32_t CMD_BOOT_READ = 0xC0002;
inline constexpr uint32_t CMD_BOOT_ERASE = 0xC0003;
inline constexpr uint32_t CMD_BOOT_PROGRAM = 0xC0004;
inline constexpr uint32_t CMD_BOOT_READ32 = 0xC0005;

// The command field of a reply holds one of these.
inline constexpr uint32_t REPLY_CODES[] = {0x70000, 0xA0002};

} // namespace coms
