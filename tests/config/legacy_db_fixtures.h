#pragma once
// Whole older configuration databases of both generations, with content other
// than the defaults in every section the import reads.

#include "legacy_db_builder.h"

#include <map>
#include <string>

namespace legacydb {

// Sections shared by both generations, by name.
using Sections = std::map<std::string, Bytes>;

// Rows of the main-board sections; `minor` goes into the main record's format word.
Sections main_board_sections(uint16_t minor);

// 6.90 and later: the network board's lists in their current layouts.
Sections generation_690_sections();
// Earlier: the device table, recipient rows and the older "QLANMAIN".
Sections generation_635_sections();

// A database of the sections in name order.
Bytes database(const Sections& sections, uint16_t major, uint16_t minor, const std::string& header = kDeckHeader);
Bytes database_690();
Bytes database_635();

// Values the fixtures place, for the checks.
inline constexpr uint32_t kLicenceCounty = 6037; // the county record marked as the county of licence
inline constexpr uint32_t kFirstCounty = 1001;
inline constexpr uint32_t kOutOfRangeCounty = 123456; // an older code the current lists do not take
inline constexpr uint32_t kControlPort690 = 50000;
inline constexpr uint32_t kControlPort635 = 50001;
inline constexpr uint32_t kSntpPrimary690 = 0xFE02010A; // 10.1.2.254 as stored
inline constexpr uint32_t kSntpPrimary635 = 0xFE08090A; // 10.9.8.254 as stored
inline constexpr uint32_t kBoardAddress690 = 0x0302010A; // 10.1.2.3
inline constexpr uint32_t kBoardAddress635 = 0x0708090A; // 10.9.8.7

// Device k of the older device table: 10.9.8.(10 + k); devices 3 and 4 have no address.
constexpr uint32_t device_address(uint32_t k) { return 0x0008090A | (10 + k) << 24; }

} // namespace legacydb
