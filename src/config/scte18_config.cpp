/*
 * Keeps the SCTE-18 recipient list: its defaults, the validation of each entry, loading from the
 * site file (including the version-1 layout), saving through record_family, and the list edits
 * (store, apply to a group, delete, compact). An entry counts as used when its address is valid
 * and its port is nonzero, and validate_entry resets any other entry to its defaults. Every edit
 * ends in recount, so count and enabled follow the used entries. record_unit binds the load and
 * save to the working configuration's scte18 record.
 */
#include "config/scte18_config.h"

#include "util/byte_order.h"
#include "config/list_rules.h"
#include "config/record_family.h"
#include "config/record_text.h"
#include "config/working_record_unit.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace scte18_config {

namespace {

constexpr uint16_t kDefaultPort = 5050;
constexpr uint16_t kDefaultPid = 8188;
constexpr uint16_t kDefaultPacketSize = 1500;

// The version-1 layout: 8-byte head, then 64 entries of 964 bytes whose first
// 450 bytes are today's and whose name sits at 932.
constexpr size_t kV1EntrySize = 964;
// Each version-1 entry contributes the bytes of today's entry that come before descriptor_count;
// they are copied byte for byte.
constexpr size_t kV1KeptBytes = offsetof(tScte18Entry, descriptor_count);
constexpr size_t kV1NameOffset = 932;
constexpr uint32_t kV1MaxEntries = 62;

bool is_exception(const tScte18Exception& x) { return x.kind == kExceptionInBand || x.kind == kExceptionOutOfBand; }

void recount(tScte18List& rec)
{
    // count is the number of used entries anywhere in the array, not the length of a prefix. For
    // example, 3 used entries give count 3 and enabled 1.
    rec.count = uint32_t(std::count_if(std::begin(rec.entries), std::end(rec.entries), is_used));
    rec.enabled = rec.count >= 1 ? 1 : 0;
}

} // namespace

void set_entry_defaults(tScte18Entry& e)
{
    e = tScte18Entry{};
    e.port = kDefaultPort;
    e.pid = kDefaultPid;
    e.packet_size = kDefaultPacketSize;
    e.transport = 0;
    e.initial_repeats = 1;
    e.location_count = 1;
}

void set_defaults(tScte18List& rec)
{
    rec.enabled = 0;
    rec.count = 0;
    for (auto& e : rec.entries)
        set_entry_defaults(e);
}

void validate_entry(tScte18Entry& e)
{
    // An entry with no valid address or with port 0 is reset whole, so unused places match what
    // set_defaults produces.
    if (!list_rules::valid_address(e.address) || e.port == 0) {
        set_entry_defaults(e);
        return;
    }
    if (e.group > 31)
        e.group = 0;
    e.flags &= kFlagMask;
    std::fill(std::begin(e.reserved), std::end(e.reserved), uint8_t(0));
    if (e.pid < 1 || e.pid > 8191)
        e.pid = kDefaultPid;
    if (e.packet_size < 260 || e.packet_size > 1500)
        e.packet_size = kDefaultPacketSize;
    if (e.transport > 2)
        e.transport = 0;
    if (e.repeat_rate > 60)
        e.repeat_rate = 0;
    // Transport 1 clears both discontinuity and send_twice, while transport 2 clears only
    // discontinuity.
    if (e.transport == 1)
        e.discontinuity = e.send_twice = 0;
    if (e.transport == 2)
        e.discontinuity = 0;
    // This keeps the value within 0..7, so 10 becomes 2.
    e.initial_repeats %= 8;
    // Zero marks an empty place here, as in a fresh entry.
    e.location_count = uint8_t(list_rules::pack_locations(list_rules::location_bytes<offsetof(tScte18Entry, locations)>(e), 0));
    // This counts the exceptions of a known kind wherever they sit in the array.
    e.exception_count = uint16_t(std::count_if(std::begin(e.exceptions), std::end(e.exceptions), is_exception));
    e.descriptor_count = uint16_t(validate_descriptors(e.descriptors));
    flag_vendor_descriptor(e);
    record_text::clamp(e.name);
}

void validate(tScte18List& rec)
{
    for (auto& e : rec.entries)
        validate_entry(e);
    recount(rec);
}

void convert_version1(tScte18List& rec, std::span<const uint8_t> stored)
{
    auto fresh = std::make_unique<tScte18List>();
    // A stored section shorter than kVersion1Size gives the defaults.
    if (stored.size() < kVersion1Size) {
        set_defaults(rec);
        return;
    }
    fresh->enabled = bytes::get_le32(stored, 0);
    // The count is capped at kV1MaxEntries. Entry i is read from offset 8 + i*964, so entry 2
    // starts at 1936.
    fresh->count = std::min(bytes::get_le32(stored, 4), kV1MaxEntries);
    for (uint32_t i = 0; i < fresh->count; ++i) {
        const auto old = stored.subspan(8 + i * kV1EntrySize, kV1EntrySize);
        tScte18Entry& e = fresh->entries[i];
        std::memcpy(&e, old.data(), kV1KeptBytes);
        std::memcpy(e.name, old.data() + kV1NameOffset, sizeof e.name);
    }
    // rec is replaced only once the conversion is complete.
    rec = *fresh;
}

