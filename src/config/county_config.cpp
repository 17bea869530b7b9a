/*
 * Maintains the 64-entry county table. Validation wipes any entry whose FIPS code is outside
 * 1000..99999 and rederives the state from the code, and add_county treats wiped entries as free
 * slots. Loading from the site file accepts only the expected section version and otherwise clears
 * the table. The older database's 98-byte records are unpacked field by field, and the licence
 * county is moved to entry 0.
 */
#include "config/county_config.h"

#include "util/byte_order.h"
#include "config/record_family.h"
#include "config/working_record_unit.h"

#include <utility>

namespace county_config {

namespace {

bool in_table(int index) { return index >= 0 && index < kEntries; }

void validate_entry(tCountyEntry& e)
{
    if (!valid_fips(e.fips)) {
        e = tCountyEntry{};
        return;
    }
    // The state is derived, never trusted: code 36061 gives state 36. The parts are masked to the
    // nine defined bits, so 0xFFFF becomes 511.
    e.state = uint16_t(e.fips / 1000);
    e.parts &= kAllParts;
    e.reserved12 = 0;
    e.flag16 = 0;
    e.flag17 = 0;
}

} // namespace

bool valid_fips(uint32_t code) { return code >= 1000 && code <= 99999; }

void clear(tCountyTable& table, int index)
{
    if (in_table(index))
        table.entries[index] = tCountyEntry{};
    else
        table = tCountyTable{};
}

void validate(tCountyTable& table, int index)
{
    if (in_table(index)) {
        validate_entry(table.entries[index]);
        return;
    }
    for (tCountyEntry& e : table.entries)
        validate_entry(e);
}

void load_from_site_file(tCountyTable& table, bool& changed, const qcall_config_file::tConfigFileContext& ctx)
{
    // A short section fills the first entries; the rest stay clear.
    tCountyTable fresh{};
    const uint32_t version = record_family::read_record(ctx, kSection, bytes::of(fresh));
    // Any nonzero version clears the changed flag, even one that is then rejected below.
    if (version != 0)
        changed = false;
    if (version == kSection.version) {
        table = fresh;
        validate(table);
    } else {
        qcall_config_file::mark_unread(ctx, version);
        clear(table);
    }
}

qcall_config_file::WriteResult save_to_site_file(tCountyTable& table, bool& changed,
                                                 const qcall_config_file::tConfigFileContext& ctx,
                                                 const std::string& file_name, bool update)
{
    // validate has a defaulted index, which a function pointer cannot carry, so a one-argument
    // lambda converted with + stands in for it.
    return record_family::save_record(table, changed, ctx, file_name, update, kSection,
                                      +[](tCountyTable& t) { validate(t); });
}

int add_county(const tCountyEntry& entry, tCountyTable& table)
{
    if (!valid_fips(entry.fips))
        return -1;
    int at = -1;
    // A code already in the table is updated in place. Only when it is absent does the second pass
    // take the first slot with an invalid code; with entries 0 and 1 used, a new code lands at 2.
    for (int i = 0; i < kEntries && at < 0; ++i)
        if (table.entries[i].fips == entry.fips)
            at = i;
    for (int i = 0; i < kEntries && at < 0; ++i)
        if (!valid_fips(table.entries[i].fips))
            at = i;
    if (at < 0)
        return -1;
    table.entries[at] = entry;
    validate_entry(table.entries[at]);
    return at;
}

void remove_county(uint32_t fips, tCountyTable& table)
{
    // Only the first entry with that code is cleared.
    for (tCountyEntry& e : table.entries) {
        if (e.fips == fips) {
            e = tCountyEntry{};
            return;
        }
    }
}

void load_legacy(tCountyTable& table, std::array<uint32_t, kEntries>& codes, std::span<const uint8_t> counties)
{
    clear(table);
    codes.fill(0);
    if (counties.size() < kLegacySectionSize)
        return;
    int licence = -1;
    for (int k = 0; k < kEntries; ++k) {
        const auto r = counties.subspan(size_t(k) * kLegacyRecordSize, kLegacyRecordSize);
        tCountyEntry& e = table.entries[k];
        // Record fields sit at byte offsets 0 (code), 8 (parts) and 56/58 (low and high halves of
        // value); a low half of 5 and a high half of 2 give 2 * 65536 + 5 = 131077.
        e.fips = bytes::get_le32(r, 0);
        e.parts = bytes::get_le16(r, 8);
        e.value = bytes::get_le16(r, 56) + 65536u * bytes::get_le16(r, 58);
        // Codes are recorded in their original record order, before the licence swap and before
        // validation wipes anything.
        codes[size_t(k)] = e.fips;
        // The first record with a nonzero word at byte 96 is the licence county. If that record is
        // already 0, or none is marked, nothing moves.
        if (licence < 0 && bytes::get_le16(r, 96) != 0)
            licence = k;
    }
    if (licence >= 1)
        std::swap(table.entries[0], table.entries[licence]);
    validate(table);
}

namespace {
// A one-argument wrapper, because the defaulted index of clear cannot pass through the callback
// that working_record_unit takes.
void clear_table(tCountyTable& table) { clear(table); }
} // namespace

const RecordUnit& record_unit()
{
    static const RecordUnit unit =
        working_record_unit<tCountyTable, &config::WorkingConfig::counties, clear_table,
                            load_from_site_file, save_to_site_file>("counties", kSection);
    return unit;
}

} // namespace county_config
