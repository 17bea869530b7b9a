#pragma once
// How the PC reaches a site's device (main record, PC side only), the device
// information the link reads after every connect, and the short version
// record of older firmware from which device information is built.

#include "config/endec_log_time.h"
#include "config/qcall_config_file.h"
#include "config/record_unit.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#pragma pack(push, 1)
struct tMainConfig {
    uint32_t format_word;
    uint16_t flags;      // bit 0: remember the password
    uint16_t com_port;   // direct serial link, 1..32
    uint16_t modem_port; // COM port behind the modem, 0..32
    uint16_t tcp_port;
    uint32_t ip_address; // IPv4 value, network order in memory
    uint16_t key;        // scramble key of the secret region (site file only)
    uint8_t secret_head[6];
    uint8_t password[32]; // length-prefixed, capacity 31; inside the secret region
    uint8_t secret_tail[8];
    uint8_t phone_number[32];       // length-prefixed, capacity 31
    uint8_t comm_device[128];       // length-prefixed, capacity 127
    uint8_t site_name[32];          // length-prefixed, capacity 31
};

struct tBoardInfo {
    uint32_t boot_version; // major x 65536 + minor
    uint32_t dsp_version;
    uint32_t main_version;
    uint32_t fips_version;
    uint32_t identifier;
    uint32_t options;
    uint8_t model_type; // 0..5
    uint8_t flag;
    uint8_t expansion; // 0 none, 1 telephone/modem, 2 network board, 3 network board without modem
    uint8_t time_zone; // index into the time-zone table; check with device_time_zone()
    uint32_t clock;    // device seconds at the moment of the reply
    uint32_t nic_version;
    uint32_t nic_address; // IPv4 value
    uint8_t reserved[8];
    uint32_t nic_port;
    uint8_t mac[6];
    uint16_t model_code; // two characters, the first in the high byte
};

struct tVersionInfo {
    uint16_t firmware; // major in the high byte, minor in the low byte
    uint16_t reserved;
    uint16_t dsp;
    uint16_t flags; // bit 0 full encoder/decoder, bits 1-2 options, bit 15 network board
    uint32_t identifier;
};
#pragma pack(pop)
static_assert(sizeof(tMainConfig) == 256);
static_assert(offsetof(tMainConfig, ip_address) == 12);
static_assert(offsetof(tMainConfig, key) == 16);
static_assert(offsetof(tMainConfig, secret_head) == 18);
static_assert(offsetof(tMainConfig, password) == 24);
static_assert(offsetof(tMainConfig, phone_number) == 64);
static_assert(offsetof(tMainConfig, comm_device) == 96);
static_assert(offsetof(tMainConfig, site_name) == 224);
static_assert(sizeof(tBoardInfo) == 60);
static_assert(offsetof(tBoardInfo, model_type) == 24);
static_assert(offsetof(tBoardInfo, clock) == 28);
static_assert(offsetof(tBoardInfo, nic_address) == 36);
static_assert(offsetof(tBoardInfo, nic_port) == 48);
static_assert(offsetof(tBoardInfo, mac) == 52);
static_assert(offsetof(tBoardInfo, model_code) == 58);
static_assert(sizeof(tVersionInfo) == 12);

namespace main_config {

inline constexpr SectionId kSection{0x436F6E46, 0x4D61694E, 256, 256, 1};          // "ConF" "MaiN"
inline constexpr SectionId kBoardInfoSection{0x64496E46, 0x624F6152, 60, 60, 1};  // "dInF" "bOaR"

inline constexpr uint32_t kFormatWord = 0x00080009;
inline constexpr uint16_t kDefaultTcpPort = 59911;
inline constexpr uint16_t kRememberPassword = 1;
inline constexpr size_t kSecretOffset = 18;
inline constexpr size_t kSecretSize = 46;
inline constexpr size_t kLegacyMainInfoSize = 269;

// The maker's vendor prefix that a kept network-board hardware address begins with.
inline constexpr std::array<uint8_t, 3> kMakerMacPrefix = {0x00, 0x1B, 0xC5};
inline constexpr uint16_t kModelMain = 0x512B;  // "Q+"
inline constexpr uint16_t kModelOrigin = 0x5143; // "QC": alert origination
inline constexpr uint16_t kModelIp = 0x5178;     // "Qx"
inline constexpr int kDeviceTimeZones = endec_log::kTimeZoneCount;

void set_defaults(tMainConfig& rec);
void validate(tMainConfig& rec);
void load_from_site_file(tMainConfig& rec, bool& changed, const qcall_config_file::tConfigFileContext& ctx);
// The secret region is scrambled in a copy under a new key; the record stays plain.
qcall_config_file::WriteResult save_to_site_file(tMainConfig& rec, bool& changed,
                                                 const qcall_config_file::tConfigFileContext& ctx,
                                                 const std::string& file_name, bool update);
// The older database's "MAININFO" (269 bytes; an empty span stands for a
// missing section). Returns the format word as stored there, 0 when missing.
uint32_t load_legacy(tMainConfig& rec, std::span<const uint8_t> maininfo);

void validate_board_info(tBoardInfo& rec);
void load_board_info(tBoardInfo& rec, bool& changed, const qcall_config_file::tConfigFileContext& ctx);
qcall_config_file::WriteResult save_board_info(tBoardInfo& rec, bool& changed,
                                               const qcall_config_file::tConfigFileContext& ctx,
                                               const std::string& file_name, bool update);
// Decodes the 60-byte device information reply (not validated); a shorter
// reply gives an all-zero record.
void board_info_from_device(std::span<const uint8_t> reply, tBoardInfo& rec);
// The device's time-zone index, or -1 when it lies outside the table.
int device_time_zone(const tBoardInfo& rec);

// Decodes a version reply of older firmware (zero when short or out of range).
void version_from_device(std::span<const uint8_t> reply, tVersionInfo& rec);
void validate_version(tVersionInfo& rec);
void board_info_from_version(const tVersionInfo& version, tBoardInfo& info);

const RecordUnit& record_unit();
const RecordUnit& board_info_record_unit();

} // namespace main_config