void load_from_site_file(tScte18List& rec, bool& changed, const qcall_config_file::tConfigFileContext& ctx)
{
    // The buffer has the size of the current record and is zero-filled, so a shorter stored
    // section is read over zeros.
    std::vector<uint8_t> stored(sizeof(tScte18List), 0);
    const uint32_t version = record_family::read_record(ctx, kSection, stored);
    if (version == kSection.version) {
        std::memcpy(&rec, stored.data(), sizeof rec);
        changed = false;
        validate(rec);
    } else if (version == 1) {
        convert_version1(rec, stored);
        changed = true; // the next save writes the current layout
        validate(rec);
    } else {
        // Any other version, including 0 for an absent, short or unreadable section, is reported
        // to mark_unread and gives the defaults.
        qcall_config_file::mark_unread(ctx, version);
        set_defaults(rec);
    }
}

qcall_config_file::WriteResult save_to_site_file(tScte18List& rec, bool& changed,
                                                 const qcall_config_file::tConfigFileContext& ctx,
                                                 const std::string& file_name, bool update)
{
    return record_family::save_record(rec, changed, ctx, file_name, update, kSection, validate);
}

void load_legacy(tScte18List& rec, std::span<const uint8_t> section)
{
    set_defaults(rec);
    // A legacy section shorter than kLegacySectionSize leaves the defaults set above.
    if (section.size() < kLegacySectionSize)
        return;
    // Only the entries are copied. count and enabled come from the recount inside validate.
    std::memcpy(&rec.entries, section.data(), kLegacySectionSize);
    validate(rec);
}

bool is_used(const tScte18Entry& e) { return list_rules::valid_address(e.address) && e.port != 0; }

int find_duplicate_address(const tScte18List& rec, int skip, uint32_t address, uint16_t port)
{
    // An invalid address or port 0 never matches. Otherwise the first index other than skip that
    // has the same address and port is returned.
    if (!list_rules::valid_address(address) || port == 0)
        return -1;
    for (int i = 0; i < kEntries; ++i)
        if (i != skip && rec.entries[i].address == address && rec.entries[i].port == port)
            return i;
    return -1;
}

int store_entry(tScte18List& rec, const tScte18Entry& entry, int index)
{
    if (!is_used(entry))
        return -1;
    const int same = find_duplicate_address(rec, -1, entry.address, entry.port);
    // The index of an existing entry with the same address and port is passed on, and an address
    // of 0 marks a place as free.
    const int slot = list_rules::store_slot<tScte18Entry>(rec.entries, index, same,
                                                 [](const tScte18Entry& e) { return e.address == 0; });
    if (slot < 0)
        return -1;
    rec.entries[slot] = entry;
    recount(rec);
    return slot;
}

int apply_to_group(tScte18List& rec, const tScte18Entry& source_in, int group)
{
    // Group 0 (which validate gives out-of-range groups) and groups above 31 update nothing.
    if (group < 1 || group > 31)
        return 0;
    const tScte18Entry source = source_in; // it may be one of the entries updated
    int updated = 0;
    for (auto& e : rec.entries) {
        if (e.group != group)
            continue;
        e.flags = source.flags;
        e.pid = source.pid;
        e.packet_size = source.packet_size;
        e.transport = source.transport;
        e.repeat_rate = source.repeat_rate;
        e.details_source_id = source.details_source_id;
        e.details_major = source.details_major;
        e.details_minor = source.details_minor;
        e.audio_source_id = source.audio_source_id;
        // Bytes 24..29: the five switches and the initial repeats.
        e.discontinuity = source.discontinuity;
        e.send_twice = source.send_twice;
        e.exclude_start_time = source.exclude_start_time;
        e.exclude_crawl_text = source.exclude_crawl_text;
        e.audio_duration = source.audio_duration;
        e.initial_repeats = source.initial_repeats;
        e.exception_count = source.exception_count;
        std::copy(std::begin(source.exceptions), std::end(source.exceptions), std::begin(e.exceptions));
        e.descriptor_count = source.descriptor_count;
        std::copy(std::begin(source.descriptors), std::end(source.descriptors), std::begin(e.descriptors));
        // Each updated entry is validated again, so the copied counts are recomputed from the
        // copied arrays.
        validate_entry(e);
        ++updated;
    }
    return updated;
}

void compact(tScte18List& rec)
{
    list_rules::compact(std::span<tScte18Entry>(rec.entries), is_used, set_entry_defaults);
}

int delete_entry(tScte18List& rec, uint32_t address, uint16_t port, int index)
{
    // The broadcast address clears the whole list and returns 0.
    if (address == list_rules::kBroadcast) {
        set_defaults(rec);
        return 0;
    }
    int result = -1;
    // An index in range takes precedence over address and port, and that place is reset even if it
    // was unused.
    if (index >= 0 && index < kEntries) {
        set_entry_defaults(rec.entries[index]);
        result = index;
    } else {
        if (address == 0 || port == 0)
            return -1;
        // Every matching entry is reset, and the index of the last one found is returned.
        for (int i = 0; i < kEntries; ++i) {
            if (rec.entries[i].address == address && rec.entries[i].port == port) {
                set_entry_defaults(rec.entries[i]);
                result = i;
            }
        }
    }
    compact(rec);
    // Recounting after compact keeps count and enabled matching the entries.
    recount(rec);
    return result;
}

void pack_exceptions(tScte18Entry& e)
{
    // An exception of unknown kind counts as an empty place and is reset to a value-initialized
    // exception.
    list_rules::compact(std::span<tScte18Exception>(e.exceptions), is_exception,
                        [](tScte18Exception& x) { x = tScte18Exception{}; });
}

const RecordUnit& record_unit()
{
    // The unit is built once, on the first call, and binds the list functions to the scte18 member
    // under kSection.
    static const RecordUnit unit =
        working_record_unit<tScte18List, &config::WorkingConfig::scte18, set_defaults,
                            load_from_site_file, save_to_site_file>("SCTE-18 recipients", kSection);
    return unit;
}

} // namespace scte18_config
