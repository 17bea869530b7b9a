// Test alerts to the encoder and the calibration tones.
#include "ops/alerts.h"

#include "link/device_operation.h"
#include "ops/alert_texts.h"
#include "platform/prompts.h"

namespace qdeck {

// 0 h 0 m is refused first. Then, from one hour up, 15 or 45 minutes is refused. Any other minute
// value passes, so 2 h 30 m and 0 h 20 m both return true.
bool valid_alert_duration(int hours, int minutes)
{
    if (hours < 1 && minutes < 1)
        return false;
    return !(hours > 0 && (minutes == 15 || minutes == 45));
}

bool send_to_encoder(DeviceLink& link, OperationView& view, const EncoderRequest& request)
{
    // The end-of-message skips both checks because its header and duration are not sent.
    if (!request.end_of_message) {
        if (request.header.size() < kMinEncoderHeader) {
            platform::inform("", alert_text::kNoCounty);
            return false;
        }
        if (!valid_alert_duration(request.hours, request.minutes)) {
            platform::inform("", alert_text::kBadDuration);
            return false;
        }
    }
    DeviceOperation op(link, view, {alert_text::kEncodeFailedTitle, alert_text::kEncodeFailed, Logon::always});
    if (!op.start())
        return false;
    // The reference binds a temporary std::string, which lives until the end of the function.
    const std::string& text = request.end_of_message ? std::string(alert_text::kEndOfMessage) : request.header;
    Bytes payload(text.begin(), text.end());
    // The trailing zero ends the text for the device.
    payload.push_back(0);
    // An empty reply means the device did not take the frame. Both a refusal and no answer count
    // as not sent.
    const bool sent = !link.transact(coms::build_frame(coms::CMD_ENCODE, payload, op.session(), 0), 0, 1, 0).empty();
    if (!sent)
        op.fail();
    // The audio switch goes out even after a failed encode, on the same session.
    if (request.audio_switch)
        link.transact(coms::build_int_command(coms::CMD_AUDIO_SWITCH, 1, 1, 0, op.session()), 0, 1, 0);
    return sent;
}

ToneCommand tone_command(int item)
{
    // Item 4 never reaches here from play_tone because it is handled first. It and any
    // out-of-range item fall to the default attention-tone command.
    switch (item) {
    case 0: return {coms::CMD_TONE_853, {}};
    case 1: return {coms::CMD_TONE_960, {}};
    case 2: return {coms::CMD_TONE_FSK, {0x00}};
    case 3: return {coms::CMD_TONE_FSK, {0xFF}};
    case 5: return {coms::CMD_TONE_FSK, {0xAB}};
    default: return {coms::CMD_ATTENTION_TONE, {}};
    }
}

DspOutcome play_tone(DeviceLink& link, OperationView& view, const TonePress& press)
{
    if (press.item == kAttentionToneItem)
        return btnDSPplay(link, view, {AudioToggle::play_tone, press.down, 1, kMicSource, press.audio_switch});
    DeviceOperation op(link, view, {alert_text::kToneFailedTitle, alert_text::kToneFailed, Logon::always});
    if (!op.start())
        return DspOutcome::not_sent;
    const ToneCommand c = press.down ? tone_command(press.item) : ToneCommand{coms::CMD_TONE_STOP, {}};
    DspOutcome outcome = DspOutcome::done;
    if (link.transact(coms::build_frame(c.word, c.payload, op.session(), 0), 0, 1, 0).empty()) {
        // kNoReply means the command may have started, so it is told apart from a refusal.
        outcome = link.state.last_result == coms::kNoReply ? DspOutcome::no_reply : DspOutcome::refused;
        op.fail();
    }
    // Released, the switches always fall back; pressed, only when asked.
    if (!press.down || press.audio_switch)
        link.transact(coms::build_int_command(coms::CMD_AUDIO_SWITCH, 1, press.down ? 1 : 0, 0, op.session()), 0, 1,
                      0);
    return outcome;
}

} // namespace qdeck
