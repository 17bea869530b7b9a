// CAP alerts: the message's bytes, and the send with its streams to the audio
// port, the retries, the refusals and ABORT of a looped alert.
#include "ops_fixture.h"

#include "ops/alert_texts.h"
#include "ops/audio_texts.h"
#include "ops/cap_alert.h"

namespace opstest {
namespace {

using platform::PromptAnswer;
using qdeck::CapAlert;

const endec_log::DateTime kWhen{2026, 12, 12, 23, 0, 0};
constexpr uint32_t kWhenUnix = 1797116400; // the same moment

// Reads `n` bytes from `at` as a big-endian number. For example, bytes {0x01, 0x2C} give 0x012C =
// 300.
uint32_t be(const Bytes& b, size_t at, size_t n)
{
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v = v << 8 | b[at + i];
    return v;
}

// The expected layout has a fixed 24-byte head: a 4-byte constant, the time stamp, the two audio
// lengths, the must-carry flag, the call-sign length, then three 2-byte lengths for the header and
// the two texts, all big-endian. The body follows as the call sign, header, English text and
// Spanish text, each cut to its recorded length.
TEST(CapMessage, HeaderFieldsAndCutTexts)
{
    struct Case {
        const char* name;
        std::string call_sign, english, spanish;
        bool must_carry, loop;
        size_t call_len, english_len, spanish_len;
    };
    const std::string long_text(2000, 'e');
    // The cases expect one- and nine-character call signs to be left out (length 0) and an
    // eight-character one kept. A one-byte English text is also expected to be left out, and
    // 2000-byte texts are cut to 1800. Latin-1 accents count as one byte each, so the Spanish text
    // is 25 bytes. The split literal "\xFA" "e" keeps the `e` from being read as part of the hex
    // escape.
    const Case cases[] = {
        {"call sign of 1", "K", "", "", false, false, 0, 0, 0},
        {"call sign of 2", "KQ", "ab", "", false, false, 2, 2, 0},
        {"call sign of 8", "KQRS-FM1", "a", "xy", true, false, 8, 0, 2},
        {"call sign of 9", "KQRS-FM12", long_text, long_text, false, true, 0, 1800, 1800},
        {"accented Spanish", "WXYZ", "Hi", "Alerta en espa\xF1ol: evac\xFA" "e", false, false, 4, 2, 25},
    };
    const std::string header = "ZCZC-EAS-RWT-018000+0015-3461200-CAP SOFT-";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CapAlert a{header, c.call_sign, c.english, c.spanish, c.must_carry, c.loop};
        const Bytes m = qdeck::build_cap_audio_header(a, c.loop ? 86400 : 40000, 32000, kWhen);
        EXPECT_EQ(be(m, 0, 4), 0x0A014141u);
        EXPECT_EQ(be(m, 4, 4), kWhenUnix);
        EXPECT_EQ(be(m, 8, 4), c.loop ? 86400u : 40000u);
        EXPECT_EQ(be(m, 12, 4), 32000u);
        EXPECT_EQ(m[16], c.must_carry ? 1 : 0);
        EXPECT_EQ(m[17], c.call_len);
        EXPECT_EQ(be(m, 18, 2), header.size());
        EXPECT_EQ(be(m, 20, 2), c.english_len);
        EXPECT_EQ(be(m, 22, 2), c.spanish_len);
        const std::string body = c.call_sign.substr(0, c.call_len) + header + c.english.substr(0, c.english_len) +
                                 c.spanish.substr(0, c.spanish_len);
        EXPECT_EQ(std::string(m.begin() + 24, m.end()), body);
    }
}

TEST(CapMessage, ClockOutsideTheTrustedSpanGivesZero)
{
    struct Case {
        endec_log::DateTime when;
        uint32_t stamp;
    };
    // The trusted span is half-open: its first second gives a stamp, and the second before it
    // gives 0. The span's last second still gives a stamp, while its end gives 0. Dates far
    // outside either edge also give 0.
    const Case cases[] = {
        {{2004, 3, 1, 0, 0, 0}, 0},
        {{1999, 12, 31, 23, 59, 59}, 0},
        {{2004, 7, 29, 5, 0, 0}, 144392400 + 946684800},  // the first trusted second
        {{2004, 7, 29, 4, 59, 59}, 0},
        {{2050, 1, 1, 5, 0, 0}, 0},                       // the end is not trusted
        {{2050, 1, 1, 4, 59, 59}, 1577941199u + 946684800u},
        {kWhen, kWhenUnix},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qdeck::cap_time_stamp(c.when), c.stamp) << c.when.year << "-" << c.when.month;
}

TEST(CapMessage, LineEndsBecomeCrLf)
{
    // Each of `\n`, `\r\n` and a lone `\r` becomes one `\r\n`, so an existing `\r\n` is not
    // doubled.
    EXPECT_EQ(qdeck::crlf_lines("a\nb\r\nc\rd"), "a\r\nb\r\nc\r\nd");
    EXPECT_EQ(qdeck::crlf_lines(""), "");
}

// The fixture sends to the simulated device's audio listener and uses a fixed clock, so every
// message stamp is expected to equal kWhenUnix.
class CapSend : public OpsTest {
public:
    CapSend()
    {
        send.alert = {"ZCZC-EAS-RWT-018000+0015-3461200-CAP SOFT-", "WXYZ", "English alert text", "Texto", false, false};
        send.audio_port = device.listen_audio();
        send.utc_now = [] { return kWhen; };
    }
    // The English and Spanish helpers write distinct byte patterns to the raw audio files that the
    // send reads, and they switch the matching stream on. The Spanish helper works the same way as
    // this one.
    void english(size_t n)
    {
        english_bytes = pattern(n, 3);
        write_bytes(home.file(alert_text::kEnglishRaw), english_bytes);
        send.english_audio = true;
    }
    void spanish(size_t n)
    {
        spanish_bytes = pattern(n, 11);
        write_bytes(home.file(alert_text::kSpanishRaw), spanish_bytes);
        send.spanish_audio = true;
    }
    // Returns only the 24-byte head of the last CAP message request, or an empty vector when none
    // was sent; be() on an empty result would read out of range.
    Bytes message()
    {
        const auto r = requests_for(coms::CMD_CAP_MESSAGE);
        return r.empty() ? Bytes{} : Bytes(r.back().payload.begin(), r.back().payload.begin() + 24);
    }
    // After every send, the normal pages are back, no dialog or panel is left open, the abort flag
    // has been cleared, and every logon was matched by a logoff.
    void expect_road_closed()
    {
        EXPECT_TRUE(window.pages);
        EXPECT_FALSE(window.dialog);
        EXPECT_FALSE(window.panel);
        EXPECT_EQ(window.abort, 0);
        EXPECT_EQ(requests_of(coms::CMD_LOGON), requests_of(coms::CMD_LOGOFF));
    }

