#pragma once
// The IP switch devices that the network board drives when an alert covers
// one of their locations, and the small requests with which the board is asked
// to test one listed device of any kind.

#include "config/record_unit.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#pragma pack(push, 1)
struct tIpDevEntry {
    uint32_t reserved;     // 0 after validation
    uint32_t address;      // as stored
    uint32_t port;         // 1..65535
    uint8_t name[32];      // length-prefixed, at most 31
    uint32_t code_count;   // at least 1
    uint32_t codes[32];    // 500..99999; a first code of 0: no location restriction
};

struct tIpDevList {
    uint32_t enabled;      // 1 when at least one device is listed
    uint32_t count;        // listed devices
    tIpDevEntry entries[50];
};
#pragma pack(pop)
static_assert(sizeof(tIpDevEntry) == 176);
static_assert(offsetof(tIpDevEntry, address) == 4);
static_assert(offsetof(tIpDevEntry, port) == 8);
static_assert(offsetof(tIpDevEntry, name) == 12);
static_assert(offsetof(tIpDevEntry, code_count) == 44);
static_assert(offsetof(tIpDevEntry, codes) == 48);
static_assert(sizeof(tIpDevList) == 8808);
static_assert(offsetof(tIpDevList, entries) == 8);

namespace ipdev_config {

inline constexpr int kEntries = 50;
inline constexpr uint32_t kEntrySize = 176;
inline constexpr SectionId kSection{0x4F644576, 0x49704770, 8808, 8808, 1}; // "OdEv" "IpGp"

// Device kinds of the general test request.
enum DeviceKind : uint32_t {
    kind_eac_server = 2,       // DNCS/Evertz
    kind_video_overlay = 3,
    kind_scte18 = 5,
    kind_middleware_server = 6,
    kind_dcm_splicer = 8,
};

void set_defaults(tIpDevList& list);
void validate_entry(tIpDevEntry& entry);
void validate(tIpDevList& list);

int find_by_ip(uint32_t address, const tIpDevList& list, int skip);
int put_entry(tIpDevList& list, const tIpDevEntry& entry, int index);
void compact(tIpDevList& list);
int delete_entry(tIpDevList& list, uint32_t address, int index);

// One page of the program block; empty when a later page holds no entry.
// Sent packed: a listed device behind a free entry is never dropped.
std::vector<uint8_t> to_device_page(int first, int count, const tIpDevList& list);
std::vector<uint8_t> page_request(int first, int count);
// False (list unchanged) when the reply is shorter than the page asked for.
bool from_device_page(int first, int count, std::span<const uint8_t> reply, tIpDevList& list);

std::vector<uint8_t> build_test_request(uint32_t kind, uint32_t address, uint32_t port, uint32_t value);
std::vector<uint8_t> build_test_request_ipgpo(bool outputs_on, uint32_t address);

const RecordUnit& record_unit();

} // namespace ipdev_config
