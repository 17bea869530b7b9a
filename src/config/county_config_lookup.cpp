// Lookups in the FIPS tables and the location texts.
#include "config/county_config.h"

#include <algorithm>
#include <cctype>

namespace county_config {

namespace {

constexpr size_t kStateSuffix = 4; // ", XX"
// Array index equals the bit number in an entry's parts mask.
constexpr std::string_view kPartNames[] = {"Northwest", "North", "Northeast", "West", "Central",
                                           "East", "Southwest", "South", "Southeast"};

// Case-insensitive equality. Lengths must match, and the uint8_t cast keeps toupper defined for
// bytes above 127.
bool same_text(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(uint8_t(x)) == std::toupper(uint8_t(y));
           });
}

void append(std::string& list, std::string_view item)
{
    if (!list.empty())
        list += ", ";
    list += item;
}

// Returns the first slot holding this FIPS, or -1 when none does.
int entry_of(const tCountyTable& table, uint32_t fips)
{
    for (int i = 0; i < kEntries; ++i)
        if (table.entries[i].fips == fips)
            return i;
    return -1;
}

// A start row counts when it lies past the first state's rows.
bool start_given(int row) { return row >= 2 && row < int(eas_fips::counties().size()); }

} // namespace

// Parts outside the nine names give an empty name.
std::string_view part_name(unsigned part) { return part < std::size(kPartNames) ? kPartNames[part] : ""; }

// A number in 1..99 selects by state number. Otherwise the code must be exactly two letters and is
// compared case-insensitively. The result is the state's first county row, and 0 (search from the
// top) when nothing matches.
int find_state(int number, std::string_view code)
{
    for (const eas_fips::tFipsState& s : eas_fips::states()) {
        const bool match = (number >= 1 && number <= 99) ? s.number == number
                                                          : code.size() == 2 && same_text(s.code, code);
        if (match)
            return s.first_row;
    }
    return 0;
}

// Returns an empty county row when nothing matches. With a valid FIPS, the search starts at the
// given start row, else at the first row of the state fips / 1000; for example, 48201 starts at
// state 48's rows.
eas_fips::tFipsCounty find_county(std::string_view name, uint32_t fips, int start_row)
{
    const auto rows = eas_fips::counties();
    size_t from = 0;
    const auto first_match = [&](auto&& match) {
        const auto it = std::find_if(rows.begin() + long(from), rows.end(), match);
        return it == rows.end() ? eas_fips::tFipsCounty{} : *it;
    };
    if (valid_fips(fips)) {
        from = size_t(start_given(start_row) ? start_row : find_state(int(fips / 1000), {}));
        return first_match([fips](const eas_fips::tFipsCounty& r) { return r.fips == fips; });
    }
    std::string_view state_code;
    // Splits a trailing ", XX" off the name, for example "Harris, TX" into "Harris" and "TX". The
    // name must be longer than those four characters.
    if (name.size() > kStateSuffix && name.substr(name.size() - kStateSuffix, 2) == ", " &&
        std::isalpha(uint8_t(name[name.size() - 2])) && std::isalpha(uint8_t(name.back()))) {
        state_code = name.substr(name.size() - 2);
        name = name.substr(0, name.size() - kStateSuffix);
    }
    if (start_given(start_row))
        from = size_t(start_row);
    else if (!state_code.empty())
        from = size_t(find_state(0, state_code));
    // When a state code was given it must also match, so a search that runs past that state's rows
    // cannot return a namesake from another state.
    return first_match([&](const eas_fips::tFipsCounty& r) {
        return same_text(r.name, name) && (state_code.empty() || same_text(r.code, state_code));
    });
}

int find_entry(const tCountyTable& table, std::string_view name, int start_row, uint32_t fips)
{
    // Without a valid FIPS, the name is resolved through the county rows first.
    if (!valid_fips(fips))
        fips = find_county(name, 0, start_row).fips;
    // A name that is not found must not match a free entry.
    if (!valid_fips(fips))
        return -1;
    return entry_of(table, fips);
}

// Uses at most count codes, with a negative count treated as 0. Invalid codes are skipped. A code
// in the table is shown by its county name. A code missing from the table or the county rows is
// shown as its number. No text at all yields kAllLocations.
std::string location_text(int count, std::span<const uint32_t> codes, const tCountyTable& table)
{
    std::string text;
    const size_t n = std::min(codes.size(), size_t(std::max(count, 0)));
    for (size_t i = 0; i < n; ++i) {
        const uint32_t code = codes[i];
        if (!valid_fips(code))
            continue;
        const eas_fips::tFipsCounty row =
            entry_of(table, code) >= 0 ? find_county({}, code, 0) : eas_fips::tFipsCounty{};
        append(text, row.fips ? std::string(row.name) : std::to_string(code));
    }
    return text.empty() ? kAllLocations : text;
}

// Empty for a FIPS not in the table. Otherwise it lists the names of the set part bits in bit
// order; for example, bits 0 and 4 give "Northwest, Central". Bits above 8 are ignored.
std::string county_part_text(uint32_t fips, const tCountyTable& table)
{
    const int i = entry_of(table, fips);
    if (i < 0 || !valid_fips(fips))
        return {};
    const uint16_t parts = table.entries[i].parts;
    if (parts == kAllParts)
        return kAllSubdivisions;
    std::string text;
    for (unsigned bit = 0; bit < std::size(kPartNames); ++bit)
        if (parts & (1u << bit))
            append(text, part_name(bit));
    return text;
}

} // namespace county_config