    qdeck::CapSend send;
    Bytes english_bytes, spanish_bytes;
};

TEST_F(CapSend, FullSendWithBothStreams)
{
    // The device's first two answers make the send try again, and the third accepts, which is why
    // three message requests are expected.
    set_audio([](simdevice::AudioState& a) { a.cap_results = {0, 0, 1}; });
    english(40000);
    spanish(32000);
    qdeck::click_send_cap_msg(link, window, send);
    EXPECT_EQ(requests_of(coms::CMD_CAP_MESSAGE), 3u);
    const auto streams = ended_streams(2);
    ASSERT_EQ(streams.size(), 2u);
    // Stream target 0 carries the English audio, and target 2 carries the Spanish.
    EXPECT_EQ(streams[0].target, 0);
    EXPECT_EQ(streams[0].bytes, english_bytes);
    EXPECT_EQ(streams[1].target, 2);
    EXPECT_EQ(streams[1].bytes, spanish_bytes);
    const Bytes m = message();
    EXPECT_EQ(be(m, 8, 4), 40000u);
    EXPECT_EQ(be(m, 12, 4), 32000u);
    const auto starts = requests_for(coms::CMD_CAP_START);
    ASSERT_EQ(starts.size(), 1u);
    // The start request must carry the same four stamp bytes as the message head (offsets 4 to 7).
    EXPECT_EQ(Bytes(starts[0].payload.begin(), starts[0].payload.begin() + 4), Bytes(m.begin() + 4, m.begin() + 8));
    EXPECT_EQ(audio().cap_started, std::vector<uint32_t>{kWhenUnix});
    // Three sessions: the message, the Spanish recording, the start.
    EXPECT_EQ(requests_of(coms::CMD_LOGON), 3u);
    expect_road_closed();
}

TEST_F(CapSend, RejectedMessageSendsNothingMore)
{
    // An answer of 255 is a rejection: the operator is told, and neither audio nor a start
    // follows.
    set_audio([](simdevice::AudioState& a) { a.cap_results = {255}; });
    english(40000);
    prompts.expect_message(PromptAnswer::ok, {}, alert_text::kCapRejected);
    qdeck::click_send_cap_msg(link, window, send);
    EXPECT_EQ(audio().streams.size(), 0u);
    EXPECT_EQ(requests_of(coms::CMD_CAP_START), 0u);
    expect_road_closed();
}

// Below 32000 bytes the English audio is dropped (length 0, no stream), yet the alert still
// starts. Above the cap, only the first 1,920,000 bytes are sent. Each round clears the recorded
// requests and audio state so that its counts refer to it alone.
TEST_F(CapSend, AudioLengthsAreCappedOrDropped)
{
    struct Case {
        size_t bytes;
        uint32_t sent;
    };
    for (const Case c : {Case{31999, 0}, Case{2000000, 1920000}}) {
        SCOPED_TRACE(c.bytes);
        device.model().clear_requests();
        set_audio([](simdevice::AudioState& a) {
            a.streams.clear();
            a.cap_started.clear();
        });
        english(c.bytes);
        qdeck::click_send_cap_msg(link, window, send);
        EXPECT_EQ(be(message(), 8, 4), c.sent);
        const auto streams = ended_streams(c.sent ? 1 : 0);
        ASSERT_EQ(streams.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(streams[0].bytes, Bytes(english_bytes.begin(), english_bytes.begin() + c.sent));
        }
        EXPECT_EQ(audio().cap_started.size(), 1u);
        expect_road_closed();
    }
}

TEST_F(CapSend, LoopedAlertEndsOnlyByAbortAndStillStarts)
{
    // A looped English alert reports a fixed length of 86400 and a Spanish length of 0, and it
    // sends no Spanish stream even though a recording exists.
    send.alert.loop_english = true;
    english(40000);
    spanish(32000);
    int steps = 0;
    window.on_progress = [&](int) {
        if (++steps == 12) // nine blocks, the bar back at 1, then two more: the loop went round
            window.abort = 1;
    };
    prompts.expect_message(PromptAnswer::ok, {}, alert_text::kEanStopped);
    qdeck::click_send_cap_msg(link, window, send);
    EXPECT_EQ(be(message(), 8, 4), 86400u);
    EXPECT_EQ(be(message(), 12, 4), 0u);
    const auto streams = ended_streams(1);
    ASSERT_EQ(streams.size(), 1u); // no Spanish
    EXPECT_GT(streams[0].bytes.size(), english_bytes.size());
    // Only whole 4096-byte blocks go round the loop: 9 × 4096 = 36864 of the 40000 bytes are sent,
    // then the tenth block starts again at the recording's beginning. The 3136-byte tail is
    // therefore expected not to be sent.
    EXPECT_EQ(Bytes(streams[0].bytes.begin(), streams[0].bytes.begin() + 4096 * 9),
              Bytes(english_bytes.begin(), english_bytes.begin() + 4096 * 9));
    EXPECT_EQ(Bytes(streams[0].bytes.begin() + 4096 * 9, streams[0].bytes.begin() + 4096 * 10),
              Bytes(english_bytes.begin(), english_bytes.begin() + 4096));
    EXPECT_EQ(streams[0].bytes.size(), 4096u * 11);
    EXPECT_EQ(audio().cap_started.size(), 1u);
    expect_road_closed();
}

TEST_F(CapSend, AbortBetweenTriesEndsBeforeAnyStream)
{
    // Every answer asks the device to wait, so the send keeps retrying until the abort set 300 ms
    // in ends it with at most one message sent.
    set_audio([](simdevice::AudioState& a) { a.cap_results = {0, 0, 0, 0}; });
    english(40000);
    later(300, [&] { window.abort = 1; }); // pressed while the device asks to wait
    prompts.expect_message(PromptAnswer::ok, {}, alert_text::kCapAborted);
    qdeck::click_send_cap_msg(link, window, send);
    EXPECT_LE(requests_of(coms::CMD_CAP_MESSAGE), 1u);
    EXPECT_EQ(audio().streams.size(), 0u);
    EXPECT_EQ(requests_of(coms::CMD_CAP_START), 0u);
    expect_road_closed();
}

TEST_F(CapSend, AbortWhileTheMessageAwaitsItsReplyIsTheOperatorsStop)
{
    simdevice::Fault silent;
    silent.kind = simdevice::Fault::Kind::silence;
    silent.command = coms::CMD_CAP_MESSAGE;
    // A `times` of -1 keeps the device silent to every CAP message request in this test.
    silent.times = -1;
    device.model().inject(silent);
    english(40000);
    // The time of the press is taken inside the callback so that the check measures how fast a
    // reply wait that never ends gives way to the abort: under 2 s.
    std::chrono::steady_clock::time_point pressed{};
    later(300, [&] {
        pressed = std::chrono::steady_clock::now();
        window.abort = 1;
    });
    prompts.expect_message(PromptAnswer::ok, {}, alert_text::kCapAborted);
    qdeck::click_send_cap_msg(link, window, send);
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(2));
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_EQ(audio().streams.size(), 0u);
    EXPECT_EQ(requests_of(coms::CMD_CAP_START), 0u);
    expect_road_closed();
}

