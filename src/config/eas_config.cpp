/*
 * Keeps the 64-entry event table consistent with the built-in defaults. It sets defaults,
 * validates, and converts the table to and from the device payload, the older per-event reply and
 * the older database's rows. The device, older-reply and legacy paths each end in validation,
 * which restores fixed fields from EventDefaults and applies the mode, display and text rules.
 * for_index lets the public calls act on one entry or on the whole table. record_unit ties the
 * table, its modified flag and the editor's work buffer in the working configuration to reset,
 * load and save.
 */
#include "config/eas_config.h"

#include "util/byte_order.h"
#include "config/record_family.h"
#include "config/record_text.h"
#include "config/working_config.h"

#include <cstring>

namespace eas_config {

namespace {

bool is_event(int index) { return index >= 0 && index < kEventCount; }
bool is_entry(int index) { return index >= 0 && index < kEntryCount; }

// The starting point of every default entry.
tEventEntry entry_template()
{
    // Base values for each event: entry_defaults then overrides the code, class, alert type and
    // priority from EventDefaults, so only mode and reserved_setting keep these numbers.
    tEventEntry e{};
    e.mode = 2;
    e.event_class = 25;
    e.reserved_setting = 15;
    e.alert_type = 1;
    e.priority = 14;
    return e;
}

void entry_defaults(tEventEntry& e, int index)
{
    if (!is_event(index)) {
        e = tEventEntry{};
        return;
    }
    const tEventDefault& d = EventDefaults[size_t(index)];
    e = entry_template();
    record_text::set(e.code, d.code);
    e.event_class = d.event_class;
    e.alert_type = d.alert_type;
    e.priority = d.priority;
    if (index <= 3) // EAN, EAT, RMT, RWT are enabled
        e.mode = 3;
    if (index <= 1)
        e.reserved_setting = 1;
}

// The mode byte of older sources: bit 1 is added when enabled together with bit 1 or 2.
uint8_t older_mode(uint8_t b) { return (b & 1) && (b & 6) ? uint8_t(b | 2) : b; }

void validate_entry(tEventEntry& e, int index)
{
    if (!is_event(index)) {
        e = tEventEntry{};
        return;
    }
    const tEventDefault& d = EventDefaults[size_t(index)];
    const std::string code = record_text::get(e.code);
    // A user-defined code survives only in entries 60 and 61, and only with the custom byte set
    // and exactly three characters; any other entry gets its built-in code back and custom 0.
    e.custom = (index >= kFirstCustom && code.size() == 3 && e.custom) ? 1 : 0;
    if (!e.custom)
        record_text::set(e.code, d.code);
    // Only bits 0 and 1 of mode are kept, and the later step sets bit 1 in any non-zero mode, so 1
    // becomes 3 and 2 stays 2.
    e.mode &= 3;
    e.event_class = d.event_class;
    if (index <= 1)
        e.reserved_setting = 1;
    // An out-of-range alert type or priority falls back to the event's default rather than being
    // clamped.
    if (e.alert_type > 3)
        e.alert_type = d.alert_type;
    // EAN, EAT and the local access events always go to all channels.
    if (e.display_mode > 1 || index <= 1 || index >= kFirstLocalAccess)
        e.display_mode = 0;
    e.option &= 0x0F;
    e.reserved10 = 0;
    if (e.priority > 15)
        e.priority = d.priority;
    record_text::set(e.reserved_text, "");
    if (e.mode)
        e.mode |= 2;
    e.reserved_setting = 1;
}

// One entry by its index, or the whole table. Entries 62 and 63 carry no
// event: the whole-table operations clear them, so whatever a device reply or
// a site file left there is never sent on.
template <class F>
void for_index(tEventTable& rec, int index, F&& f)
{
    // Indexes 0..63 pick one entry; kAll or any other value walks all 64.
    if (is_entry(index)) {
        f(rec.entries[index], index);
        return;
    }
    for (int i = 0; i < kEntryCount; ++i)
        f(rec.entries[i], i);
}

} // namespace

void set_defaults(tEventTable& rec, int index) { for_index(rec, index, entry_defaults); }

void validate(tEventTable& rec, int index) { for_index(rec, index, validate_entry); }

void set_all_defaults(tEventTable& rec)
{
    for (int i = 0; i < kEntryCount; ++i)
        entry_defaults(rec.entries[i], i);
}

// Built-in codes are searched first, so a user-defined code equal to a built-in one resolves to
// the built-in index.
int find_event_code(const tEventTable& rec, std::string_view code)
{
    if (code.size() != 3)
        return -1;
    for (int i = 0; i < kEventCount; ++i)
        if (EventDefaults[size_t(i)].code == code)
            return i;
    for (int i = kFirstCustom; i < kEventCount; ++i)
        if (record_text::peek(rec.entries[i].code) == code)
            return i;
    return -1;
}

std::string event_name(const tEventTable& rec, std::string_view code, int index)
{
    // The code is looked up only when the index is not an event; a valid index wins over the code.
    if (!is_event(index) && code.size() == 3)
        index = find_event_code(rec, code);
    if (!is_event(index))
        return {};
    if (index >= kFirstCustom && rec.entries[index].custom)
        return record_text::peek(rec.entries[index].code);
    return std::string(EventDefaults[size_t(index)].name);
}

std::vector<uint8_t> to_device(tEventTable& rec)
{
    // Validation runs on the caller's table in place before encoding, so the record itself
    // changes.
    validate(rec);
    std::vector<uint8_t> out(kPayloadSize, 0);
    for (int i = 0; i < kEntryCount; ++i) {
        const tEventEntry& e = rec.entries[i];
        const std::span<uint8_t> dst(out.data() + size_t(i) * sizeof e, sizeof e);
        // The raw record bytes go first, including the length-prefixed code, which the next two
        // steps overwrite.
        bytes::copy_in(dst, 0, bytes::of(e), 0, sizeof e);
        // The code travels as three characters and a 0 byte.
        record_text::field_to_device(dst.first(3), e.code);
        dst[3] = 0;
    }
    return out;
}

bool from_device(tEventTable& rec, std::span<const uint8_t> reply)
{
    if (reply.size() < kPayloadSize)
        return false;
    // Decoding into a fresh table means `rec` changes only once the whole reply has been copied
    // and validated.
    tEventTable fresh{};
    for (int i = 0; i < kEntryCount; ++i) {
        tEventEntry& e = fresh.entries[i];
        const auto src = reply.subspan(size_t(i) * sizeof e, sizeof e);
        bytes::copy_in(bytes::of(e), 0, src, 0, sizeof e);
        record_text::field_from_device(e.code, src.first(3));
    }
    validate(fresh);
    rec = fresh;
    return true;
}

bool event_from_device(int index, std::span<const uint8_t> reply, tEventTable& rec)
{
    if (!is_event(index) || reply.size() < kOlderReplySize)
        return false;
    const tEventDefault& d = EventDefaults[size_t(index)];
    // The reply must start with this event's own three characters; a reply for another event is
    // refused.
    if (std::string_view(reinterpret_cast<const char*>(reply.data()), 3) != d.code)
        return false;
    tEventEntry e;
    entry_defaults(e, index);
    // Mode comes from byte 46, reserved_setting from the big-endian word at 50, and priority from
    // byte 55, where values below 3 take the default; validate_entry then applies the usual rules.
    e.mode = older_mode(reply[46]);
    e.reserved_setting = uint8_t(bytes::get_be16(reply, 50));
    e.priority = reply[55] < 3 ? d.priority : reply[55];
    validate_entry(e, index);
    rec.entries[index] = e;
    return true;
}

bool convert_legacy_entries(std::span<const uint8_t> rows, tEventTable& rec)
{
    if (rows.size() < kLegacySectionSize)
        return false;
    for (int i = 0; i < kEventCount; ++i) {
        const auto row = rows.subspan(size_t(i) * kLegacyRowSize, kLegacyRowSize);
        const tEventDefault& d = EventDefaults[size_t(i)];
        tEventEntry& e = rec.entries[i];
        // Each 98-byte row gives the code from its first four bytes, mode and display flag from
        // byte 48 (bit 7 sets display_mode), reserved_setting from byte 52 and priority from byte
        // 57.
        record_text::set(e.code, record_text::peek(row.first(4)));
        e.mode = older_mode(row[48]);
        e.event_class = d.event_class;
        e.alert_type = d.alert_type;
        e.reserved_setting = row[52];
        e.display_mode = (row[48] & 0x80) ? 1 : 0;
        e.option = 0;
        e.priority = row[57];
    }
    rec.entries[62] = tEventEntry{};
    rec.entries[63] = tEventEntry{};
    // custom is not read from the rows; after load_legacy's defaults it is 0, so validation
    // restores every built-in code.
    validate(rec);
    return true;
}

void load_legacy(tEventTable& rec, std::span<const uint8_t> eventsdb)
{
    // Defaults come first, so a missing or short section, which convert_legacy_entries refuses,
    // still leaves a complete table.
    set_all_defaults(rec);
    convert_legacy_entries(eventsdb, rec);
}

void clear_work_buffer(tEventTable& work) { work = tEventTable{}; }

const RecordUnit& record_unit()
{
    static const RecordUnit unit{
        "events", &kSection,
        [] {
            auto& w = config::working_config();
            set_all_defaults(w.events.rec);
            clear_work_buffer(w.event_work);
        },
        [](const qcall_config_file::tConfigFileContext& ctx) {
            auto& w = config::working_config();
            // load_record receives set_all_defaults and a validate wrapper; the unary plus turns
            // the capture-free lambda into a plain function pointer.
            record_family::load_record(
                w.events.rec, w.events.modified, ctx, kSection, set_all_defaults,
                +[](tEventTable& r) { validate(r); });
            // Whatever the section held, the table now stands for this file.
            w.events.modified = false;
            clear_work_buffer(w.event_work);
        },
        [](const qcall_config_file::tConfigFileContext& ctx, const std::string& file, bool update) {
            auto& w = config::working_config().events;
            return record_family::save_record(w.rec, w.modified, ctx, file, update, kSection,
                                              +[](tEventTable& r) { validate(r); });
        },
        true};
    return unit;
}

} // namespace eas_config
