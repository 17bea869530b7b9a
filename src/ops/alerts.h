#pragma once
// Test alerts: a composed EAS header or the end-of-message sent to the
// encoder, and the calibration tones.

#include "link/device_link.h"
#include "link/operation_view.h"
#include "ops/audio.h"

#include <string>

namespace qdeck {

// Shorter headers name no county.
inline constexpr size_t kMinEncoderHeader = 16;
// A duration of at least 15 minutes; from an hour on, whole or half hours.
bool valid_alert_duration(int hours, int minutes);

struct EncoderRequest {
    std::string header; // mmoEncHdr; ignored for the end-of-message
    bool end_of_message = false;
    int hours = 0, minutes = 15;
    bool audio_switch = false;
};
// Checks and sends; false when it was refused before anything was sent or the device did not take it.
bool send_to_encoder(DeviceLink& link, OperationView& view, const EncoderRequest& request);

// cbxAudioTone's items; "Attention Tone" goes to the DSP's attention tone.
inline constexpr const char* kToneItems[] = {"ATT 853Hz",    "ATT 960Hz",      "FSK 1562.5Hz",
                                             "FSK 2083.3Hz", "Attention Tone", "FSK Preamble"};
inline constexpr int kAttentionToneItem = 4;

struct ToneCommand {
    uint32_t word;
    Bytes payload;
};
// The command that starts item's tone.
ToneCommand tone_command(int item);

struct TonePress {
    int item = 0;
    bool down = true;
    bool audio_switch = false;
};
DspOutcome play_tone(DeviceLink& link, OperationView& view, const TonePress& press);

} // namespace qdeck