TEST_F(CapSend, AbortWhileTheBoardIsAskedToRecordStillStartsTheAlert)
{
    english(40000);
    spanish(32000);
    // The abort comes when the terminal shows the line that opens the record port, between the
    // English stream and the Spanish one. The English stream must be complete, any later stream
    // must be empty, and the alert must still start once.
    window.on_terminal_line = [&](const std::string& line) {
        if (line == alert_text::kOpenRecordPort)
            window.abort = 1;
    };
    prompts.expect_message(PromptAnswer::ok, {}, audio_text::kUploadAborted);
    qdeck::click_send_cap_msg(link, window, send);
    const auto streams = ended_streams(1);
    ASSERT_FALSE(streams.empty());
    EXPECT_EQ(streams[0].bytes, english_bytes);
    for (size_t i = 1; i < streams.size(); ++i)
        EXPECT_TRUE(streams[i].bytes.empty()); // no Spanish audio
    EXPECT_EQ(requests_of(coms::CMD_CAP_START), 1u);
    expect_road_closed();
}

TEST_F(CapSend, RefusalsBeforeConnecting)
{
    // A header cut short is refused before any connection. So is a link that is not TCP. No TCP
    // connection is made for either refusal.
    send.alert.eas_header = "ZCZC-EAS-RWT-018000+0015-";
    prompts.expect_message(PromptAnswer::ok, {}, alert_text::kCapBadHeader);
    qdeck::click_send_cap_msg(link, window, send);
    link.state.tcp_link = false;
    prompts.expect_message(PromptAnswer::ok, {}, alert_text::kCapOnlyEthernet);
    qdeck::click_send_cap_msg(link, window, send);
    EXPECT_EQ(device.tcp_connections(), 0);
}

