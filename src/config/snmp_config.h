#pragma once
// The network board's SNMP settings: the agent switch, what SNMP may do, and
// up to 8 trap destinations with the kinds of traps each receives.

#include "config/record_unit.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#pragma pack(push, 1)
struct tSnmpDestination {
    uint16_t kinds;      // masked with 0x7F00
    uint16_t reserved2;
    uint32_t address;    // as stored
    uint16_t port;
    uint16_t reserved10;
};

struct tSnmpConfig {
    uint32_t enabled;
    uint32_t reserved4;  // taken from replies, never sent
    uint16_t permissions; // masked with 0xF3
    uint16_t reserved10;
    uint32_t count;      // destinations with an address
    tSnmpDestination destinations[8];
};
#pragma pack(pop)
static_assert(sizeof(tSnmpDestination) == 12);
static_assert(offsetof(tSnmpDestination, address) == 4);
static_assert(offsetof(tSnmpDestination, port) == 8);
static_assert(sizeof(tSnmpConfig) == 112);
static_assert(offsetof(tSnmpConfig, permissions) == 8);
static_assert(offsetof(tSnmpConfig, count) == 12);
static_assert(offsetof(tSnmpConfig, destinations) == 16);

namespace snmp_config {

inline constexpr int kDestinations = 8;
inline constexpr uint16_t kKindsMask = 0x7F00;
inline constexpr uint16_t kPermissionsMask = 0xF3;
inline constexpr SectionId kSection{0x436F6E46, 0x734E4D70, 112, 112, 1}; // "ConF" "sNMp"
inline constexpr size_t kPayloadSize = 120;
inline constexpr size_t kReplySize = 112;

// Kinds 0x2700, address 0, port 162.
tSnmpDestination destination_template();
// An address other than 0 and 255.255.255.255, and a port.
bool is_used(uint32_t address, uint16_t port);

void set_defaults(tSnmpConfig& rec);
void validate_destination(tSnmpDestination& dest);
void validate(tSnmpConfig& rec);

int find_duplicate_destination(uint32_t address, uint16_t port, const tSnmpConfig& rec, int skip);
int store_destination(tSnmpConfig& rec, const tSnmpDestination& dest, int slot);
void compact(tSnmpConfig& rec);
int delete_destination(tSnmpConfig& rec, uint32_t address, uint16_t port, int slot);

// Sent packed: a used destination behind a free one is never dropped.
std::vector<uint8_t> to_device(tSnmpConfig& rec);
bool from_device(tSnmpConfig& rec, std::span<const uint8_t> reply);

const RecordUnit& record_unit();

} // namespace snmp_config
