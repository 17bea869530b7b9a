/*
 * Checks the exact text the log formatters write for EAS alerts, end-of-message, audio, telephone,
 * timeout, boot, firmware, digital EAS and device-alert records, and how a file sink appends. The
 * helpers build a record head and an alert from fixed stamps, so each expected line can be spelled
 * out in full. entry() rebuilds the separator-plus-CRLF layout that every formatter writes, and
 * line_of() reads one line back out of a single-entry log. The table tests wrap each row in
 * SCOPED_TRACE, so a failure names its row.
 */
#include "config/endec_log.h"
#include "config/record_text.h"

#include "support/temp_data_folder.h"
#include "section_fixture.h"

#include <gtest/gtest.h>
#include <initializer_list>

using namespace endec_log;

namespace {

constexpr char kStamp[] = "03/15/21 14:05:09";
// The prefix every entry line starts with: the head's stamp, one blank, then the zone, as head()
// fills them by default.
constexpr char kPrefix[] = "03/15/21 14:05:09 CST";
constexpr char kExpires[] = "03/15/21 15:05:09";
// Header tail after the location codes; the translation takes its trailing station identifier from
// here, counting from the '+'.
constexpr char kStation[] = "+0030-0741405-KXYZ/FM -";

// Builds a record head with its stamp and zone text fields set through record_text::set; type
// selects the entry kind for formatters that branch on it, as in the Audio and TelephoneSession
// tests.
tLogEntryHead head(uint16_t type = 0, const std::string& stamp = kStamp, const std::string& zone = "CST")
{
    tLogEntryHead h{};
    record_text::set(h.stamp, stamp);
    record_text::set(h.zone, zone);
    h.record_type = type;
    return h;
}

// Builds an EAS record with fixed origination and expiration text. Direction 1 (the default) gives
// a transmit entry and 0 a receive entry; source picks the wording of the first line and the
// originator, and status picks the Message Status text.
elogEAS alert(const std::string& header, uint8_t source = 0, uint8_t direction = 1, uint16_t status = 0)
{
    elogEAS r{};
    r.status = status;
    r.source = source;
    r.direction = direction;
    record_text::set(r.origination, kStamp);
    record_text::set(r.expiration, kExpires);
    r.header = header;
    return r;
}

// The separator and the lines, as the log holds them.
std::string entry(std::initializer_list<std::string> lines)
{
    // The separator is CRLF, 80 asterisks and CRLF, 84 bytes in all, which is where line_of starts
    // reading. An empty list yields the separator alone.
    std::string s = "\r\n" + std::string(80, '*') + "\r\n";
    for (const std::string& l : lines)
        s += l + "\r\n";
    return s;
}

std::string translated(const std::string& header)
{
    // The translation text of a default alert in the CST zone, for tests that need nothing else.
    return translate_eas_header(alert(header), "CST").translation;
}

// Every translation has this shape: the originator, 'Issued a', the event, the location names, two
// blanks, the expiration with the zone, then the station identifier.
const std::string kTornadoTranslation = "The National Weather Service Issued a Tornado Warning for the following "
                                        "Counties: Autauga County AL.  Effective Until 03/15/21 15:05:09 CST. KXYZ/FM";

TEST(EasTranslation, TornadoWarningForOneCounty)
{
    const EasTranslation t = translate_eas_header(alert(std::string("ZCZC-WXR-TOR-001001") + kStation), "CST");
    EXPECT_EQ(t.translation, kTornadoTranslation);
    // Originator and event also come back as separate fields; the transmit entry prints them on
    // its Originator and Event lines.
    EXPECT_EQ(t.originator, "National Weather Service");
    EXPECT_EQ(t.event, "Tornado Warning");
}

TEST(EasTranslation, HeadersAndLocations)
{
    struct Case {
        const char* header;
        const char* translation;
    };
    const std::string until = ".  Effective Until 03/15/21 15:05:09 CST. KXYZ/FM";
    // Text before 'ZCZC' is skipped, and an unknown originator code reads 'An Unknown Originator'.
    // A leading 5 adds 'Central' and a leading 9 adds 'Southeast'. County 000 means the whole
    // state. Codes that name no place (001999, 0AB001, 000000, 099999) add nothing, while X01001
    // still yields the county.
    const Case cases[] = {
        {"ZCZC-CIV-EVI-001001-006037+0030-0741405-KXYZ/FM -",
         "Civil Authorities Issued an Evacuation Immediate for the following Counties: Autauga County AL, Los Angeles "
         "County CA"},
        {"noise ZCZC-EAS-RMT-501001+0030-0741405-KXYZ/FM -",
         "A Broadcast Station or Cable System Issued a Required Monthly Test for the following Counties: Central "
         "Autauga County AL"},
        {"ZCZC-XYZ-TOR-001000+0030-0741405-KXYZ/FM -",
         "An Unknown Originator Issued a Tornado Warning for the following Counties: All of Alabama"},
        {"ZCZC-WXR-TOR-001999-0AB001-001001+0030-0741405-KXYZ/FM -",
         "The National Weather Service Issued a Tornado Warning for the following Counties: Autauga County AL"},
        {"ZCZC-WXR-TOR-X01001+0030-0741405-KXYZ/FM -",
         "The National Weather Service Issued a Tornado Warning for the following Counties: Autauga County AL"},
        {"ZCZC-WXR-SMW-057000-957000+0030-0741405-KXYZ/FM -",
         "The National Weather Service Issued a Special Marine Warning for the following Counties: Eastern North "
         "Pacific Ocean and along US West Coast from Canadian border to Mexican border, Southeast Eastern North "
         "Pacific Ocean and along US West Coast from Canadian border to Mexican border"},
        {"ZCZC-WXR-TOR-000000-099999+0030-0741405-KXYZ/FM -",
         "The National Weather Service Issued a Tornado Warning for the following Counties: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        std::string expected = c.translation;
        // The '.' takes the place of the last ", " (or, with no location, of ": ").
        if (expected.back() == ' ')
            expected.resize(expected.size() - 2);
        expected += until;
        EXPECT_EQ(translated(c.header), expected);
    }
}

TEST(EasTranslation, StationIdentifierIsBoundedByTheText)
{
    const std::string base = "ZCZC-WXR-TOR-001001-001999"; // the second location adds nothing
    const std::string counties = "The National Weather Service Issued a Tornado Warning for the following Counties: "
                                 "Autauga County AL.  Effective Until 03/15/21 15:05:09 CST.";
    struct Case {
        const char* tail;
        const char* station; // after a blank; nullptr: none
    };
    // "+0030-0741405-" is 14 characters, so the station is read from the 15th character after the
    // '+', up to eight characters. It is read only when at least 20 characters follow the '+': the
    // 'KXYZ' row has 18, so it gets no station.
    const Case cases[] = {
        {"+0030-0741405-KXYZ/FM-", "KXYZ/FM"},   // the trailing '-' goes
        {"+0030-0741405- KX\tY  -", "KX\tY"},     // blanks and controls trimmed at both ends
        {"+0030-0741405-KXYZ/F", "KXYZ/F"},      // only six characters there
        {"+0030-0741405-KXYZ/FMXEXTRA", "KXYZ/FMX"}, // eight characters, whatever follows
        {"+0030-0741405-KXYZ", nullptr},          // fewer than 20 characters from the '+'
        {"-0030-0741405-KXYZ/FM -", nullptr},     // no '+'
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        const std::string header = base + c.tail;
        // The station follows the text after one blank; without one, the translation ends at the
        // period after the zone.
        const std::string expected = c.station ? counties + " " + c.station : counties;
        EXPECT_EQ(translated(header), expected);
    }
}

TEST(EasTranslation, NothingForAnUnknownEventOrAShortHeader)
{
    // The rows are an unknown event code, a header that ends three characters into the station
    // text, a header with no 'ZCZC' start, and an empty header. Each leaves all three outputs
    // empty rather than half filled.
    for (const char* header : {"ZCZC-WXR-ZZZ-001001+0030-0741405-KXYZ/FM -", "ZCZC-WXR-TOR-001001+0030-0741405-KXY",
                               "WXR-TOR-001001+0030-0741405-KXYZ/FM -----", ""}) {
        SCOPED_TRACE(header);
        const EasTranslation t = translate_eas_header(alert(header), "CST");
        EXPECT_EQ(t.translation, "");
        EXPECT_EQ(t.originator, "");
        EXPECT_EQ(t.event, "");
    }
}

TEST(EasTranslation, LocalAccessEventsHaveOneText)
{
    // A local-access event gets one fixed sentence in place of the originator, event, locations
    // and expiration, with only the station identifier after it.
    EXPECT_EQ(translated(std::string("ZCZC-CIV-LA3-001001") + kStation),
              "A Local Authority Initiated a Direct Community Access KXYZ/FM");
}

TEST(TransmitEntry, TransmittedAlertWithTranslation)
{
    MemoryLogSink log;
    // Source 0 transmitted is the user-generated entry, and status 0 prints 'Forwarding Message'.
    // Both time lines carry the zone from the head, not from the record.
    format_transmit_entry(log, head(), alert(std::string("ZCZC-WXR-TOR-001001") + kStation), 0);
    EXPECT_EQ(log.text(), entry({std::string(kPrefix) + " Transmit Log: EAS Message Generated by the User",
                                 "EAS Header: ZCZC-WXR-TOR-001001+0030-0741405-KXYZ/FM -",
                                 "EAS Translation: " + kTornadoTranslation, "Originator: National Weather Service",
                                 "Event: Tornado Warning", "Origination Time: 03/15/21 14:05:09 CST",
                                 "Expiration Time: 03/15/21 15:05:09 CST", "Message Status: Forwarding Message"}));
}

// Line `index` of the one entry in the log.
std::string line_of(const MemoryLogSink& log, size_t index)
{
    size_t pos = 84; // past the separator
    for (size_t i = 0; i < index; ++i)
        pos = log.text().find("\r\n", pos) + 2;
    return log.text().substr(pos, log.text().find("\r\n", pos) - pos);
}

TEST(TransmitEntry, SourcesDirectionsAndStatus)
{
    const std::string header = std::string("ZCZC-WXR-TOR-001001") + kStation;
    struct Case {
        uint8_t source, direction;
        uint16_t status;
        uint32_t address;
        const char* first;
        const char* originator;
        const char* status_text;
    };
    // Source 9 transmitted is the automatic entry, and its status picks between two RWT wordings,
    // 23 and 0; other sources with status 23 just forward. Sources 25 and 84 name telephone users
    // 5 and 24 in both the first line and the originator. A receive entry takes its channel from
    // the source. A nonzero address adds the dotted address, printed lowest byte first. Status 1
    // means expired, 255 means manual mode, and 3 leaves the status empty.
    const Case cases[] = {
        {9, 1, 23, 0, " Transmit Log: EAS Message Auto Generated by QuorCALL", "National Weather Service",
         "Sending Automatic RWT at First Possible Opportunity"},
        {9, 1, 0, 0, " Transmit Log: EAS Message Auto Generated by QuorCALL", "National Weather Service",
         "Forwarding Automatic RWT Message"},
        {10, 1, 23, 0, " Transmit Log: External Controller Initiated EAS Message", "National Weather Service",
         "Forwarding Message"},
        {13, 1, 0, 0, " Transmit Log: EAS Message Retransmitted before Timeout", "National Weather Service",
         "Forwarding Message"},
        {25, 1, 0, 0, " Transmit Log: Message Initiated by Telephone User 5", "Telephone Access User 5",
         "Forwarding Message"},
        {84, 1, 0, 0, " Transmit Log: Custom Message Initiated by Telephone User 24", "Telephone Access User 24",
         "Forwarding Message"},
        {99, 1, 0, 0, " Transmit Log: Retransmit EAS Message", "National Weather Service", "Forwarding Message"},
        {3, 0, 1, 0x0501A8C0, " Receive Log: EAS Message Received from IP Address 192.168.1.5, Channel 3",
         "National Weather Service", "Message Expired"},
        {3, 0, 255, 0, " Receive Log: EAS Message Received from Channel: 3", "National Weather Service",
         "Event is in Manual Mode, User will Send Message"},
        {2, 0, 3, 0, " Receive Log: EAS Message Received from Channel: 2", "National Weather Service", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        MemoryLogSink log;
        format_transmit_entry(log, head(), alert(header, c.source, c.direction, c.status), c.address);
        // The first, fourth and eighth lines of the entry hold the first line, the originator and
        // the status.
        EXPECT_EQ(line_of(log, 0), std::string(kPrefix) + c.first);
        EXPECT_EQ(line_of(log, 3), std::string("Originator: ") + c.originator);
        EXPECT_EQ(line_of(log, 7), std::string("Message Status: ") + c.status_text);
    }
}

TEST(TransmitEntry, CustomMessageReplacesTheTranslation)
{
    MemoryLogSink log;
    // Source 65 is a custom source. The text after the '%UMsg%= ' marker, without its CRLF,
    // becomes a Custom User Message line in place of the translation. The header line stops before
    // the marker, and the originator names telephone user 5.
    format_transmit_entry(log, head(), alert(std::string("ZCZC-CIV-CEM-001001") + kStation + "%UMsg%= Boil water\r\n", 65),
                          0);
    EXPECT_EQ(line_of(log, 1), std::string("EAS Header: ZCZC-CIV-CEM-001001") + kStation);
    EXPECT_EQ(line_of(log, 2), "Custom User Message: Boil water");
    EXPECT_EQ(line_of(log, 3), "Originator: Telephone Access User 5");
    EXPECT_EQ(line_of(log, 4), "Event: Civil Emergency Message");

    // Outside the custom sources the marker is part of the header.
    MemoryLogSink other;
    format_transmit_entry(other, head(), alert(std::string("ZCZC-CIV-CEM-001001") + kStation + "%UMsg%= x", 5), 0);
    EXPECT_EQ(line_of(other, 2).substr(0, 17), "EAS Translation: ");
}

TEST(TransmitEntry, HeaderLineIsCutAfterAFieldEnd)
{
    struct Case {
        const char* header;
        const char* line;
    };
    // Text after the last '-' is dropped when it is short: 'ABC', 'AB' with two non-printing
    // bytes, and the lone 'Z' of the fifth row all go. Four letters, 'ABCD', are kept. An empty
    // header still writes its label.
    const Case cases[] = {
        {"ZCZC-WXR-TOR-001001+0030-0741405-KXYZ/FM -", "EAS Header: ZCZC-WXR-TOR-001001+0030-0741405-KXYZ/FM -"},
        {"ZCZC-WXR-TOR-001001+0030-0741405-KXYZ/FM -AB\x03\xff", "EAS Header: ZCZC-WXR-TOR-001001+0030-0741405-KXYZ/FM -"},
        {"ZCZC-WXR-TOR-001001+0030-0741405-KXYZ/FM -ABC", "EAS Header: ZCZC-WXR-TOR-001001+0030-0741405-KXYZ/FM -"},
        {"ZCZC-WXR-TOR-001001+0030-0741405-KXYZ/FM -ABCD", "EAS Header: ZCZC-WXR-TOR-001001+0030-0741405-KXYZ/FM -ABCD"},
        {"ZCZC-WXR-TOR-001001+0030-0741405-KX-Y-Z", "EAS Header: ZCZC-WXR-TOR-001001+0030-0741405-KX-Y-"},
        {"", "EAS Header: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        MemoryLogSink log;
        format_transmit_entry(log, head(), alert(c.header), 0);
        EXPECT_EQ(line_of(log, 1), c.line);
    }
}

TEST(TransmitEntry, UnknownEventLeavesTheLinesEmptyAndTimesAtTheirLongest)
{
    MemoryLogSink log;
    elogEAS r = alert("ZCZC-WXR-QQQ-001001+0030-0741405-KXYZ/FM -");
    // With twenty-character time texts, the time lines keep only the first 17 characters, followed
    // by the head's four-letter zone.
    record_text::set(r.origination, "12345678901234567890");
    record_text::set(r.expiration, "12345678901234567890");
    format_transmit_entry(log, head(0, kStamp, "AKST"), r, 0);
    EXPECT_EQ(line_of(log, 2), "EAS Translation: ");
    EXPECT_EQ(line_of(log, 3), "Originator: ");
    EXPECT_EQ(line_of(log, 4), "Event: ");
    EXPECT_EQ(line_of(log, 5), "Origination Time: 12345678901234567 AKST");
    EXPECT_EQ(line_of(log, 6), "Expiration Time: 12345678901234567 AKST");
}

TEST(LogEntries, PrefixIsCutToItsWidth)
{
    MemoryLogSink log;
    // The first byte of each text field is treated as its length, as the overrides below show.
    // Raising it to 60 still writes the stored stamp and zone unchanged, so the prefix is cut to
    // the field's own width.
    tLogEntryHead h = head(0, "123456789012345678", "ABCD");
    h.stamp[0] = 60; // a length beyond the field
    h.zone[0] = 60;
    format_invalid_audio_entry(log, h);
    EXPECT_EQ(log.text(), entry({"123456789012345678 ABCD Alert Aborted, Invalid EAS Audio Message"}));
}

TEST(LogEntries, EndOfMessage)
{
    struct Case {
        uint8_t source, direction;
        uint32_t address;
        const char* text;
    };
    // The transmit wording follows the source: 0 user, 9 automatic, 10 external controller, 44
    // telephone user 24, and 65 a plain 'EOM Transmitted'. On receive, source 9 ignores the
    // address, while a channel source prints the address and channel, or 'Audio Channel' when the
    // address is zero.
    const Case cases[] = {
        {0, 1, 0, " Transmit Log: EOM Generated by the User"},
        {9, 1, 0, " Transmit Log: EOM Automatically Generated by the QuorCALL"},
        {10, 1, 0, " Transmit Log: EOM Initiated by an External Controller"},
        {44, 1, 0, " Transmit Log: EOM Initiated by Telephone User 24"},
        {65, 1, 0, " Transmit Log: EOM Transmitted"},
        {9, 0, 0x0100000A, " Receive Log: EOM Received"},
        {2, 0, 0x0100000A, " Receive Log: EOM Received from IP Address 10.0.0.1, Channel 2"},
        {2, 0, 0, " Receive Log: EOM Received from Audio Channel: 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MemoryLogSink log;
        format_eom_entry(log, head(), c.source, c.direction, c.address);
        EXPECT_EQ(log.text(), entry({std::string(kPrefix) + c.text}));
    }
}

TEST(LogEntries, Audio)
{
    struct Case {
        uint16_t type;
        uint8_t first, second;
        uint32_t address;
        std::string text;
    };
    const std::string p = kPrefix;
    // The head's record type picks the entry: 2 and 34 attention tone, 3 and 35 audio message, 4
    // live patch, 5 tune-to, and 6 nothing at all. The first value is the channel: channel 0 or
    // type 35 writes a Play line, and type 34 with an address names it. The second value is the
    // duration in seconds, and for tune-to the two values are the tone and message durations.
    const Case cases[] = {
        {2, 3, 8, 0, entry({p + " Received Attention Tone on Channel: 3", "Attention Tone Duration: 8 seconds."})},
        {34, 6, 8, 0x0100000A,
         entry({p + " Received Attention Tone from IP Address 10.0.0.1, Channel 6", "Attention Tone Duration: 8 seconds."})},
        {2, 0, 9, 0x0100000A, entry({p + " Play Attention Tone", "Attention Tone Duration: 9 seconds."})},
        {3, 1, 40, 0, entry({p + " Received Audio Message on Channel: 1", "Audio Message Duration: 40 seconds."})},
        {35, 7, 40, 0, entry({p + " Play Audio Message", "Audio Message Duration: 40 seconds."})},
        {4, 5, 1, 0, entry({p + " Live Audio Patch from Channel: 5"})},
        {5, 8, 20, 0,
         entry({p + " Play Tune-To Audio", "Attention Tone Duration: 8 seconds, Audio Message Duration: 20 seconds."})},
        {6, 1, 1, 0, entry({})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        MemoryLogSink log;
        format_audio_entry(log, head(c.type), c.first, c.second, c.address);
        EXPECT_EQ(log.text(), c.text);
    }
}

TEST(LogEntries, TelephoneSession)
{
    struct Case {
        uint16_t type, duration;
        const char* start;
        const char* name;
        std::vector<std::string> lines;
    };
    const std::string p = kPrefix;
    // Types 24 and 25 are session start and end. The user line drops the trailing control byte of
    // the name, and an empty name leaves two blanks. Only the type-24 row shows a start line, with
    // the head's zone added. The duration line appears for 95, 14399 and 60 seconds but not for 0
    // or 14400.
    const Case cases[] = {
        {24, 95, "03/15/21 14:00:00", "Alice\x01",
         {p + " Telephone Access Session has been Initiated", "Telephone Access User 501: Alice",
          "Telephone Session Start Time: 03/15/21 14:00:00 CST", "Telephone Session Duration: 95 seconds"}},
        {25, 14399, "23/15/21 14:00:00", "",
         {p + " Telephone Access Session has been Terminated", "Telephone Access User 501:  ",
          "Telephone Session Duration: 14399 seconds"}},
        {25, 60, "03/15/21", "Bob", // a start text too short
         {p + " Telephone Access Session has been Terminated", "Telephone Access User 501: Bob",
          "Telephone Session Duration: 60 seconds"}},
        {25, 0, "03/15/21 14:00:00", "Bob",
         {p + " Telephone Access Session has been Terminated", "Telephone Access User 501: Bob"}},
        {25, 14400, "03/15/21 14:00:00", "Bob",
         {p + " Telephone Access Session has been Terminated", "Telephone Access User 501: Bob"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        tLogPhoneSession r{};
        r.user = 501;
        r.duration = c.duration;
        record_text::set(r.start, c.start);
        record_text::set(r.name, c.name);
        MemoryLogSink log;
        format_phone_session_entry(log, head(c.type), r);
        // Starts from the bare separator, so each row's lines can be appended from a vector.
        std::string expected = entry({});
        for (const std::string& l : c.lines)
            expected += l + "\r\n";
        EXPECT_EQ(log.text(), expected);
    }
}

TEST(LogEntries, TimeoutDspAndFirmware)
{
    const std::string p = kPrefix;
    MemoryLogSink log;
    // With an address this is the expired-while-waiting entry, with channel and address on its
    // second line; without one it is the no-EOM timeout, with the channel alone. Note that channel
    // value 12 prints as 2.
    format_timeout_entry(log, head(), 0x0100000A, 12);
    format_timeout_entry(log, head(), 0, 3);
    // DSP status 0 writes only the boot-up line; 2 and 5 add their own error text.
    format_dsp_error_entry(log, head(), 0);
    format_dsp_error_entry(log, head(), 2);
    format_dsp_error_entry(log, head(), 5);
    // Each firmware record yields one line naming the old and new versions, each as two two-digit
    // numbers joined by a dot.
    format_firmware_entry(log, head(), {7, 200, 255, 255});
    format_firmware_entry(log, head(), {6, 35, 7, 2});
    EXPECT_EQ(log.text(),
              entry({p + " EAS Message Expired While Waiting for Confirmation", "Channel: 2, IP Address: 10.0.0.1"}) +
                  entry({p + " EAS Message Timeout Error - No EOM was Detected", "Channel: 3"}) +
                  entry({p + " Boot-Up QuorCALL."}) +
                  entry({p + " Boot-Up QuorCALL.", "DSP Error Status:  Incompatible DSP Firmware Version."}) +
                  entry({p + " Boot-Up QuorCALL.", "DSP Error Status:  Error Initializing DSP."}) +
                  entry({p + " QuorCALL Firmware Upgraded from Version 07.00 to 08.09"}) +
                  entry({p + " QuorCALL Firmware Upgraded from Version 06.35 to 07.02"}));
}

TEST(LogEntries, DigitalEas)
{
    const std::string p = kPrefix;
    const std::string sent = p + " Digital EAS Message Sent by an the Digital EAS Controller";
    struct Case {
        uint8_t code, second_status;
        uint32_t second;
        std::string text;
    };
    // Codes 2 and 3 write one-line notices, 19 and 20 a summary with success or error status, and
    // 5, 7, 8 and 9 a per-address report. Every per-address row shows the first address with the
    // code's own status. The second address line appears only in the rows with second_status 11 or
    // 12 and a nonzero address, and both of those print the port connection error. Codes 4, 21 and
    // 0 write nothing.
    const Case cases[] = {
        {2, 0, 0, entry({p + " No Response from the Digital EAS Controller"})},
        {3, 0, 0, entry({p + " End of Message Sent to the Digital EAS Controller"})},
        {19, 0, 0,
         entry({p + " Digital EAS Message(s) Sent by the Digital EAS Controller",
                "Message Status: QuorLAN Successfully Forwarded the Digital EAS Message(s)"})},
        {20, 0, 0,
         entry({p + " Digital EAS Message(s) Sent by the Digital EAS Controller",
                "Message Status: An Error Occurred while Forwarding the Digital EAS Message(s)"})},
        {7, 11, 0x0200000A,
         entry({sent, "IP Address 10.0.0.1 Status: EAS Header Error, Message Aborted",
                "IP Address 10.0.0.2 Status: Error Connecting to Port 4098, Aborted"})},
        {8, 10, 0, entry({sent, "IP Address 10.0.0.1 Status: IP Address Error, Message Aborted"})},
        {9, 21, 0x0200000A, entry({sent, "IP Address 10.0.0.1 Status: Error Connecting to FTP, Message Aborted"})},
        {5, 12, 0x0200000A,
         entry({sent, "IP Address 10.0.0.1 Status: Successfully Forwarded the Digital EAS Message(s)",
                "IP Address 10.0.0.2 Status: Error Connecting to Port 4098, Aborted"})},
        {4, 0, 0, ""},
        {21, 0, 0, ""},
        {0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        MemoryLogSink log;
        format_digital_eas_entry(log, head(), tLogDigitalEas{c.code, c.second_status, 0x0100000A, c.second});
        EXPECT_EQ(log.text(), c.text);
    }
}

TEST(LogEntries, DeviceAlert)
{
    const std::string p = kPrefix;
    struct Case {
        uint8_t kind, status;
        uint16_t length;
        std::string text;
    };
    // Kind 0 names no device; status 0 is success with no detail lines. Otherwise length bounds
    // the description: 1 prints none of it, 6 prints five characters, 256 prints the whole text,
    // and 257 drops the line. Status 9 also adds a raw Status line.
    const Case cases[] = {
        {1, 0, 0, entry({p + " Successfully sent alert message to Lumenpane at 10.0.0.1"})},
        {2, 2, 1, entry({p + " Error connecting to Evertz device at 10.0.0.1", "  Description: "})},
        {3, 3, 6, entry({p + " Error response was received from SW-IP at 10.0.0.1", "  Description: Timed"})},
        {0, 1, 257, entry({p + " Error sending alert message to 10.0.0.1"})},
        {1, 9, 256, entry({p + " Error sending alert message to Lumenpane at 10.0.0.1", "  Status: 9",
                           "  Description: Timed out waiting"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MemoryLogSink log;
        format_device_alert_entry(log, head(), tLogDeviceAlert{0x0100000A, c.kind, c.status, c.length},
                                  "Timed out waiting");
        EXPECT_EQ(log.text(), c.text);
    }
}

TEST(LogEntries, FileSinkAppendsAndAClosedOneTakesNothing)
{
    testsupport::TempDataFolder home;
    const std::string path = home.file("site.log");
    {
        QuorUtils::ScopedFile f(QuorUtils::file_open(path, QuorUtils::access_read_write, QuorUtils::share_none));
        ASSERT_TRUE(f);
        // The file already starts with other text, so the entry must land after it rather than
        // over it.
        ASSERT_TRUE(QuorUtils::file_write_string(f.get(), "earlier", 0, QuorUtils::from_start));
        FileLogSink sink(f.get());
        format_invalid_audio_entry(sink, head());
    }
    const auto bytes = fixture::read_file(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "earlier" + entry({std::string(kPrefix) + " Alert Aborted, Invalid EAS Audio Message"}));

    // A sink on a default handle reports not open, and formatting into it must write nothing.
    FileLogSink closed(QuorUtils::FileHandle{});
    EXPECT_FALSE(closed.is_open());
    format_transmit_entry(closed, head(), alert("ZCZC-"), 0); // nothing to see, nothing to crash
}

} // namespace