TEST_F(CapSend, AudioPortThatWillNotOpenStartsNoAlert)
{
    english(40000);
    // With nothing listening on the audio port, the alert must not start, and the operator gets
    // the not-started message.
    send.audio_port = 1; // nobody listens there
    prompts.expect_message(PromptAnswer::ok, alert_text::kCapNotStartedTitle, alert_text::kCapNotStarted);
    qdeck::click_send_cap_msg(link, window, send);
    EXPECT_EQ(requests_of(coms::CMD_CAP_START), 0u);
    EXPECT_EQ(messages().size(), 1u);
    expect_road_closed();
}

TEST_F(CapSend, AStreamCutShortStartsNoAlert)
{
    struct Case {
        const char* name;
        bool loop;
        size_t english, spanish;
        int cut_at; // the audio port resets the stream when the bar reaches this position
        bool in_spanish;
    };
    const Case cases[] = {
        {"English after its first block", false, 40000, 0, 2, false},
        {"English on its way", false, 40000, 0, 6, false},
        {"Spanish on its way", false, 40000, 36000, 4, true},
        {"EAN loop on its second round", true, 40000, 0, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.model().clear_requests();
        set_audio([&](simdevice::AudioState& a) {
            a.streams.clear();
            a.cap_started.clear();
        });
        send.alert.loop_english = c.loop;
        send.spanish_audio = false;
        english(c.english);
        if (c.spanish)
            spanish(c.spanish);
        // `in_stream` is true from the start for English cases and is set for Spanish ones when
        // the record-port line appears. `looped` starts true unless the case loops. `cut` is set
        // only when the audio port actually reset the stream, and it blocks any second cut.
        bool in_stream = !c.in_spanish, looped = !c.loop, cut = false;
        window.on_terminal_line = [&](const std::string& line) {
            if (line == alert_text::kOpenRecordPort)
                in_stream = true; // the Spanish stream comes next
        };
        window.on_progress = [&](int position) {
            if (position == 1 && c.loop && !cut)
                looped = true; // the bar went back to 1: the second round
            if (in_stream && looped && !cut && position == c.cut_at)
                cut = device.audio_port()->cut_stream();
        };
        prompts.clear_calls();
        prompts.expect_message(PromptAnswer::ok, alert_text::kCapNotStartedTitle, alert_text::kAudioStreamCut);
        qdeck::click_send_cap_msg(link, window, send);
        // The callbacks capture this iteration's locals by reference, so they are cleared before
        // those locals go out of scope.
        window.on_terminal_line = {};
        window.on_progress = {};
        EXPECT_TRUE(cut);
        EXPECT_EQ(requests_of(coms::CMD_CAP_START), 0u);
        EXPECT_TRUE(audio().cap_started.empty());
        EXPECT_EQ(messages().size(), 1u);
        expect_road_closed();
    }
}

// A board that neither closes nor resets after the end gives no sign either
// way: the alert starts once the short wait for one is over.
TEST_F(CapSend, ABoardThatKeepsTheAudioConnectionOpenStillGetsItsStart)
{
    // The board keeps the audio connection open after the end, so the send must end on its own
    // short wait and still start the alert, well within 20 s.
    device.audio_port()->hold_open_after_end(60000);
    // 40960 bytes is exactly ten 4096-byte blocks, so the whole recording goes as full blocks.
    english(40960);
    const auto began = std::chrono::steady_clock::now();
    qdeck::click_send_cap_msg(link, window, send);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20));
    EXPECT_EQ(audio().streams.at(0).bytes, english_bytes);
    EXPECT_EQ(audio().cap_started, std::vector<uint32_t>{kWhenUnix});
    expect_road_closed();
}

