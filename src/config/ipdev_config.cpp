/*
 * Keeps the list of up to 50 IP switch devices: entries are checked, looked up by address, placed,
 * removed and packed toward the front, and the list's enabled flag and count are derived again
 * after each change. An entry with an address of 0 or 0xFFFFFFFF, or with a port outside 1..65535,
 * counts as an empty place. The working copy is loaded from and saved to its configuration section
 * through the record unit, and every load is followed by a validation. Two builders make the byte
 * requests for testing one device, with numbers big-endian and the address copied as stored.
 */
#include "config/ipdev_config.h"

#include "util/byte_order.h"
#include "config/list_rules.h"
#include "config/record_family.h"
#include "config/record_text.h"
#include "config/working_config.h"

#include <algorithm>

namespace ipdev_config {

namespace {

bool is_index(int index) { return index >= 0 && index < kEntries; }
bool is_address(uint32_t address) { return address != 0 && address != 0xFFFFFFFF; }
bool is_port(uint32_t port) { return port >= 1 && port <= 65535; }

// Sets count to the number of entries the predicate accepts, and sets enabled to 1 only when that
// count is nonzero. Callers pass different predicates, so what the count means depends on the
// caller.
template <class Pred>
void recount(tIpDevList& list, Pred&& counted)
{
    list.count = uint32_t(std::count_if(std::begin(list.entries), std::end(list.entries), counted));
    list.enabled = list.count > 0 ? 1 : 0;
}

bool has_address(const tIpDevEntry& e) { return e.address != 0; }

} // namespace

void set_defaults(tIpDevList& list) { list = tIpDevList{}; }

void validate_entry(tIpDevEntry& e)
{
    // A bad address or port empties the whole entry, name and codes included, so it counts as free
    // afterwards.
    if (!is_address(e.address) || !is_port(e.port)) {
        e = tIpDevEntry{};
        return;
    }
    e.reserved = 0;
    record_text::clamp(e.name);
    // Zero marks an empty place, as in a fresh entry.
    e.code_count = list_rules::pack_locations(list_rules::location_bytes<offsetof(tIpDevEntry, codes)>(e), 0);
}

void validate(tIpDevList& list)
{
    for (tIpDevEntry& e : list.entries)
        validate_entry(e);
    recount(list, has_address);
}

// Returns the first index other than skip that holds the address; pass -1 as skip to search every
// place. Addresses 0 and 0xFFFFFFFF are refused at once, so free places are never found this way.
int find_by_ip(uint32_t address, const tIpDevList& list, int skip)
{
    if (!is_address(address))
        return -1;
    for (int i = 0; i < kEntries; ++i)
        if (i != skip && list.entries[i].address == address)
            return i;
    return -1;
}

int put_entry(tIpDevList& list, const tIpDevEntry& entry, int index)
{
    if (!is_address(entry.address) || !is_port(entry.port))
        return -1;
    // Without a valid index, an entry with the same address is overwritten, or else the first free
    // place (address 0) is taken; a full list gives -1. With a valid index, that place is
    // overwritten without any duplicate check.
    if (!is_index(index)) {
        index = find_by_ip(entry.address, list, -1);
        for (int i = 0; index < 0 && i < kEntries; ++i)
            if (list.entries[i].address == 0)
                index = i;
        if (index < 0)
            return -1;
    }
    list.entries[index] = entry;
    recount(list, has_address);
    return index;
}

// Order is kept: valid entries in places 0, 3 and 7 move to 0, 1 and 2, and the rest are zeroed.
// An entry whose address is 0xFFFFFFFF is dropped here as well.
void compact(tIpDevList& list)
{
    int next = 0;
    for (const tIpDevEntry& e : list.entries)
        if (is_address(e.address))
            list.entries[next++] = e;
    for (; next < kEntries; ++next)
        list.entries[next] = tIpDevEntry{};
}

int delete_entry(tIpDevList& list, uint32_t address, int index)
{
    int result = -1;
    // An address of 0xFFFFFFFF clears the whole list and returns 0, whatever index says.
    if (address == 0xFFFFFFFF) {
        set_defaults(list);
        return 0;
    }
    if (is_index(index)) {
        list.entries[index] = tIpDevEntry{};
        result = index;
    } else if (address != 0) {
        for (int i = 0; i < kEntries; ++i) {
            if (list.entries[i].address == address) {
                list.entries[i] = tIpDevEntry{};
                result = i;
            }
        }
    } else {
        return -1;
    }
    compact(list);
    // Unlike validate and put_entry, this count takes only entries that have at least one code.
    recount(list, [](const tIpDevEntry& e) { return e.address != 0 && e.code_count >= 1; });
    return result;
}

// Sixteen bytes: kind, address, port and value at offsets 0, 4, 8 and 12.
std::vector<uint8_t> build_test_request(uint32_t kind, uint32_t address, uint32_t port, uint32_t value)
{
    std::vector<uint8_t> out(16, 0);
    bytes::put_be32(out, 0, kind);
    bytes::copy_in(out, 4, bytes::of(address), 0, 4);
    bytes::put_be32(out, 8, port);
    bytes::put_be32(out, 12, value);
    return out;
}

// Eight bytes: the address at offset 0, then 255 or 0 at offset 4.
std::vector<uint8_t> build_test_request_ipgpo(bool outputs_on, uint32_t address)
{
    std::vector<uint8_t> out(8, 0);
    bytes::copy_in(out, 0, bytes::of(address), 0, 4);
    bytes::put_be32(out, 4, outputs_on ? 255 : 0);
    return out;
}

namespace {

void load_working(const qcall_config_file::tConfigFileContext& ctx)
{
    auto& w = config::working_config().ipdevs;
    tIpDevList fresh{};
    const uint32_t version = record_family::read_record(ctx, kSection, bytes::of(fresh));
    // Any nonzero version read clears the modified flag. A section in any other version, 0
    // included, is marked unread and replaced by the defaults.
    if (version != 0)
        w.modified = false;
    if (version == kSection.version) {
        w.rec = fresh;
    } else {
        qcall_config_file::mark_unread(ctx, version);
        set_defaults(w.rec);
    }
    // Validated once more after every load, whatever the section held.
    validate(w.rec);
}

} // namespace

const RecordUnit& record_unit()
{
    // Built once, on the first call. It names the section, resets the working list, loads through
    // load_working and saves with validate passed to the save.
    static const RecordUnit unit{
        "IP switch devices", &kSection, [] { set_defaults(config::working_config().ipdevs.rec); }, load_working,
        [](const qcall_config_file::tConfigFileContext& ctx, const std::string& file, bool update) {
            auto& w = config::working_config().ipdevs;
            return record_family::save_record(w.rec, w.modified, ctx, file, update, kSection, validate);
        },
        true};
    return unit;
}

} // namespace ipdev_config
