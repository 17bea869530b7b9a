// The DSP toggles: playback, recording and the attention tone.
#include "ops/audio.h"

#include "link/device_operation.h"
#include "ops/audio_texts.h"
#include "ops/op_support.h"

#include <optional>

namespace qdeck {

uint16_t record_source_code(int item) { return item < 1 || item > 6 ? kMicSource : uint16_t(item); }

uint16_t record_limit(int section) { return section == 1 ? 232 : 120; }

bool toggle_stays_down(bool pressed_down, DspOutcome outcome)
{
    // A stop that did not surely reach the device leaves what plays playing (on air): the toggle stays down.
    if (!pressed_down)
        return outcome != DspOutcome::done;
    return outcome == DspOutcome::done || outcome == DspOutcome::no_reply || outcome == DspOutcome::still_selected;
}

namespace {

Bytes u16(uint32_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }

struct DspCommand {
    uint32_t word;
    Bytes payload;
    std::optional<uint8_t> audio_switch; // sent after the command
};

DspCommand command_for(const DspPress& p)
{
    const auto switch_to = [&](uint8_t v) { return p.audio_switch ? std::optional<uint8_t>(v) : std::nullopt; };
    switch (p.button) {
    case AudioToggle::play_tone:
        return p.down ? DspCommand{coms::CMD_ATTENTION_TONE, {}, switch_to(1)}
                      : DspCommand{coms::CMD_AUDIO_SILENT, {}, switch_to(0)};
    case AudioToggle::play_audio:
        return p.down ? DspCommand{coms::CMD_AUDIO_PLAY, u16(uint32_t(p.section)), switch_to(1)}
                      : DspCommand{coms::CMD_AUDIO_PLAY_STOP, {}, switch_to(0)};
    case AudioToggle::record_audio:
        return p.down ? DspCommand{coms::CMD_AUDIO_RECORD_SELECT, u16(uint32_t(p.section)), std::nullopt}
                      : DspCommand{coms::CMD_AUDIO_RECORD_STOP, {}, std::nullopt};
    }
    return {};
}

DspOutcome outcome_of(int32_t result) { return result == coms::kNoReply ? DspOutcome::no_reply : DspOutcome::refused; }

} // namespace

DspOutcome btnDSPplay(DeviceLink& link, OperationView& view, const DspPress& press)
{
    DeviceOperation op(link, view, {audio_text::kPlayRecordFailedTitle, audio_text::kPlayRecordFailed, Logon::always});
    if (!op.start())
        return DspOutcome::not_sent;
    const DspCommand c = command_for(press);
    DspOutcome outcome = DspOutcome::done;
    if (link.transact(coms::build_frame(c.word, c.payload, op.session(), 0), 0, 1, 0).empty()) {
        outcome = outcome_of(link.state.last_result);
        op.fail();
        if (press.button == AudioToggle::record_audio)
            return outcome; // nothing selected: no recording to start
    }
    if (c.audio_switch)
        link.transact(coms::build_int_command(coms::CMD_AUDIO_SWITCH, 1, *c.audio_switch, 0, op.session()), 0, 1, 0);
    if (press.button == AudioToggle::record_audio && press.down) {
        Bytes start = u16(uint32_t(press.section));
        for (uint32_t v : {uint32_t(press.source), uint32_t(record_limit(press.section))})
            for (uint8_t b : u16(v))
                start.push_back(b);
        if (link.transact(coms::build_frame(coms::CMD_AUDIO_RECORD_START, start, op.session(), 0), 0, 1, 0).empty()) {
            outcome = outcome_of(link.state.last_result);
            report_failure(link, link.state.last_result, audio_text::kRecordStartFailed,
                           audio_text::kRecordStartFailedTitle);
            // The device took the selection: release it, so that it agrees with the
            // toggle coming up; if it will not, the toggle stays down and its next press stops.
            if (outcome == DspOutcome::refused &&
                link.transact(coms::build_frame(coms::CMD_AUDIO_RECORD_STOP, {}, op.session(), 0), 0, 1, 0).empty())
                outcome = DspOutcome::still_selected;
        }
    }
    return outcome;
}

} // namespace qdeck