// The board closes its audio connection having read only part of a stream
// (the rest unread, or not yet come): the last write the kernel took is no
// sign that the board took it.
TEST_F(CapSend, AStreamTheBoardClosedEarlyStartsNoAlert)
{
    struct Case {
        size_t taken;
        bool in_spanish;
    };
    // The cases cover the board closing after 1 byte, at and just past the first block boundary
    // (4096, 4097), midway, and one byte short of the whole recording: 40959 of the 40960 English
    // bytes, or 31999 of the 32000 Spanish. In every case the alert must not start.
    const Case cases[] = {{1, false},     {4096, false},  {4097, false}, {20000, false},
                          {40959, false}, {31999, true}, {1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.taken << (c.in_spanish ? " of the Spanish" : " of the English"));
        device.model().clear_requests();
        set_audio([](simdevice::AudioState& a) {
            a.streams.clear();
            a.cap_started.clear();
        });
        send.spanish_audio = false;
        english(40960);
        if (c.in_spanish)
            spanish(32000);
        // The second argument chooses the stream to close: 0 for English, 1 for Spanish.
        device.audio_port()->close_stream_after(c.taken, c.in_spanish ? 1 : 0);
        prompts.clear_calls();
        prompts.expect_message(PromptAnswer::ok, alert_text::kCapNotStartedTitle, alert_text::kCapNotStarted);
        qdeck::click_send_cap_msg(link, window, send);
        EXPECT_EQ(requests_of(coms::CMD_CAP_START), 0u);
        EXPECT_TRUE(audio().cap_started.empty());
        EXPECT_EQ(messages().size(), 1u);
        expect_road_closed();
    }
}

} // namespace
} // namespace opstest
