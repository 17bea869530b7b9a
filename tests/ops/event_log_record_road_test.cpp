// The record road of firmware 6.95 and older: each line decoded into the log
// formatters, and the download over binary TCP and an ASCII serial line.

#include "config/record_text.h"
#include "link/link_fixture.h"
#include "ops/event_log.h"

#include <fstream>
#include <sstream>

namespace {

using endec_log::MemoryLogSink;
using linktest::Via;
using platform::PromptAnswer;

// Every built line and every expected head use this same 17-character stamp, so decoded stamps
// compare equal as text.
constexpr const char* kStampText = "01/02/20 03:04:05";

// Fills a fixed byte field through record_text::set, the same way for head fields, EAS times and
// phone-session fields, so each expected record is laid out like a decoded one.
template <size_t N>
void put(uint8_t (&field)[N], std::string_view text)
{
    record_text::set(std::span<uint8_t>(field, N), text);
}

// The zone is given unpadded ("EST") while the line carries "EST "; last goes to value26, the
// field fed by the four characters after the type, as in the firmware case where "00FF" gives
// 0xFF.
tLogEntryHead head(uint16_t type, std::string_view zone = "EST", uint16_t last = 0)
{
    tLogEntryHead h{};
    put(h.stamp, kStampText);
    put(h.zone, zone);
    h.record_type = type;
    h.value26 = last;
    return h;
}

// A line is the 17-character stamp, a 4-character zone, the type's low byte as two hex digits, a
// 4-character last field, then the body. That makes 27 characters before the body, so line(0x1A,
// "") is exactly 27 and is rejected, while the body "x" gives 28 and decodes.
std::string line(uint16_t type, const std::string& body, const std::string& zone = "EST ", const char* last = "0000")
{
    char t[8];
    std::snprintf(t, sizeof t, "%02X", unsigned(type & 0xFF));
    return std::string(kStampText) + zone + t + last + body;
}

const std::string kHeader = "ZCZC-EAS-RWT-012345+0015-0011122-WXYZ/FM -"; // 42 characters
const std::string kOrigination = "01/02/20 03:00:00", kExpiration = "01/02/20 03:15:00";

// Matches the shared body: "0102" gives status 0x102, "03" gives source 3 and "01" gives direction
// 1, followed by the two times and the 42-character header.
elogEAS eas(uint16_t status)
{
    elogEAS rec{};
    rec.status = status;
    rec.source = 3;
    rec.direction = 1;
    put(rec.origination, kOrigination);
    put(rec.expiration, kExpiration);
    rec.header = kHeader;
    return rec;
}

// A null expected means decode_record_line must return false and leave the sink empty.
struct LineCase {
    const char* name;
    std::string line;
    std::function<void(MemoryLogSink&)> expected; // nothing: not decoded
};

std::vector<LineCase> line_cases()
{
    // 4 + 2 + 2 + 17 + 17 + 42 = 84 characters, so the "transmit too short" case, which keeps 83,
    // is one character short.
    const std::string eas_body = "0102" "03" "01" + kOrigination + kExpiration + kHeader;
    // Address fields such as "0100007F" are read lowest byte first, giving 0x7F000001. A status of
    // "ZZ02" still decodes, with the status coming out as 0. In the later device-alert form
    // (0x26), the eight characters after the address are skipped, and a length of "0000" drops the
    // trailing text.
    return {
        {"transmit", line(0x00, eas_body), [=](MemoryLogSink& s) { endec_log::format_transmit_entry(s, head(0), eas(0x102), 0); }},
        {"transmit with address", line(0x20, "0100007F" + eas_body),
         [=](MemoryLogSink& s) { endec_log::format_transmit_entry(s, head(0x20), eas(0x102), 0x7F000001); }},
        {"transmit, bad hex status", line(0x00, "ZZ02" "03" "01" + kOrigination + kExpiration + kHeader),
         [=](MemoryLogSink& s) { endec_log::format_transmit_entry(s, head(0), eas(0), 0); }},
        {"transmit too short", line(0x00, eas_body.substr(0, 83)), nullptr},
        {"end of message with address", line(0x21, "0100007F0201"),
         [](MemoryLogSink& s) { endec_log::format_eom_entry(s, head(0x21), 2, 1, 0x7F000001); }},
        {"end of message", line(0x01, "0200"), [](MemoryLogSink& s) { endec_log::format_eom_entry(s, head(1), 2, 0, 0); }},
        {"audio", line(0x03, "0201"), [](MemoryLogSink& s) { endec_log::format_audio_entry(s, head(3), 2, 1, 0); }},
        {"audio with address", line(0x22, "0100007F0201"),
         [](MemoryLogSink& s) { endec_log::format_audio_entry(s, head(0x22), 2, 1, 0x7F000001); }},
        {"phone session, four-character zone", line(0x18, "01F4003C" + kOrigination + "Operator", "AKST"),
         [=](MemoryLogSink& s) {
             // The body "01F4003C" gives user 500 and duration 60; "AKST" fills all four zone
             // characters, with no pad.
             tLogPhoneSession p{};
             p.user = 500;
             p.duration = 60;
             put(p.start, kOrigination);
             put(p.name, "Operator");
             endec_log::format_phone_session_entry(s, head(0x18, "AKST"), p);
         }},
        {"invalid audio", line(0x1A, "x"), [](MemoryLogSink& s) { endec_log::format_invalid_audio_entry(s, head(0x1A)); }},
        {"dsp error", line(0x1C, "00AB"), [](MemoryLogSink& s) { endec_log::format_dsp_error_entry(s, head(0x1C), 0xAB); }},
        {"firmware", line(0x1D, "06010602", "EST ", "00FF"),
         [](MemoryLogSink& s) { endec_log::format_firmware_entry(s, head(0x1D, "EST", 0xFF), {6, 1, 6, 2}); }},
        {"digital EAS", line(0x1F, "01020A0000010A000002"),
         [](MemoryLogSink& s) { endec_log::format_digital_eas_entry(s, head(0x1F), {1, 2, 0x0A000001, 0x0A000002}); }},
        {"time-out", line(0x24, "0100007F0005"),
         [](MemoryLogSink& s) { endec_log::format_timeout_entry(s, head(0x24), 0x7F000001, 5); }},
        {"device alert", line(0x25, "0A000001" "01" "02" "0006" "desc!"),
         [](MemoryLogSink& s) { endec_log::format_device_alert_entry(s, head(0x25), {0x0A000001, 1, 2, 6}, "desc!"); }},
        {"device alert, later form", line(0x26, "0A000001" "XXXXXXXX" "01" "02" "0000" "ignored"),
         [](MemoryLogSink& s) { endec_log::format_device_alert_entry(s, head(0x26), {0x0A000001, 1, 2, 0}, ""); }},
        {"unknown type", line(0x30, "0000"), nullptr},
        {"line of 27 characters", line(0x1A, ""), nullptr},
    };
}

TEST(EventLogRecordLine, DecodesEachTypeIntoItsFormatter)
{
    for (const LineCase& c : line_cases()) {
        SCOPED_TRACE(c.name);
        MemoryLogSink got;
        // The return value must match whether an expectation exists, and an undecoded line must
        // add no text, since both sinks are compared whole.
        EXPECT_EQ(event_log::decode_record_line(c.line, got), bool(c.expected));
        MemoryLogSink want;
        if (c.expected)
            c.expected(want);
        EXPECT_EQ(got.text(), want.text());
    }
    // Inside a reply: after SOH, before ACK or the zero bytes of the last word.
    MemoryLogSink a, b;
    // A line taken from a reply may still carry a leading ACK and SOH and a trailing ACK, or three
    // zero bytes; each must be stripped so both forms give the same text.
    const std::string plain = line(0x03, "0201");
    EXPECT_TRUE(event_log::decode_record_line("\x06\x01" + plain + "\x06", a));
    EXPECT_TRUE(event_log::decode_record_line(plain + std::string(3, '\0'), b));
    EXPECT_EQ(a.text(), b.text());
}

// TCP runs against the older_binary profile and serial against ascii_only; the main version set
// below sends the download down the record road.
class RecordRoad : public linktest::LinkTest, public ::testing::WithParamInterface<Via> {
public:
    RecordRoad()
        : LinkTest(GetParam() == Via::tcp ? simdevice::Profile::older_binary : simdevice::Profile::ascii_only)
    {
        std::filesystem::create_directories(home.file("Logs"));
        log_file = home.file("Logs/site.log");
        device.model().with_state([](simdevice::DeviceState& s) { s.board.main_version = 0x6005A; });
        window.start_up = true; // no warnings about the old firmware
    }
    void set_lines(const std::vector<std::string>& lines)
    {
        // Replaces the device's records; the line is the fourth field and the others are zero, so
        // only the text line carries each record.
        device.model().with_state([&](simdevice::DeviceState& s) {
            s.event_log.records.clear();
            for (const std::string& l : lines)
                s.event_log.records.push_back({0, 0, {}, l});
        });
    }
    // TCP only selects the link, while serial must connect first; now is fixed so that the file
    // header is predictable.
    event_log::Outcome download()
    {
        if (GetParam() == Via::tcp)
            select(Via::tcp);
        else
            EXPECT_TRUE(connect(Via::serial));
        event_log::DownloadRequest request;
        request.log_file = log_file;
        request.now = [] { return std::string("2026-12-12 10:00:00"); };
        return event_log::EventLog(link, window).download(request);
    }
    std::string file_text()
    {
        std::ifstream in(log_file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Builds the expected body by decoding each line into one sink; undecoded lines add nothing.
    static std::string formatted(const std::vector<std::string>& lines)
    {
        MemoryLogSink s;
        for (const std::string& l : lines)
            event_log::decode_record_line(l, s);
        return s.text();
    }

    std::string log_file;
};

// The file header is CR LF, 80 stars and CR LF, then a space before the fixed time; the record
// count and CR LF follow in each case.
const std::string kRoadHeader = "\r\n" + std::string(80, '*') + "\r\n 2026-12-12 10:00:00 Download Encoder/Decoder Log, ";

TEST_P(RecordRoad, SkipsOneUndecodedRecordAndWritesTheRest)
{
    const std::vector<std::string> lines{line(0x03, "0201"), line(0x30, "0000"), line(0x1D, "06010602")};
    set_lines(lines);
    EXPECT_EQ(download(), event_log::Outcome::done);
    // The header counts all 3 of the device's records, though only the two decoded ones are
    // written.
    EXPECT_EQ(file_text(), kRoadHeader + "3 Records\r\n" + formatted({lines[0], lines[2]}));
}

// The ASCII device takes seconds to connect: the rest runs over TCP only.
class RecordRoadTcp : public RecordRoad {};

// After an undecoded record the next one is asked for. In "last" there is no next record, so 2 are
// asked. In "two in a row" the second undecoded record ends the download, and the third is never
// asked for.
TEST_P(RecordRoadTcp, UndecodedLastRecordOrTwoInARowEndWithTheBox)
{
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        size_t asked;
    };
    const Case cases[] = {
        {"last", {line(0x03, "0201"), line(0x30, "0000")}, 2},
        {"two in a row", {line(0x30, "0000"), line(0x31, "0000"), line(0x03, "0201")}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Requests are cleared so the count covers this case alone, and the disconnect at the end
        // makes the next case connect again.
        device.model().clear_requests();
        set_lines(c.lines);
        prompts.expect_message(PromptAnswer::ok, event_log::text::kFailedTitle);
        EXPECT_EQ(download(), event_log::Outcome::failed);
        EXPECT_EQ(requests_of(coms::CMD_LOG_RECORD), c.asked);
        link.click_disconnect();
    }
}

TEST_P(RecordRoadTcp, NoRecordsWritesTheHeaderAlone)
{
    set_lines({});
    EXPECT_EQ(download(), event_log::Outcome::done);
    // With no records the count reads 0, and nothing follows the header.
    EXPECT_EQ(file_text(), kRoadHeader + "0 Records\r\n");
}

INSTANTIATE_TEST_SUITE_P(EventLog, RecordRoad, ::testing::Values(Via::tcp, Via::serial),
                         [](const auto& info) { return std::string(linktest::to_string(info.param)); });
INSTANTIATE_TEST_SUITE_P(EventLog, RecordRoadTcp, ::testing::Values(Via::tcp),
                         [](const auto& info) { return std::string(linktest::to_string(info.param)); });

} // namespace
