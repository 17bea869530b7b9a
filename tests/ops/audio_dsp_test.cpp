// The DSP toggles and the calibration tones: the commands of each press in
// order, and when a pressed toggle stays down.
#include "ops_fixture.h"

#include "ops/alert_texts.h"
#include "ops/alerts.h"
#include "ops/audio.h"
#include "ops/audio_texts.h"

namespace opstest {
namespace {

using platform::PromptAnswer;
using qdeck::AudioToggle;
using qdeck::DspOutcome;
using simdevice::Fault;

// Pairs a command word with the payload prefix to check: expect_sent compares only the first
// want.payload.size() bytes, so an empty payload checks the word alone.
struct Sent {
    uint32_t word;
    Bytes payload; // the leading bytes that matter
};

// Reads the simulated device's request log and drops the session traffic (logon, logoff, ping,
// board-info query), so each case sees only the commands its press caused, in the order the device
// got them.
class DspPresses : public OpsTest {
public:
    // The commands after the logon and before the logoff.
    std::vector<Sent> sent()
    {
        // Covers everything since the last clear_requests, so callers clear the log before each
        // press.
        std::vector<Sent> out;
        for (const auto& r : device.model().requests())
            if (r.command != coms::CMD_LOGON && r.command != coms::CMD_LOGOFF && r.command != coms::CMD_PING &&
                r.command != coms::CMD_QUERY_BOARD_INFO)
                out.push_back({r.command, r.payload});
        return out;
    }
    // Counts must match exactly, then each word must match and each sent payload must start with
    // the wanted bytes; last, logons and logoffs since the clear must be equal in number, so every
    // session the press opened was closed.
    void expect_sent(const std::vector<Sent>& want)
    {
        const auto got = sent();
        // A fatal assert here keeps the loop from indexing past the shorter list.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].word, want[i].word) << i;
            // Guards the iterator arithmetic below, which would run past a payload shorter than
            // the wanted prefix.
            ASSERT_GE(got[i].payload.size(), want[i].payload.size()) << i;
            EXPECT_EQ(Bytes(got[i].payload.begin(), got[i].payload.begin() + std::ptrdiff_t(want[i].payload.size())),
                      want[i].payload)
                << i;
        }
        EXPECT_EQ(requests_of(coms::CMD_LOGON), requests_of(coms::CMD_LOGOFF));
    }
};

// For tone and play presses the last flag adds a CMD_AUDIO_SWITCH (1 on press, 0 on release); the
// record presses send none even with it set. The record start payload carries the item (4 or 1),
// the source code (3 or 12) and a closing limit byte: 0x78 (120) for item 4, 232 for item 1, the
// same 232 that record_limit(1) returns below.
TEST_F(DspPresses, CommandsOfEachToggle)
{
    using namespace coms;
    struct Case {
        const char* name;
        qdeck::DspPress press;
        std::vector<Sent> want;
    };
    const Case cases[] = {
        {"tone down, switch", {AudioToggle::play_tone, true, 1, 12, true}, {{CMD_ATTENTION_TONE, {}}, {CMD_AUDIO_SWITCH, {1}}}},
        {"tone up, switch", {AudioToggle::play_tone, false, 1, 12, true}, {{CMD_AUDIO_SILENT, {}}, {CMD_AUDIO_SWITCH, {0}}}},
        {"tone down", {AudioToggle::play_tone, true, 1, 12, false}, {{CMD_ATTENTION_TONE, {}}}},
        {"play Tune-To, switch", {AudioToggle::play_audio, true, 2, 12, true}, {{CMD_AUDIO_PLAY, {0, 2}}, {CMD_AUDIO_SWITCH, {1}}}},
        {"play stop", {AudioToggle::play_audio, false, 2, 12, false}, {{CMD_AUDIO_PLAY_STOP, {}}}},
        {"record Ch 3 into User 3", {AudioToggle::record_audio, true, 4, qdeck::record_source_code(3), true},
         {{CMD_AUDIO_RECORD_SELECT, {0, 4}}, {CMD_AUDIO_RECORD_START, {0, 4, 0, 3, 0, 0x78}}}},
        {"record Mic into EAS", {AudioToggle::record_audio, true, 1, qdeck::record_source_code(0), false},
         {{CMD_AUDIO_RECORD_SELECT, {0, 1}}, {CMD_AUDIO_RECORD_START, {0, 1, 0, 12, 0, 232}}}},
        {"record stop", {AudioToggle::record_audio, false, 4, 3, true}, {{CMD_AUDIO_RECORD_STOP, {}}}},
    };
    // One connection serves every case; clearing the log per case keeps each expect_sent to its
    // own press.
    ASSERT_TRUE(connect(linktest::Via::tcp));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.model().clear_requests();
        EXPECT_EQ(qdeck::btnDSPplay(link, window, c.press), DspOutcome::done);
        expect_sent(c.want);
        EXPECT_TRUE(window.pages);
        EXPECT_FALSE(window.dialog);
    }
    // The device state shows the last writes of the run: the record stop left recording at 0, the
    // Mic record set source 12 and the stop did not change it, and the Tune-To play was the last
    // to set the switch, to 1.
    const auto a = audio();
    EXPECT_EQ(a.recording, 0);
    EXPECT_EQ(a.record_source, 12);
    EXPECT_EQ(a.audio_switch, 1);
}

