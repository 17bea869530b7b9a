#pragma once
// The locations the device serves: up to 64 counties or whole states by FIPS
// code, entry 0 the county of licence; and the lookups into the FIPS tables.

#include "config/eas_fips.h"
#include "config/qcall_config_file.h"
#include "config/record_unit.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#pragma pack(push, 1)
struct tCountyEntry {
    uint32_t fips;  // state x 1000 + county; county 000 = the whole state
    uint16_t state; // fips / 1000
    uint16_t parts; // county-part mask, bit n = part n; 511 = all
    uint32_t value; // carried unchanged to and from the device
    uint32_t reserved12;
    uint8_t flag16;
    uint8_t flag17;
    uint8_t reserved18[6];
};

struct tCountyTable {
    tCountyEntry entries[64];
};
#pragma pack(pop)
static_assert(sizeof(tCountyEntry) == 24);
static_assert(offsetof(tCountyEntry, parts) == 6);
static_assert(offsetof(tCountyEntry, value) == 8);
static_assert(offsetof(tCountyEntry, flag16) == 16);
static_assert(offsetof(tCountyEntry, reserved18) == 18);
static_assert(sizeof(tCountyTable) == 1536);

namespace county_config {

inline constexpr SectionId kSection{0x54694573, 0x436F556E, 1536, 24, 1}; // "TiEs" "CoUn"
inline constexpr int kEntries = 64;
inline constexpr size_t kBlockSize = 1540;
inline constexpr uint16_t kAllParts = 0x1FF;
inline constexpr size_t kLegacyRecordSize = 98;
inline constexpr size_t kLegacySectionSize = kEntries * kLegacyRecordSize;
inline constexpr char kAllLocations[] = "All Locations";
inline constexpr char kAllSubdivisions[] = "All subdivisions";

bool valid_fips(uint32_t code);

// With an index outside 0..63 these cover every entry.
void clear(tCountyTable& table, int index = -1);
void validate(tCountyTable& table, int index = -1);

void load_from_site_file(tCountyTable& table, bool& changed, const qcall_config_file::tConfigFileContext& ctx);
qcall_config_file::WriteResult save_to_site_file(tCountyTable& table, bool& changed,
                                                 const qcall_config_file::tConfigFileContext& ctx,
                                                 const std::string& file_name, bool update);

// The 1540-byte county block; the used entries travel packed.
std::vector<uint8_t> to_device(tCountyTable& table);
bool from_device(tCountyTable& table, std::span<const uint8_t> reply);
// One county of older firmware (at least 96 bytes).
bool from_device_page(int index, std::span<const uint8_t> reply, tCountyTable& table);

// Name of county part 0..8 ("Northwest" .. "Southeast"); empty beyond.
std::string_view part_name(unsigned part);
std::string location_text(int count, std::span<const uint32_t> codes, const tCountyTable& table);
std::string county_part_text(uint32_t fips, const tCountyTable& table);

// Lookups in the FIPS tables (names compare case-insensitively).
int find_state(int number, std::string_view code);
eas_fips::tFipsCounty find_county(std::string_view name, uint32_t fips, int start_row);
int find_entry(const tCountyTable& table, std::string_view name, int start_row, uint32_t fips);

// Returns the entry's index, or -1 for an invalid entry or a full table.
int add_county(const tCountyEntry& entry, tCountyTable& table);
void remove_county(uint32_t fips, tCountyTable& table);

// The older database's "COUNTIES" (64 records of 98 bytes; an empty span
// stands for a missing section). `codes[k]` gets record k's code.
void load_legacy(tCountyTable& table, std::array<uint32_t, kEntries>& codes, std::span<const uint8_t> counties);

const RecordUnit& record_unit();

} // namespace county_config
