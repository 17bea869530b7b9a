// The formatters of the device's event-log entries.
#include "config/endec_log.h"

#include "config/endec_log_tables.h"
#include "config/main_config.h"
#include "config/record_text.h"
#include "util/quor_utils_text.h"

#include <vector>

namespace endec_log {

namespace {

// Widths used to cut lines: the stamp with its trailing blank, the whole prefix, and the
// origination and expiration lines.
constexpr size_t kStampPart = 19, kPrefixLength = 23;
constexpr size_t kOriginationLine = 40, kExpirationLine = 39;
// Text after this marker in a custom source's header is a user message, not part of the EAS
// header.
constexpr char kCustomMarker[] = "%UMsg%= ";
constexpr uint16_t kRwtStatus = 23;
constexpr uint16_t kSessionStarted = 24;
constexpr uint16_t kLongestSession = 14399; // seconds
constexpr size_t kStartTextLength = 17;
constexpr uint8_t kHighestVersionByte = 99;
constexpr uint16_t kLongestDescription = 256;

using Lines = std::vector<std::string>;

std::string dec(uint32_t v) { return std::to_string(v); }
std::string ip(uint32_t address) { return QuorUtils::ip_to_text(address); }

std::string zone_of(const tLogEntryHead& head) { return record_text::peek(head.zone); }

// Stamp, a blank and the zone.
std::string prefix(const tLogEntryHead& head)
{
    // The stamp gets a blank and is cut to 19 characters, so an 18-character stamp keeps its blank
    // and a 19-character one loses it; stamp and zone together are then cut to 23.
    const std::string stamp = (record_text::peek(head.stamp) + " ").substr(0, kStampPart);
    return (stamp + zone_of(head)).substr(0, kPrefixLength);
}

std::string without_trailing_unprintable(std::string text)
{
    // Only the end is trimmed; control or high bytes inside the text stay.
    while (!text.empty() && (uint8_t(text.back()) < 32 || uint8_t(text.back()) > 126))
        text.pop_back();
    return text;
}

// The separator, then each line; nothing at all into a closed sink.
void write_entry(LogSink& file, const Lines& lines)
{
    if (!file.is_open())
        return;
    // Each entry starts with a line break and a row of 80 asterisks, and every line ends in CR LF,
    // so an empty list writes just the separator.
    file.append("\r\n" + std::string(80, '*') + "\r\n");
    for (const std::string& line : lines)
        file.append(line + "\r\n");
}

std::string header_line(const std::string& header)
{
    std::string line = "EAS Header: " + header;
    if (line.back() == '-')
        return line;
    // A header broken off just after a field keeps up to that field's end.
    const size_t n = line.size();
    // A header already ending in '-' is kept whole. Otherwise a '-' two to four characters from
    // the end marks the last finished field: a line ending "-AB" loses "AB". A dash further back
    // leaves the line whole.
    for (size_t back = 2; back <= 4 && back <= n; ++back) {
        if (line[n - back] == '-')
            return line.substr(0, n - back + 1);
    }
    return line;
}

std::string message_status(const elogEAS& rec)
{
    // Received messages show the status table's text; transmitted ones from any source but the
    // automatic one say Forwarding Message.
    if (!rec.direction)
        return std::string(message_status_text(rec.status));
    if (rec.source != kAutomaticSource)
        return "Forwarding Message";
    // For the automatic source, status 23 shows its table text and every other status the fixed
    // RWT text.
    return rec.status == kRwtStatus ? std::string(message_status_text(kRwtStatus)) : "Forwarding Automatic RWT Message";
}

std::string_view digital_eas_status(uint8_t code)
{
    switch (code) {
    case 7:
        return "EAS Header Error, Message Aborted";
    case 8:
        return "IP Address Error, Message Aborted";
    case 9:
    case 10:
        return "Error Connecting to FTP, Message Aborted";
    case 11:
    case 12:
        return "Error Connecting to Port 4098, Aborted";
    default:
        // Codes 7 to 12 are the error texts; any other code, including those outside 5..20, reads
        // as a success.
        return "Successfully Forwarded the Digital EAS Message(s)";
    }
}

bool is_digital_eas_status(uint8_t code) { return code >= 5 && code <= 20; }

// Example: 120 becomes `over`, 45 stays 45.
uint8_t version_byte(uint8_t v, uint8_t over) { return v > kHighestVersionByte ? over : v; }

} // namespace

void FileLogSink::append(std::string_view text)
{
    // A null file or empty text writes nothing; text is appended at the end of the file.
    if (file_ && !text.empty())
        QuorUtils::file_write_string(file_, text, 0, QuorUtils::from_end);
}

void format_transmit_entry(LogSink& file, const tLogEntryHead& head, const elogEAS& rec, uint32_t address)
{
    const std::string zone = zone_of(head);
    Lines lines;
    // Transmit entries name the source; received ones name the IP address and channel when an
    // address is given, else the channel alone.
    if (rec.direction)
        lines.push_back(prefix(head) + " Transmit Log: " + transmit_source_text(rec.source));
    else if (address)
        lines.push_back(prefix(head) + " Receive Log: EAS Message Received from IP Address " + ip(address) +
                        ", Channel " + dec(rec.source));
    else
        lines.push_back(prefix(head) + " Receive Log: EAS Message Received from Channel: " + dec(rec.source));

    elogEAS header_only = rec;
    std::string custom;
    bool has_custom = false;
    // Only custom sources are searched for the marker. The text after it becomes the user message,
    // trimmed at the end, and the header is cut before it, so translation sees the EAS header
    // alone.
    if (is_custom_source(rec.source)) {
        if (const size_t at = rec.header.find(kCustomMarker); at != std::string::npos) {
            // sizeof counts the terminating 0, hence the minus one to skip just the marker's eight
            // characters.
            custom = without_trailing_unprintable(rec.header.substr(at + sizeof kCustomMarker - 1));
            header_only.header = rec.header.substr(0, at);
            has_custom = true;
        }
    }
    header_only.header = without_trailing_unprintable(header_only.header);
    lines.push_back(header_line(header_only.header));

    const EasTranslation t = translate_eas_header(header_only, zone);
    // A custom message replaces the translation line; the other fields still come from the
    // translated header.
    lines.push_back(has_custom ? "Custom User Message: " + custom : "EAS Translation: " + t.translation);
    // Telephone and custom sources are numbered from their own first source, so the first of each
    // is user 0.
    if (is_telephone_source(rec.source))
        lines.push_back("Originator: Telephone Access User " + dec(rec.source - kFirstTelephoneSource));
    else if (is_custom_source(rec.source))
        lines.push_back("Originator: Telephone Access User " + dec(rec.source - kFirstCustomSource));
    else
        lines.push_back("Originator: " + t.originator);
    lines.push_back("Event: " + t.event);
    // The time lines are cut to 40 and 39 characters after the zone is appended.
    lines.push_back(("Origination Time: " + record_text::peek(rec.origination) + " " + zone).substr(0, kOriginationLine));
    lines.push_back(("Expiration Time: " + record_text::peek(rec.expiration) + " " + zone).substr(0, kExpirationLine));
    lines.push_back("Message Status: " + message_status(rec));
    write_entry(file, lines);
}

void format_eom_entry(LogSink& file, const tLogEntryHead& head, uint8_t source, uint8_t direction, uint32_t address)
{
    std::string line = prefix(head);
    if (direction) {
        line += " Transmit Log: ";
        if (source == 0)
            line += "EOM Generated by the User";
        else if (source == kAutomaticSource)
            line += "EOM Automatically Generated by the QuorCALL";
        else if (source == kExternalSource)
            line += "EOM Initiated by an External Controller";
        else if (is_telephone_source(source))
            line += "EOM Initiated by Telephone User " + dec(source - kFirstTelephoneSource);
        else
            line += "EOM Transmitted";
    } else {
        line += " Receive Log: ";
        // EOMs received from source 9 or above name no channel or address.
        if (source >= 9)
            line += "EOM Received";
        else if (address)
            line += "EOM Received from IP Address " + ip(address) + ", Channel " + dec(source);
        else
            line += "EOM Received from Audio Channel: " + dec(source);
    }
    write_entry(file, {line});
}

void format_audio_entry(LogSink& file, const tLogEntryHead& head, uint8_t first, uint8_t second, uint32_t address)
{
    struct AudioTexts {
        const char* from_address;
        const char* on_channel;
        const char* play;
        const char* duration;
    };
    static constexpr AudioTexts kTone{" Received Attention Tone from IP Address ", " Received Attention Tone on Channel: ",
                                      " Play Attention Tone", "Attention Tone Duration: "};
    static constexpr AudioTexts kMessage{" Received Audio Message from IP Address ",
                                         " Received Audio Message on Channel: ", " Play Audio Message",
                                         "Audio Message Duration: "};
    const AudioTexts* texts = nullptr;
    // Record types 2 and 34 are attention tones and 3 and 35 audio messages; 4 and 5 write their
    // own lines, and any other type writes only the separator.
    switch (head.record_type) {
    case 2:
    case 34:
        texts = &kTone;
        break;
    case 3:
    case 35:
        texts = &kMessage;
        break;
    case 4:
        write_entry(file, {prefix(head) + " Live Audio Patch from Channel: " + dec(first)});
        return;
    case 5:
        write_entry(file, {prefix(head) + " Play Tune-To Audio", "Attention Tone Duration: " + dec(first) +
                                                                      " seconds, Audio Message Duration: " +
                                                                      dec(second) + " seconds."});
        return;
    default:
        write_entry(file, {});
        return;
    }
    std::string line = prefix(head);
    // A first value of 1..6 is a receiving channel, named with its IP address when one is given;
    // any other value is a local play. second is always the duration in seconds.
    if (first >= 1 && first <= 6)
        line += address ? texts->from_address + ip(address) + ", Channel " + dec(first) : texts->on_channel + dec(first);
    else
        line += texts->play;
    write_entry(file, {line, texts->duration + dec(second) + " seconds."});
}

void format_phone_session_entry(LogSink& file, const tLogEntryHead& head, const tLogPhoneSession& rec)
{
    Lines lines;
    // Type 24 marks a start; every other type is logged as a termination.
    lines.push_back(prefix(head) + (head.record_type == kSessionStarted ? " Telephone Access Session has been Initiated"
                                                                         : " Telephone Access Session has been Terminated"));
    std::string name = without_trailing_unprintable(record_text::peek(rec.name));
    // GCC 12 takes the inlined replace of a string by a literal for an overlapping copy (GCC bug 105651).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    if (name.empty())
        name = " ";
#pragma GCC diagnostic pop
    // An empty name has become one blank, so the line never ends at the colon.
    lines.push_back("Telephone Access User " + dec(rec.user) + ": " + name);
    const uint16_t duration = rec.duration;
    // Sessions of 0 seconds or longer than 14399 show neither a start time nor a duration.
    if (duration >= 1 && duration <= kLongestSession) {
        const std::string start = record_text::peek(rec.start);
        // The start time is shown only when it looks like a date and time: at least 17 characters,
        // a leading '0' or '1', and both '/' and ':'. It is then cut to 17.
        if (start.size() >= kStartTextLength && (start[0] == '0' || start[0] == '1') &&
            start.find('/') != std::string::npos && start.find(':') != std::string::npos)
            lines.push_back("Telephone Session Start Time: " + start.substr(0, kStartTextLength) + " " + zone_of(head));
        lines.push_back("Telephone Session Duration: " + dec(duration) + " seconds");
    }
    write_entry(file, lines);
}

void format_invalid_audio_entry(LogSink& file, const tLogEntryHead& head)
{
    write_entry(file, {prefix(head) + " Alert Aborted, Invalid EAS Audio Message"});
}

void format_timeout_entry(LogSink& file, const tLogEntryHead& head, uint32_t address, uint16_t code)
{
    // Codes above 9 are expirations, with the channel at code minus 10: code 12 is an expiration
    // on channel 2, code 3 a timeout on channel 3.
    const bool expired = code > 9;
    const uint32_t channel = expired ? code - 10u : code;
    write_entry(file, {prefix(head) + (expired ? " EAS Message Expired While Waiting for Confirmation"
                                               : " EAS Message Timeout Error - No EOM was Detected"),
                       "Channel: " + dec(channel) + (address ? ", IP Address: " + ip(address) : std::string())});
}

void format_dsp_error_entry(LogSink& file, const tLogEntryHead& head, uint8_t code)
{
    Lines lines{prefix(head) + " Boot-Up QuorCALL."};
    // Code 0 is a clean boot; 2 is an incompatible DSP firmware, and any other value a DSP
    // start-up error.
    if (code != 0)
        lines.push_back(std::string("DSP Error Status:  ") +
                        (code == 2 ? "Incompatible DSP Firmware Version." : "Error Initializing DSP."));
    write_entry(file, lines);
}

void format_firmware_entry(LogSink& file, const tLogEntryHead& head, const std::array<uint8_t, 4>& v)
{
    // A new version the device could not tell is this program's own.
    const auto own_major = uint8_t(main_config::kFormatWord >> 16);
    const auto own_minor = uint8_t(main_config::kFormatWord & 0xFFFF);
    const auto two = [](uint8_t n) { return QuorUtils::int_to_dec(n, 2); };
    // Bytes 1, 2, 200, 200 give the old version from 1 and 2 and the new one from kFormatWord.
    write_entry(file, {prefix(head) + " QuorCALL Firmware Upgraded from Version " + two(version_byte(v[0], 0)) + "." +
                       two(version_byte(v[1], 0)) + " to " + two(version_byte(v[2], own_major)) + "." +
                       two(version_byte(v[3], own_minor))});
}

void format_digital_eas_entry(LogSink& file, const tLogEntryHead& head, const tLogDigitalEas& rec)
{
    const uint8_t code = rec.code;
    // Codes other than 2, 3 and 5..20 write nothing, not even the separator.
    if (code != 2 && code != 3 && !is_digital_eas_status(code))
        return;
    if (code == 2) {
        write_entry(file, {prefix(head) + " No Response from the Digital EAS Controller"});
    } else if (code == 3) {
        write_entry(file, {prefix(head) + " End of Message Sent to the Digital EAS Controller"});
    } else if (code == 19 || code == 20) {
        write_entry(file, {prefix(head) + " Digital EAS Message(s) Sent by the Digital EAS Controller",
                           std::string("Message Status: ") +
                               (code == 19 ? "QuorLAN Successfully Forwarded the Digital EAS Message(s)"
                                           : "An Error Occurred while Forwarding the Digital EAS Message(s)")});
    } else {
        Lines lines{prefix(head) + " Digital EAS Message Sent by an the Digital EAS Controller",
                    "IP Address " + ip(rec.first_address) + " Status: " + std::string(digital_eas_status(code))};
        const uint32_t second = rec.second_address;
        // A second address line follows only when that address is non-zero and its own status lies
        // in 5..20.
        if (second != 0 && is_digital_eas_status(rec.second_status))
            lines.push_back("IP Address " + ip(second) + " Status: " +
                            std::string(digital_eas_status(rec.second_status)));
        write_entry(file, lines);
    }
}

void format_device_alert_entry(LogSink& file, const tLogEntryHead& head, const tLogDeviceAlert& rec,
                               std::string_view description)
{
    std::string line = prefix(head);
    // Status 0, 2 and 3 have their own wording; 1 and every value above 3 use the generic error
    // text, and values above 3 also get a Status line.
    switch (rec.status) {
    case 0:
        line += " Successfully sent alert message to ";
        break;
    case 2:
        line += " Error connecting to ";
        break;
    case 3:
        line += " Error response was received from ";
        break;
    default:
        line += " Error sending alert message to ";
        break;
    }
    // Kinds 1 to 3 name the device type; any other kind goes straight to the address.
    switch (rec.kind) {
    case 1:
        line += "Lumenpane at ";
        break;
    case 2:
        line += "Evertz device at ";
        break;
    case 3:
        line += "SW-IP at ";
        break;
    default:
        break;
    }
    Lines lines{line + ip(rec.address)};
    if (rec.status > 3)
        lines.push_back("  Status: " + dec(rec.status));
    const uint16_t length = rec.description_length;
    // A length of 1..256 shows its first length minus 1 characters, so a length of 6 shows 5;
    // substr stops early if the description is shorter.
    if (length >= 1 && length <= kLongestDescription)
        lines.push_back("  Description: " + std::string(description.substr(0, length - 1u)));
    write_entry(file, lines);
}

} // namespace endec_log
