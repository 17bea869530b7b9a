/*
 * Holds the system settings record: a template of defaults, validation that forces each field into
 * its allowed range or back to the template, upgrades for older stored versions, and conversion to
 * and from the device's 176-byte block. The device block mirrors the record byte for byte, except
 * five 16-bit fields that become big-endian and five texts that change from length-prefixed record
 * fields to 0-ended device fields at the same offsets. Older replies and older database sections
 * are read field by field into a defaulted record. Records read in full are validated before they
 * replace the caller's record or the working copy.
 */
#include "config/system_config.h"

#include "util/byte_order.h"
#include "config/record_family.h"
#include "config/record_text.h"
#include "config/working_config.h"

#include <algorithm>
#include <string>

namespace system_config {

namespace {

constexpr uint32_t kSizeSystemRc = 57;
constexpr uint32_t kSizeEasCnfg = 33;

const tSystemConfig& template_record()
{
    // Built once, on first use. Fields not set here stay 0, so rwt_mode, clock_correction and the
    // reserved fields default to 0.
    static const tSystemConfig t = [] {
        tSystemConfig r{};
        r.time_zone = 1;
        r.fixed15 = 120;
        r.fixed16 = 8;
        r.rwt_first_day = 1;
        r.rwt_last_day = 7;
        r.rwt_first_hour = 0;
        r.rwt_last_hour = 23;
        r.language = 1;
        r.ean_united_states = 1;
        r.ean_audio_channel = 6;
        r.fixed32 = 1;
        r.fixed34 = 3;
        r.fixed35 = 1;
        r.national_code = 1;
        r.ean_all_equipment = 1;
        record_text::set(r.tune_to, "0");
        record_text::set(r.originator, "EAS");
        record_text::set(r.station_id, "QuorCALL");
        return r;
    }();
    return t;
}

// Values in, values out: the record is packed, so no reference to a field.
template <class T>
T clamp_to(T value, T low, T high, T fallback)
{
    // An out-of-range value is replaced by the fallback, not pulled to the nearer bound:
    // clamp_to<int16_t>(1000, -900, 900, 0) gives 0, not 900.
    return value < low || value > high ? fallback : value;
}

// Call letters: eight characters, no quote or punctuation from '"' to '.'.
void validate_station_id(tSystemConfig& r)
{
    // The text is cut at its first non-printable character, padded or cut to exactly 8, and then
    // characters 34..46 become spaces. Example: "AB.C" becomes "AB C" followed by four spaces.
    std::string id = record_text::get(r.station_id);
    const auto bad = std::find_if(id.begin(), id.end(), [](char c) { return uint8_t(c) < 32 || uint8_t(c) > 126; });
    id.erase(bad, id.end());
    id.resize(8, ' ');
    for (char& c : id) {
        const uint8_t u = uint8_t(c);
        if (u < 32 || u > 126 || (u >= 34 && u <= 46))
            c = ' ';
    }
    record_text::set(r.station_id, id);
    record_text::set(r.text81, "");
}

void validate_rwt_window(tSystemConfig& r)
{
    const tSystemConfig& d = template_record();
    // With the test disabled, the window is reset to the template's days 1..7 and hours 0..23,
    // whatever was stored.
    if (r.rwt_mode == 0) {
        r.rwt_first_day = d.rwt_first_day;
        r.rwt_last_day = d.rwt_last_day;
        r.rwt_first_hour = d.rwt_first_hour;
        r.rwt_last_hour = d.rwt_last_hour;
        return;
    }
    // Each bound outside its range falls back to the template. Then the first bound moves down so
    // the window spans at least two days and three hours: days 5..6 become 4..6, and hours 20..21
    // become 18..21. Lower limits of 3 keep last-2 and last-3 at or above 1 and 0.
    r.rwt_first_day = clamp_to<uint8_t>(r.rwt_first_day, 1, 5, d.rwt_first_day);
    r.rwt_last_day = clamp_to<uint8_t>(r.rwt_last_day, 3, 7, d.rwt_last_day);
    r.rwt_first_hour = clamp_to<uint8_t>(r.rwt_first_hour, 0, 20, d.rwt_first_hour);
    r.rwt_last_hour = clamp_to<uint8_t>(r.rwt_last_hour, 3, 23, d.rwt_last_hour);
    if (r.rwt_last_day < r.rwt_first_day + 2)
        r.rwt_first_day = uint8_t(r.rwt_last_day - 2);
    if (r.rwt_last_hour < r.rwt_first_hour + 3)
        r.rwt_first_hour = uint8_t(r.rwt_last_hour - 3);
}

// The texts and their places in the device block: characters from the field's
// offset, a 0 byte at the end of the field.
struct DeviceText {
    size_t record_offset; // of the length byte
    size_t capacity;      // characters the record holds
    size_t device_width;  // characters the device field holds (its last byte stays 0)
};
// In the device block, a text's characters start where the record's length byte sits. A text of
// capacity n fills n bytes, and the byte after them, the record field's last byte, is set to 0.
constexpr DeviceText kTexts[] = {
    {offsetof(tSystemConfig, tune_to), 8, 8},
    {offsetof(tSystemConfig, originator), 3, 3},
    {offsetof(tSystemConfig, station_id), 8, 8},
    {offsetof(tSystemConfig, text81), 62, 62},
    {offsetof(tSystemConfig, text144), 31, 31},
};
// Offsets of reserved0, time_zone, clock_correction, log_flags and fixed32, which the device holds
// big-endian and the record little-endian.
constexpr size_t kSwapped16[] = {0, 6, 8, 12, 32};

} // namespace

void set_defaults(tSystemConfig& rec)
{
    rec = template_record();
    // A fresh record gets short_rwt_text 1, while the template itself leaves it 0.
    rec.short_rwt_text = 1;
}

void validate(tSystemConfig& r)
{
    const tSystemConfig& d = template_record();
    r.reserved0 = 0;
    r.reserved2 = d.reserved2;
    if (r.time_zone >= kTimeZoneCount)
        r.time_zone = d.time_zone;
    r.clock_correction = clamp_to<int16_t>(r.clock_correction, -900, 900, d.clock_correction);
    r.log_flags &= 3;
    // 0 and 60..120 are kept; anything else, including 2..59, becomes 1.
    if (r.printer_mode != 0 && (r.printer_mode < 60 || r.printer_mode > 120))
        r.printer_mode = 1;
    r.fixed15 = d.fixed15;
    r.fixed16 = d.fixed16;
    if (r.rwt_all_counties != 1)
        r.rwt_all_counties = 0;
    if (r.rwt_mode > 2)
        r.rwt_mode = d.rwt_mode;
    validate_rwt_window(r);
    r.reserved27 = 0;
    r.language = clamp_to<uint8_t>(r.language, 1, 3, 1);
    r.ean_audio_channel = clamp_to<uint8_t>(r.ean_audio_channel, 1, 6, d.ean_audio_channel);
    r.fixed32 = d.fixed32;
    r.fixed34 = d.fixed34;
    r.fixed35 = d.fixed35;
    // An empty tune-to text gets the template's "0", and an originator other than the three codes
    // becomes "EAS".
    if (record_text::get(r.tune_to).empty())
        record_text::set(r.tune_to, record_text::peek(d.tune_to));
    const std::string originator = record_text::get(r.originator);
    if (originator != "CIV" && originator != "EAS" && originator != "WXR")
        record_text::set(r.originator, record_text::peek(d.originator));
    record_text::clamp(r.text144);
    validate_station_id(r);
}

// Each block applies to every version below its bound, so a version-1 record gets both blocks, a
// version-2 record only the second, and versions 3 and 4 neither.
void upgrade_stored(tSystemConfig& r, uint32_t stored_version)
{
    const tSystemConfig& d = template_record();
    if (stored_version < 2) {
        r.reserved27 = 0;
        r.cap_alerts = 0;
        r.ean_audio_channel = d.ean_audio_channel;
    }
    if (stored_version < 3) {
        r.short_rwt_text = 1;
        r.rwt_all_counties = d.rwt_all_counties;
        r.ean_united_states = d.ean_united_states;
        r.national_code = d.national_code;
        r.ean_filter_ignores = d.ean_filter_ignores;
        r.ean_all_equipment = d.ean_all_equipment;
    }
}

// The caller's record is validated in place and copied byte for byte; the swapped fields and the
// texts are then rewritten over that copy. Example: time_zone 5, stored as 05 00, goes out as 00
// 05.
std::vector<uint8_t> to_device(tSystemConfig& rec)
{
    validate(rec);
    std::vector<uint8_t> out(kPayloadSize, 0);
    const auto raw = bytes::of(rec);
    std::copy(raw.begin(), raw.end(), out.begin());
    for (size_t off : kSwapped16)
        bytes::put_be16(out, off, bytes::get_le16(raw, off));
    for (const DeviceText& t : kTexts) {
        std::span<uint8_t> field(out.data() + t.record_offset, t.capacity + 1);
        record_text::field_to_device(field.first(t.device_width), raw.subspan(t.record_offset, t.capacity + 1));
        field[t.device_width] = 0;
    }
    return out;
}

bool from_device(tSystemConfig& rec, std::span<const uint8_t> reply)
{
    // Bytes beyond the first 176 are ignored. The texts are rebuilt from the device layout over
    // the copied bytes, and the caller's record changes only after validation.
    if (reply.size() < kPayloadSize)
        return false;
    tSystemConfig fresh{};
    const auto raw = bytes::of(fresh);
    std::copy(reply.begin(), reply.begin() + kPayloadSize, raw.begin());
    for (size_t off : kSwapped16)
        bytes::put_le16(raw, off, bytes::get_be16(reply, off));
    for (const DeviceText& t : kTexts)
        record_text::field_from_device(raw.subspan(t.record_offset, t.capacity + 1),
                                       reply.subspan(t.record_offset, t.device_width));
    validate(fresh);
    rec = fresh;
    return true;
}

bool from_device_legacy(tSystemConfig& rec, std::span<const uint8_t> first, std::span<const uint8_t> second)
{
    // Time zone and clock correction are read only when the first reply reaches 19 bytes;
    // otherwise their defaults stay. The tune-to text is the big-endian word at offset 5 written
    // in decimal, e.g. 0x0102 gives "258".
    if (first.size() < 16 || second.size() < 32)
        return false;
    tSystemConfig r;
    set_defaults(r);
    record_text::set(r.tune_to, std::to_string(bytes::get_be16(first, 5)));
    if (first.size() >= 19) {
        r.time_zone = first[16];
        r.clock_correction = int16_t(bytes::get_be16(first, 17));
    }
    r.reserved0 = second[0];
    r.playback_delay = second[6];
    r.older_firmware_value = second[7];
    record_text::field_from_device(r.originator, second.subspan(8, 3));
    record_text::field_from_device(r.station_id, second.subspan(12, 8));
    r.rwt_mode = second[27];
    r.rwt_first_day = second[28];
    r.rwt_first_hour = second[29];
    r.rwt_last_day = second[30];
    r.rwt_last_hour = second[31];
    validate(r);
    rec = r;
    return true;
}

std::vector<uint8_t> clock_to_device(uint32_t device_seconds, uint16_t time_zone, uint16_t value)
{
    // Eight bytes: seconds big-endian at 0, time zone at 4, and value at 6.
    std::vector<uint8_t> out(8, 0);
    bytes::put_be32(out, 0, device_seconds);
    bytes::put_be16(out, 4, time_zone);
    bytes::put_be16(out, 6, value);
    return out;
}

void load_legacy(tSystemConfig& rec, uint8_t& out_flag, std::span<const uint8_t> sys,
                    std::span<const uint8_t> eas)
{
    // The record is defaulted, and out_flag cleared, even when a section is short. The older
    // sections are little-endian, and their window runs first day 29, first hour 30, last day 31,
    // last hour 32.
    set_defaults(rec);
    out_flag = 0;
    if (sys.size() < kSizeSystemRc || eas.size() < kSizeEasCnfg)
        return;
    rec.reserved0 = eas[0];
    rec.time_zone = bytes::get_le16(sys, 24);
    rec.clock_correction = int16_t(bytes::get_le16(sys, 26));
    record_text::set(rec.tune_to, std::to_string(bytes::get_le16(sys, 10)));
    // Either of the two low bits of byte 8 sets the flag, e.g. 0x02 gives 1 and 0x04 gives 0.
    out_flag = (sys[8] & 3) ? 1 : 0;
    rec.rwt_mode = eas[28];
    rec.rwt_first_day = eas[29];
    rec.rwt_last_day = eas[31];
    rec.rwt_first_hour = eas[30];
    rec.rwt_last_hour = eas[32];
    rec.older_firmware_value = eas[7];
    rec.playback_delay = eas[6];
    // The older originator field runs from 8 up to the station identifier at 13.
    record_text::set(rec.originator, record_text::peek(eas.subspan(8, 5)).substr(0, 3));
    record_text::set(rec.station_id, record_text::peek(eas.subspan(13, 9)));
    validate(rec);
}

namespace {

// Stored versions 1 to 4 are upgraded, validated and put into the working record, which is then
// marked unmodified. Any other version marks the section unread and loads defaults, leaving the
// modified flag as it was.
void load_working(const qcall_config_file::tConfigFileContext& ctx)
{
    auto& w = config::working_config().system;
    tSystemConfig fresh{};
    const uint32_t version = record_family::read_record(ctx, kSection, bytes::of(fresh));
    if (version >= 1 && version <= 4) {
        upgrade_stored(fresh, version);
        w.rec = fresh;
        w.modified = false;
        validate(w.rec);
    } else {
        qcall_config_file::mark_unread(ctx, version);
        set_defaults(w.rec);
    }
}

} // namespace

// Load uses load_working, which accepts and upgrades stored versions 1..4. Save validates and
// writes the working record.
const RecordUnit& record_unit()
{
    static const RecordUnit unit{
        "system", &kSection, [] { set_defaults(config::working_config().system.rec); }, load_working,
        [](const qcall_config_file::tConfigFileContext& ctx, const std::string& file, bool update) {
            auto& w = config::working_config().system;
            return record_family::save_record(w.rec, w.modified, ctx, file, update, kSection, validate);
        },
        true};
    return unit;
}

} // namespace system_config
