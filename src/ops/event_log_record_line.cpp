// The record road: a log record as a line of hexadecimal fields and text,
// decoded by record type into the log formatters.

#include "config/record_text.h"
#include "ops/event_log_text.h"
#include "util/quor_utils_text.h"

#include <algorithm>
#include <array>
#include <functional>

namespace event_log {

namespace {

using endec_log::LogSink;

// The head takes the first 27 characters: the stamp at 1 to 17, the zone at 18 to 20 or 21, the
// record type at 22 and 23 and a four-digit value at 24 to 27. The body starts at character 28.
constexpr size_t kHeadLength = 27;

// Characters from `pos` (1-based), as many as there are; past the end: empty.
std::string_view chars(std::string_view s, size_t pos, size_t n = std::string_view::npos)
{
    // When pos is 0, pos - 1 wraps to the largest size_t, so the result is empty. Example:
    // chars("abcdef", 5, 4) gives "ef".
    return pos - 1 < s.size() ? s.substr(pos - 1, n) : std::string_view{};
}

// hex(p, n): 0 when empty or not hexadecimal.
uint32_t hex(std::string_view s, size_t pos, size_t n)
{
    // A field cut short by the line's end is read from the digits that remain. Any character that
    // is not a hex digit turns the whole field into 0.
    const std::string_view digits = chars(s, pos, n);
    if (digits.empty() || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
        return 0;
    return QuorUtils::hex_to_int(digits);
}

template <size_t N>
void set_text(uint8_t (&field)[N], std::string_view text)
{
    record_text::set(std::span<uint8_t>(field, N), text);
}

// The body of a type that may carry an address first: the address and the rest.
struct Addressed {
    uint32_t address = 0;
    std::string_view rest;
};
// The address is the first eight hex digits, byte-swapped by swap32. The fields that follow it
// start at character 9.
Addressed split_address(std::string_view body, bool carries)
{
    if (!carries)
        return {0, body};
    return {QuorUtils::swap32(hex(body, 1, 8)), chars(body, 9)};
}

struct Decoded {
    const tLogEntryHead& head;
    uint16_t type;
    std::string_view body;
    LogSink& sink;
};

void transmit(const Decoded& d)
{
    // Only type 0x20 can carry an address, and only when the body is longer than 91 characters. A
    // 92-character body is the 8 address digits plus the 84-character minimum. Status is at 1 to
    // 4, source at 5 and 6, direction at 7 and 8, the two 17-character times at 9 and 26, and the
    // header from 43.
    const auto [address, b] = split_address(d.body, d.type == 0x20 && d.body.size() > 91);
    elogEAS rec{};
    rec.status = uint16_t(hex(b, 1, 4));
    rec.source = uint8_t(hex(b, 5, 2));
    rec.direction = hex(b, 7, 2) != 0 ? 1 : 0;
    set_text(rec.origination, chars(b, 9, 17));
    set_text(rec.expiration, chars(b, 26, 17));
    rec.header = std::string(chars(b, 43));
    endec_log::format_transmit_entry(d.sink, d.head, rec, address);
}

void end_of_message(const Decoded& d)
{
    // Type 0x21 carries an address once the body exceeds 11 characters, which is 8 address digits
    // and at least 4 field characters. Type 0x01 never carries one.
    const auto [address, b] = split_address(d.body, d.type == 0x21 && d.body.size() > 11);
    endec_log::format_eom_entry(d.sink, d.head, uint8_t(hex(b, 1, 2)), hex(b, 3, 2) != 0 ? 1 : 0, address);
}

void audio(const Decoded& d)
{
    const bool carries = (d.type == 0x22 || d.type == 0x23) && d.body.size() > 11;
    const auto [address, b] = split_address(d.body, carries);
    endec_log::format_audio_entry(d.sink, d.head, uint8_t(hex(b, 1, 2)), uint8_t(hex(b, 3, 2)), address);
}

void phone_session(const Decoded& d)
{
    // The 17-character start time ends at character 25, and the name takes up to 31 characters
    // from 26.
    tLogPhoneSession rec{};
    rec.user = uint16_t(hex(d.body, 1, 4));
    rec.duration = uint16_t(hex(d.body, 5, 4));
    set_text(rec.start, chars(d.body, 9, 17));
    set_text(rec.name, chars(d.body, 26, 31));
    endec_log::format_phone_session_entry(d.sink, d.head, rec);
}

void invalid_audio(const Decoded& d) { endec_log::format_invalid_audio_entry(d.sink, d.head); }

void dsp_error(const Decoded& d)
{
    // Only characters 3 and 4 are read, and only when the body is longer than 3. A body of 1 to 3
    // characters gives 0.
    endec_log::format_dsp_error_entry(d.sink, d.head, d.body.size() > 3 ? uint8_t(hex(d.body, 3, 2)) : 0);
}

void firmware(const Decoded& d)
{
    const std::array<uint8_t, 4> v{uint8_t(hex(d.body, 1, 2)), uint8_t(hex(d.body, 3, 2)),
                                   uint8_t(hex(d.body, 5, 2)), uint8_t(hex(d.body, 7, 2))};
    endec_log::format_firmware_entry(d.sink, d.head, v);
}

void digital_eas(const Decoded& d)
{
    tLogDigitalEas rec{};
    rec.code = uint8_t(hex(d.body, 1, 2));
    rec.second_status = uint8_t(hex(d.body, 3, 2));
    rec.first_address = hex(d.body, 5, 8);
    rec.second_address = hex(d.body, 13, 8);
    endec_log::format_digital_eas_entry(d.sink, d.head, rec);
}

void timeout(const Decoded& d)
{
    // The address is byte-swapped here, as in split_address. The four digits at 9 to 12 follow it.
    endec_log::format_timeout_entry(d.sink, d.head, QuorUtils::swap32(hex(d.body, 1, 8)),
                                    uint16_t(hex(d.body, 9, 4)));
}

// Device alerts: the address, then kind, status and length at `fields`.
void device_alert(const Decoded& d, size_t fields)
{
    // Unlike split_address, this address is not byte-swapped.
    tLogDeviceAlert rec{};
    rec.address = hex(d.body, 1, 8);
    rec.kind = uint8_t(hex(d.body, fields, 2));
    rec.status = uint8_t(hex(d.body, fields + 2, 2));
    rec.description_length = uint16_t(hex(d.body, fields + 4, 4));
    // A non-zero length takes every character after the fields, without limiting them to
    // description_length.
    const std::string_view text = rec.description_length > 0 ? chars(d.body, fields + 8) : std::string_view{};
    endec_log::format_device_alert_entry(d.sink, d.head, rec, text);
}

struct TypeRow {
    std::array<int, 6> types; // -1 pads
    size_t min_body;          // the body's least length
    void (*decode)(const Decoded&);
};

constexpr int kNone = -1;
// Each type appears in one row only. min_body is checked before decode runs, so a decoder's
// fixed-position fields may still be cut short when a body has just the minimum length.
const std::array<TypeRow, 11> kTypeRows{{
    {{0x00, 0x20, kNone, kNone, kNone, kNone}, 84, transmit},
    {{0x01, 0x21, kNone, kNone, kNone, kNone}, 4, end_of_message},
    {{0x02, 0x03, 0x04, 0x05, 0x22, 0x23}, 4, audio},
    {{0x18, 0x19, kNone, kNone, kNone, kNone}, 27, phone_session},
    {{0x1A, kNone, kNone, kNone, kNone, kNone}, 0, invalid_audio},
    {{0x1C, kNone, kNone, kNone, kNone, kNone}, 0, dsp_error},
    {{0x1D, kNone, kNone, kNone, kNone, kNone}, 8, firmware},
    {{0x1F, kNone, kNone, kNone, kNone, kNone}, 20, digital_eas},
    {{0x24, kNone, kNone, kNone, kNone, kNone}, 12, timeout},
    {{0x25, kNone, kNone, kNone, kNone, kNone}, 12, [](const Decoded& d) { device_alert(d, 9); }},
    {{0x26, kNone, kNone, kNone, kNone, kNone}, 12, [](const Decoded& d) { device_alert(d, 17); }},
}};

const TypeRow* row_of(uint16_t type)
{
    // Rows are scanned in order. The -1 pads never match, because a uint16_t type is never
    // negative.
    for (const TypeRow& row : kTypeRows)
        if (std::find(row.types.begin(), row.types.end(), int(type)) != row.types.end())
            return &row;
    return nullptr;
}

} // namespace

std::string_view record_line_of(std::string_view reply)
{
    // The text after the first SOH is kept, then the text before the first ACK, then the text
    // before the first NUL. Example: "x\x01ABC\x06y" becomes "ABC".
    if (const size_t soh = reply.find('\x01'); soh != std::string_view::npos)
        reply = reply.substr(soh + 1);
    if (const size_t ack = reply.find('\x06'); ack != std::string_view::npos)
        reply = reply.substr(0, ack);
    // A binary reply fills its last word with zeros.
    return reply.substr(0, reply.find('\0'));
}

bool decode_record_line(std::string_view reply, LogSink& sink)
{
    const std::string_view line = record_line_of(reply);
    // A line of at least 28 characters makes line[20] safe to read and leaves a body of at least
    // one character, even for the rows whose minimum is 0.
    if (line.size() <= kHeadLength)
        return false;
    tLogEntryHead head{};
    set_text(head.stamp, chars(line, 1, 17));
    set_text(head.zone, chars(line, 18, line[20] == ' ' ? 3 : 4));
    head.record_type = uint16_t(hex(line, 22, 2));
    head.value26 = uint16_t(hex(line, 24, 4));
    const TypeRow* row = row_of(head.record_type);
    const std::string_view body = chars(line, kHeadLength + 1);
    // An unknown type or a short body returns false, and nothing is passed to the sink.
    if (!row || body.size() < row->min_body)
        return false;
    row->decode({head, head.record_type, body, sink});
    return true;
}

} // namespace event_log
