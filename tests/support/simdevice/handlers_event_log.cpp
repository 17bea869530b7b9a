// The event log: its size and first-index query, a record's text (current
// firmware) or line (6.95 and older, also over ASCII), and erase.

#include "support/simdevice/device_model.h"

#include <algorithm>
#include <cstdio>

namespace simdevice {

namespace {

using Access = CommandRow::Access;

// Firmware whose main_version is above this value answers with record text; this value and lower
// answer with record lines.
constexpr uint32_t kTextRoadAbove = 0x6005F;

bool text_road(const DeviceState& s) { return s.board.main_version > kTextRoadAbove; }

// Current firmware counts the next free index, older firmware its records.
uint32_t log_count(const DeviceState& s)
{
    // Three records give 4 on newer firmware and 3 on older firmware.
    const auto n = uint32_t(s.event_log.records.size());
    return text_road(s) ? n + 1 : n;
}

// The first index from `start` whose record is not older than `stamp` and
// whose type lies in [lowest, highest]; the count when there is none.
uint32_t first_index(const DeviceState& s, uint32_t start, uint32_t stamp, uint32_t lowest, uint32_t highest)
{
    const auto& records = s.event_log.records;
    // Indexes are 1-based, and a start of 0 is treated as 1.
    for (uint32_t i = std::max<uint32_t>(start, 1); i <= records.size(); ++i) {
        const LogRecord& r = records[i - 1];
        if (r.stamp >= stamp && r.type >= lowest && r.type <= highest)
            return i;
    }
    // When no record matches, the result is one past the last record on newer firmware and the
    // record count on older firmware.
    return log_count(s);
}

Reply log_query(DeviceState& s, const Request& r)
{
    Bytes b(8, 0);
    // The reply holds the count in bytes 0–1 and the first index in bytes 6–7; the other bytes are
    // zero.
    put_be(b, 0, 2, log_count(s));
    uint32_t first = 1;
    // Ten bytes carry the stamp (0–3), the start (4–5) and the type range (6–7, 8–9). Four bytes
    // carry only the stamp and search every type from index 1. A shorter payload leaves the first
    // index at 1.
    if (r.payload.size() >= 10)
        first = first_index(s, get_be(r.payload, 4, 2), get_be(r.payload, 0, 4), get_be(r.payload, 6, 2),
                            get_be(r.payload, 8, 2));
    else if (r.payload.size() >= 4)
        first = first_index(s, 1, get_be(r.payload, 0, 4), 0, 0xFFFF);
    put_be(b, 6, 2, first);
    return Reply::ok(b);
}

const LogRecord* record_at(const DeviceState& s, const Request& r)
{
    const uint32_t i = get_be(r.payload, 0, 2);
    // The index must run from 1 to the record count; a null result becomes -2 in both callers.
    if (r.payload.size() < 2 || i < 1 || i > s.event_log.records.size())
        return nullptr;
    return &s.event_log.records[i - 1];
}

Reply log_text(DeviceState& s, const Request& r)
{
    const LogRecord* rec = record_at(s, r);
    if (!rec)
        return Reply::error(-2);
    Bytes b(8, 0);
    // The length counts the 8-byte head plus the text, so 12 bytes of text give 20.
    put_be(b, 0, 2, uint32_t(rec->text.size() + 8));
    put_be(b, 2, 2, rec->type);
    put_be(b, 4, 4, rec->stamp);
    b.insert(b.end(), rec->text.begin(), rec->text.end());
    return Reply::ok(b);
}

Reply log_record(DeviceState& s, const Request& r)
{
    const LogRecord* rec = record_at(s, r);
    if (!rec)
        return Reply::error(-2);
    // A stored line is used as it is; otherwise a line is built from the type and text, with the
    // zone left at its default.
    const std::string line = rec->line.empty() ? record_road_line(rec->type, rec->text) : rec->line;
    return Reply::ok(Bytes(line.begin(), line.end()));
}

Reply erase_log(DeviceState& s, const Request&)
{
    // Emptying the records makes log_count 1 on newer firmware and 0 on older; event_log.erased
    // counts each erase.
    s.event_log.records.clear();
    ++s.event_log.erased;
    return Reply::ok();
}

} // namespace

std::string record_road_line(uint16_t type, const std::string& body, const std::string& zone)
{
    char head[16];
    // The type's low byte in two hex digits plus "0000", so type 0x1A3 gives "A30000".
    std::snprintf(head, sizeof head, "%02X0000", unsigned(type & 0xFF));
    // The zone is cut or space-padded to exactly 4 characters, so "EST" becomes "EST ".
    const std::string z = zone.size() >= 4 ? zone.substr(0, 4) : zone + std::string(4 - zone.size(), ' ');
    return "01/02/20 03:04:05" + z + head + body;
}

// Gives the 0x50008 row in the older-firmware handlers the text reply for current firmware.
Reply read_log_text(DeviceState& s, const Request& r) { return log_text(s, r); }

void add_event_log_rows(DeviceModel& m)
{
    const Mode app = Mode::application;
    m.add(CommandRow{0x50006, Access::open, app, log_query});
    m.add(CommandRow{0x50007, Access::open, app, log_record});
    m.add(CommandRow{0x40015, Access::session, app, erase_log});
}

} // namespace simdevice
