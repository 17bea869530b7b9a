#pragma once
// The older management program's site information database: a header and one
// 128-byte row per site, read (never written) when its sites are imported.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct tLegacySiteRow {
    uint16_t site_number; // 1..255; 0 in the first row, which stands for the base system
    uint8_t data[94];     // the site's own settings, read by the site import
    uint8_t name[32];     // length-prefixed, at most 31
};
#pragma pack(pop)
static_assert(sizeof(tLegacySiteRow) == 128);
static_assert(offsetof(tLegacySiteRow, name) == 96);

namespace qcall_config_file {

inline constexpr char kLegacyCallSitesHeader[] = "QuorCALL SITE INFORMATION DATABASE";
inline constexpr char kLegacyDeckSitesHeader[] = "QuorDECK SITE INFORMATION DATABASE";
inline constexpr char kLegacyPrimaryName[] = "PRIMARY QUORCALL";
inline constexpr size_t kLegacySiteRows = 127;

// The rows of the database, in file order: every full row, at most 127,
// stopping at the first later row without a site number 1..255 or a name.
// The first row always counts, as the base system. Returns the number of rows;
// 0 when the file is missing, short or no site database.
int read_legacy_site_database(const std::string& file_name, std::vector<tLegacySiteRow>& rows);

} // namespace qcall_config_file
