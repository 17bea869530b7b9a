/*
 * Maintains the list of DVS-168 server slots: defaults, per-entry checks, lookup by address and
 * port, storing, deleting with compaction, per-kind listings, site-file load and save, and
 * conversion of the older database section. Every emptied slot is overwritten with the single
 * static empty_entry. count and enabled are derived: validate counts the slots with a nonzero
 * address, while put_entry and delete_entry call recount, which also requires a port and a
 * location. record_unit ties the list to the working configuration's dvs168 member.
 */
#include "config/dvs168_config.h"

#include "config/list_rules.h"
#include "config/record_family.h"
#include "config/record_text.h"
#include "config/working_record_unit.h"

#include <algorithm>
#include <cstring>

namespace dvs168_config {

namespace {

// Address 0, the default port, the fixed value, and one location 0 followed by kNoLocation in the
// rest.
tDvs168Entry make_empty_entry()
{
    tDvs168Entry e{};
    e.port = kDefaultPort;
    e.fixed = kFixedValue;
    e.location_count = 1;
    std::fill(std::begin(e.locations), std::end(e.locations), list_rules::kNoLocation);
    e.locations[0] = 0;
    return e;
}

// Ports are compared on their low 16 bits only, so 0x10050 matches 0x50.
bool same_server(const tDvs168Entry& e, uint32_t address, uint32_t port)
{
    return e.address == address && (e.port & 0xFFFF) == (port & 0xFFFF);
}

// After a store or delete: a slot counts when it has an address, a port and a location.
void recount(tDvs168List& rec)
{
    rec.count = uint32_t(std::count_if(std::begin(rec.entries), std::end(rec.entries), [](const tDvs168Entry& e) {
        return e.address != 0 && e.port != 0 && e.location_count != 0;
    }));
    rec.enabled = rec.count >= 1 ? 1 : 0;
}

// Returns slot indices in ascending order, only for used entries of the kind, and at most
// kMaxPerKind of them.
template <class IsKind>
std::vector<int> list_kind(const tDvs168List& rec, IsKind is_kind)
{
    std::vector<int> slots;
    for (int i = 0; i < kSlots && int(slots.size()) < kMaxPerKind; ++i)
        if (is_used(rec.entries[i]) && is_kind(rec.entries[i]))
            slots.push_back(i);
    return slots;
}

// Reports 0 whenever count is 0, even if the list itself is not empty.
int count_kind(const tDvs168List& rec, const std::vector<int>& list) { return rec.count == 0 ? 0 : int(list.size()); }

} // namespace

const tDvs168Entry& empty_entry()
{
    // Built once, on first use.
    static const tDvs168Entry entry = make_empty_entry();
    return entry;
}

void set_defaults(tDvs168List& rec)
{
    rec.enabled = 0;
    rec.count = 0;
    std::fill(std::begin(rec.entries), std::end(rec.entries), empty_entry());
}

void validate_entry(tDvs168Entry& e)
{
    // An invalid address or port turns the whole entry into the empty entry.
    if (!list_rules::valid_address(e.address) || !list_rules::valid_port(e.port)) {
        e = empty_entry();
        return;
    }
    e.flags &= kFlagMask;
    // Middleware servers keep field12 in 1..9, with 1 as the fallback; for all other servers it
    // mirrors the address.
    if (e.flags & kFlagMiddleware) {
        if (e.field12 < 1 || e.field12 > 9)
            e.field12 = 1;
    } else {
        e.field12 = e.address;
    }
    e.fixed = kFixedValue;
    e.location_count =
        list_rules::pack_locations(list_rules::location_bytes<offsetof(tDvs168Entry, locations)>(e), list_rules::kNoLocation);
    for (auto field : {std::span<uint8_t>(e.ftp_user), std::span<uint8_t>(e.ftp_password), std::span<uint8_t>(e.name)})
        record_text::clamp(field);
    // The reserved texts survive only when kFlagKeepReserved is set; otherwise they are emptied.
    if (!(e.flags & kFlagKeepReserved)) {
        record_text::set(e.reserved_text1, "");
        record_text::set(e.reserved_text2, "");
    } else {
        record_text::clamp(e.reserved_text1);
        record_text::clamp(e.reserved_text2);
    }
}

void validate(tDvs168List& rec)
{
    // Entries emptied by validate_entry have address 0 and are not counted.
    rec.enabled = 0;
    rec.count = 0;
    for (auto& e : rec.entries) {
        validate_entry(e);
        if (e.address != 0)
            ++rec.count;
    }
    rec.enabled = rec.count > 0 ? 1 : 0;
}

void load_from_site_file(tDvs168List& rec, bool& changed, const qcall_config_file::tConfigFileContext& ctx)
{
    // A failed or missing section leaves the defaults, and the changed flag is cleared in every
    // case.
    record_family::load_record(rec, changed, ctx, kSection, set_defaults, validate);
    // Whatever the section held, the list now stands for this file.
    changed = false;
}

qcall_config_file::WriteResult save_to_site_file(tDvs168List& rec, bool& changed,
                                                 const qcall_config_file::tConfigFileContext& ctx,
                                                 const std::string& file_name, bool update)
{
    return record_family::save_record(rec, changed, ctx, file_name, update, kSection, validate);
}

bool is_used(const tDvs168Entry& e) { return list_rules::valid_address(e.address) && e.port != 0; }
// Any entry whose top flag byte is below 32 counts as an EAC server, including one with flags 0.
bool is_eac_server(const tDvs168Entry& e) { return (e.flags >> 24) < 32; }
bool is_middleware_server(const tDvs168Entry& e) { return (e.flags & kFlagMiddleware) != 0; }
bool is_dcm_splicer(const tDvs168Entry& e) { return (e.flags & kFlagDcmSplicer) != 0; }

// skip excludes one slot, so an entry can be checked against the others; -1 excludes none.
int find_by_address(const tDvs168List& rec, int skip, uint32_t address, uint32_t port)
{
    if (!list_rules::valid_address(address) || !list_rules::valid_port(port))
        return -1;
    for (int i = 0; i < kSlots; ++i)
        if (i != skip && same_server(rec.entries[i], address, port))
            return i;
    return -1;
}

int put_entry(tDvs168List& rec, const tDvs168Entry& entry, int index)
{
    if (!list_rules::valid_address(entry.address) || !list_rules::valid_port(entry.port))
        return -1;
    // An existing slot for the same server is passed to store_slot, and a slot with address 0
    // counts as free.
    const int same = find_by_address(rec, -1, entry.address, entry.port);
    const int slot = list_rules::store_slot<tDvs168Entry>(rec.entries, index, same,
                                                 [](const tDvs168Entry& e) { return e.address == 0; });
    if (slot < 0)
        return -1;
    // The entry is stored as given, without validate_entry.
    rec.entries[slot] = entry;
    recount(rec);
    return slot;
}

void compact(tDvs168List& rec)
{
    // Entries that are not used are set back to the empty entry.
    list_rules::compact(std::span<tDvs168Entry>(rec.entries), is_used,
                        [](tDvs168Entry& e) { e = empty_entry(); });
}

int delete_entry(tDvs168List& rec, uint32_t address, uint32_t port, int index)
{
    // The broadcast address clears the whole list and returns 0.
    if (address == list_rules::kBroadcast) {
        set_defaults(rec);
        return 0;
    }
    int result = -1;
    // An in-range index clears that slot whatever it holds, and the address is then ignored.
    if (index >= 0 && index < kSlots) {
        rec.entries[index] = empty_entry();
        result = index;
    } else {
        // Address 0 is rejected so that it cannot match the empty slots.
        if (address == 0)
            return -1;
        // Every matching slot is cleared, and the result is the last of them.
        for (int i = 0; i < kSlots; ++i) {
            if (same_server(rec.entries[i], address, port)) {
                rec.entries[i] = empty_entry();
                result = i;
            }
        }
    }
    // Compaction can move entries, so the returned index refers to the slot before compaction.
    compact(rec);
    recount(rec);
    return result;
}

std::vector<int> list_eac_servers(const tDvs168List& rec) { return list_kind(rec, is_eac_server); }
std::vector<int> list_middleware_servers(const tDvs168List& rec) { return list_kind(rec, is_middleware_server); }
std::vector<int> list_dcm_splicers(const tDvs168List& rec) { return list_kind(rec, is_dcm_splicer); }

int count_eac_servers(const tDvs168List& rec) { return count_kind(rec, list_eac_servers(rec)); }
int count_middleware_servers(const tDvs168List& rec) { return count_kind(rec, list_middleware_servers(rec)); }
int count_dcm_splicers(const tDvs168List& rec) { return count_kind(rec, list_dcm_splicers(rec)); }

void load_legacy(tDvs168List& rec, std::span<const uint8_t> section)
{
    set_defaults(rec);
    // A short section leaves only the defaults.
    if (section.size() < kLegacySectionSize)
        return;
    // The first kLegacySectionSize bytes are copied over the entries. The flags are then zeroed,
    // so validate makes field12 equal the address and clears the reserved texts.
    std::memcpy(&rec.entries, section.data(), kLegacySectionSize);
    for (auto& e : rec.entries)
        e.flags = 0;
    validate(rec);
}

const RecordUnit& record_unit()
{
    static const RecordUnit unit =
        working_record_unit<tDvs168List, &config::WorkingConfig::dvs168, set_defaults,
                            load_from_site_file, save_to_site_file>("DVS-168 servers", kSection);
    return unit;
}

} // namespace dvs168_config
