#pragma once
// Databases older than 6.90 kept the network board's head-end devices in other
// sections: a device table ("DVS DEVS"), eight message-recipient rows that pick
// devices from it ("MESSGDVS") and the SNMP and IP switch blocks of the older
// "QLANMAIN". This turns them into the server, SCTE-18, SNMP and IP switch
// records of today.

#include "config/dvs168_config.h"
#include "config/ipdev_config.h"
#include "config/nic_config.h"
#include "config/qcall_config_file.h"
#include "config/scte18_config.h"
#include "config/snmp_config.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace legacy_dvs_config {

inline constexpr size_t kQlanMainSize = 252;
inline constexpr size_t kDevicesSize = 16384; // 64 rows of 256 bytes
inline constexpr size_t kRecipientsSize = 8192; // 8 rows of 1024 bytes
inline constexpr size_t kCountyCodes = 64;
inline constexpr size_t kUserCodes = 32;

// The records the conversion fills.
struct Records {
    tDvs168List& servers;
    tScte18List& scte18;
    tSnmpConfig& snmp;
    tIpDevList& ipdevs;
    tNicConfig& nic;
    uint16_t time_zone; // the system record's, for the network board's validation
};

struct Sections {
    std::span<const uint8_t> qlanmain; // at least 252 bytes, else missing
    std::span<const uint8_t> devices;  // "DVS DEVS"
    std::span<const uint8_t> recipients; // "MESSGDVS"
};

// The four lists to defaults; then, when all three sections are there, the
// conversion. The county and user code lists are those the county and user
// imports handed back (code k of the older lists).
void convert(const Records& records, std::span<const uint32_t, kCountyCodes> county_codes,
             std::span<const uint32_t, kUserCodes> user_codes, const Sections& sections);

// The same on the working configuration, reading the sections from the open database.
void load_legacy(std::span<const uint32_t, kCountyCodes> county_codes,
                 std::span<const uint32_t, kUserCodes> user_codes, qcall_config_file::tConfigFileContext& ctx);

} // namespace legacy_dvs_config