// commands counts the filtered requests after the fault. The start-refused case counts 3: select,
// start and the stop that releases the selection, which the check after the loop confirms.
TEST_F(DspPresses, FailureDecidesWhetherTheToggleStaysDown)
{
    struct Case {
        const char* name;
        qdeck::DspPress press;
        Fault::Kind fault;
        int32_t code;
        uint32_t on;
        DspOutcome outcome;
        size_t commands; // sent after the logon
    };
    using coms::CMD_AUDIO_PLAY;
    using coms::CMD_AUDIO_RECORD_SELECT;
    using coms::CMD_AUDIO_RECORD_START;
    const qdeck::DspPress play{AudioToggle::play_audio, true, 1, 12, true};
    const qdeck::DspPress record{AudioToggle::record_audio, true, 3, 12, true};
    const Case cases[] = {
        {"play refused", play, Fault::Kind::nak, -2, CMD_AUDIO_PLAY, DspOutcome::refused, 2},
        {"play unanswered (the link drops)", play, Fault::Kind::disconnect, 0, CMD_AUDIO_PLAY, DspOutcome::no_reply, 2},
        {"select refused: one box, no start", record, Fault::Kind::nak, -3, CMD_AUDIO_RECORD_SELECT,
         DspOutcome::refused, 1},
        {"start refused: the selection released", record, Fault::Kind::nak, -2, CMD_AUDIO_RECORD_START,
         DspOutcome::refused, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.model().clear_requests();
        // One fault per case on the command in c.on; nak_result is the code the device refuses
        // with.
        Fault f;
        f.kind = c.fault;
        f.command = c.on;
        f.nak_result = c.code;
        f.cut_after = 0;
        device.model().inject(f);
        // Each failure must show exactly one message, answered OK; clear_calls resets the count
        // for the next case.
        prompts.expect_message(PromptAnswer::ok);
        const DspOutcome got = qdeck::btnDSPplay(link, window, c.press);
        EXPECT_EQ(got, c.outcome);
        // Among these outcomes only no_reply keeps a pressed toggle down: a refusal puts it back
        // up, while an unanswered press may still have started.
        EXPECT_EQ(qdeck::toggle_stays_down(true, got), c.outcome == DspOutcome::no_reply);
        EXPECT_EQ(sent().size(), c.commands);
        EXPECT_EQ(messages().size(), 1u);
        prompts.clear_calls();
        EXPECT_TRUE(window.pages);
    }
    // The log now holds only the last case, the refused start, whose final command is the stop,
    // and the device's selection is back to 0.
    EXPECT_EQ(sent().back().word, coms::CMD_AUDIO_RECORD_STOP) << "the refused start released its selection";
    EXPECT_EQ(audio().record_select, 0);
    // Nothing reached the device: back up, and the connect said why.
    EXPECT_FALSE(qdeck::toggle_stays_down(true, DspOutcome::not_sent));
    EXPECT_FALSE(qdeck::toggle_stays_down(false, DspOutcome::done));
    // A stop that did not surely go through leaves what plays playing: the toggle stays down to be pressed again.
    for (const DspOutcome stop : {DspOutcome::not_sent, DspOutcome::refused, DspOutcome::no_reply})
        EXPECT_TRUE(qdeck::toggle_stays_down(false, stop)) << int(stop);
}

// A selection that will not be released keeps the toggle down, so that its next press stops.
TEST_F(DspPresses, ASelectionThatWillNotBeReleasedKeepsTheToggleDown)
{
    ASSERT_TRUE(connect(linktest::Via::tcp));
    device.model().clear_requests();
    Fault refuse;
    refuse.kind = Fault::Kind::nak;
    // Both faults go in before the press. The refused stop is what turns a failed start into
    // still_selected instead of refused: select, start and stop are the three commands counted.
    for (uint32_t on : {coms::CMD_AUDIO_RECORD_START, coms::CMD_AUDIO_RECORD_STOP}) {
        refuse.command = on;
        device.model().inject(refuse);
    }
    prompts.expect_message(PromptAnswer::ok, audio_text::kRecordStartFailedTitle);
    const DspOutcome kept = qdeck::btnDSPplay(link, window, {AudioToggle::record_audio, true, 3, 12, true});
    EXPECT_EQ(kept, DspOutcome::still_selected);
    EXPECT_TRUE(qdeck::toggle_stays_down(true, kept));
    EXPECT_EQ(sent().size(), 3u);
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_TRUE(window.pages);
}

// Items 2, 3 and 5 all send CMD_TONE_FSK and differ only by their payload byte (0x00, 0xFF, 0xAB).
// Each item is pressed and then released with the log cleared in between, so each release is
// checked on its own.
TEST_F(DspPresses, ToneItems)
{
    struct Case {
        int item;
        uint32_t word;
        Bytes payload;
    };
    const Case cases[] = {
        {0, coms::CMD_TONE_853, {}},       {1, coms::CMD_TONE_960, {}},       {2, coms::CMD_TONE_FSK, {0x00}},
        {3, coms::CMD_TONE_FSK, {0xFF}},   {4, coms::CMD_ATTENTION_TONE, {}}, {5, coms::CMD_TONE_FSK, {0xAB}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        device.model().clear_requests();
        EXPECT_EQ(qdeck::play_tone(link, window, {c.item, true, false}), DspOutcome::done);
        expect_sent({{c.word, c.payload}});
        device.model().clear_requests();
        // Released, the tone stops and the switches fall back (the attention tone only when asked).
        EXPECT_EQ(qdeck::play_tone(link, window, {c.item, false, false}), DspOutcome::done);
        if (c.item == qdeck::kAttentionToneItem)
            expect_sent({{coms::CMD_AUDIO_SILENT, {}}});
        else
            expect_sent({{coms::CMD_TONE_STOP, {}}, {coms::CMD_AUDIO_SWITCH, {0}}});
    }
    // Every release stopped its tone, so none is left playing.
    EXPECT_EQ(audio().tone, 0u);
}

// The header goes out as text followed by a zero byte at index header.size(). The second call,
// with its flag set and no text, makes the device record the end of message as "NNNN".
TEST_F(DspPresses, EncoderHeaderAndEndOfMessage)
{
    const std::string header = "ZCZC-EAS-RWT-018000+0015-3461200-CAP SOFT-";
    EXPECT_TRUE(qdeck::send_to_encoder(link, window, {header, false, 0, 15, true}));
    EXPECT_TRUE(qdeck::send_to_encoder(link, window, {"", true, 0, 0, false}));
    const auto a = audio();
    EXPECT_EQ(a.encoded, (std::vector<std::string>{header, "NNNN"}));
    EXPECT_EQ(a.audio_switch, 1);
    const auto encodes = requests_for(coms::CMD_ENCODE);
    ASSERT_EQ(encodes.size(), 2u);
    EXPECT_EQ(encodes[0].payload[header.size()], 0); // the terminating byte

    // Refusals before anything is sent; a failed encode still sets the switch.
    device.model().clear_requests();
    // Both refusals come before any request: the first header lists no county, and 1:15 is a
    // duration that MinimumAndHalfHours rejects.
    prompts.expect_message(PromptAnswer::ok, {}, "No County Selected");
    EXPECT_FALSE(qdeck::send_to_encoder(link, window, {"ZCZC-EAS-RWT-", false, 0, 15, false}));
    prompts.expect_message(PromptAnswer::ok, {}, "Invalid EAS Duration");
    EXPECT_FALSE(qdeck::send_to_encoder(link, window, {header, false, 1, 15, false}));
    EXPECT_EQ(device.model().requests().size(), 0u);
    Fault f;
    f.kind = Fault::Kind::nak;
    f.command = coms::CMD_ENCODE;
    f.nak_result = -3;
    // A busy refusal (-3) fails the encode and shows "Busy", yet the switch command is still sent
    // once.
    device.model().inject(f);
    prompts.expect_message(PromptAnswer::ok, alert_text::kEncodeFailedTitle, "Busy");
    EXPECT_FALSE(qdeck::send_to_encoder(link, window, {header, false, 0, 15, true}));
    EXPECT_EQ(requests_of(coms::CMD_AUDIO_SWITCH), 1u);
}

// Zero is below the minimum. Under one hour the quarter hours pass; from one hour on only whole
// and half hours pass, up to 24:00.
TEST(AlertDuration, MinimumAndHalfHours)
{
    struct Case {
        int hours, minutes;
        bool valid;
    };
    const Case cases[] = {{0, 0, false}, {0, 15, true}, {0, 45, true}, {1, 15, false}, {1, 45, false},
                          {1, 0, true},  {1, 30, true}, {24, 0, true}};
    for (const Case& c : cases)
        EXPECT_EQ(qdeck::valid_alert_duration(c.hours, c.minutes), c.valid) << c.hours << ":" << c.minutes;
}

// Items -1 and 0 both map to code 12, and items 1 to 6 map to themselves.
TEST(RecordSource, ItemsToCodes)
{
    EXPECT_EQ(qdeck::record_source_code(-1), 12);
    EXPECT_EQ(qdeck::record_source_code(0), 12);
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(qdeck::record_source_code(i), i);
    EXPECT_EQ(qdeck::record_limit(1), 232);
    EXPECT_EQ(qdeck::record_limit(2), 120);
}

} // namespace
} // namespace opstest
