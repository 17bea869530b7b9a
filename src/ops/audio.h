#pragma once
// The audio operations: the DSP's play, record and attention-tone toggles, the
// WAV conversion by sox, the upload of a converted file into a section, and
// the network board's recording, playback and queries.

#include "link/device_link.h"
#include "link/operation_view.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qdeck {

// cboAudioSection: item i is section i + 1.
inline constexpr const char* kAudioSectionItems[] = {"EAS", "Tune-To", "User 2", "User 3"};
// cboRECsrc: "Mic" records from source 12, "Ch n" from channel n.
inline constexpr const char* kRecordSourceItems[] = {"Mic", "Ch 1", "Ch 2", "Ch 3", "Ch 4", "Ch 5", "Ch 6"};
inline constexpr uint16_t kMicSource = 12;

uint16_t record_source_code(int item);
// The recording's length-limit word: 232 for the EAS section, 120 for the others.
uint16_t record_limit(int section);

enum class AudioToggle { play_audio, record_audio, play_tone };

struct DspPress {
    AudioToggle button = AudioToggle::play_audio;
    bool down = true;           // the button's state after the press
    int section = 1;            // 1..4
    uint16_t source = kMicSource;
    bool audio_switch = false;  // cbActivateAudioSwitch
};

enum class DspOutcome {
    done,
    not_sent, // no connect, no session: nothing reached the device
    refused,  // the device answered with an error code
    no_reply, // the command went out and nothing came back: it may have started
    still_selected, // the recording could not start, and its selection could not be released
};

// Plays or stops, records or stops, starts or stops the attention tone.
DspOutcome btnDSPplay(DeviceLink& link, OperationView& view, const DspPress& press);
// Whether a toggle stays down after this outcome: a pressed one when it may have
// started, a released one when its stop may not have gone through.
bool toggle_stays_down(bool pressed_down, DspOutcome outcome);

// ---- the WAV conversion ----
inline constexpr const char* kRawAudioName = "eas_audio.raw";
// The data folder's sox/, where the converter runs and leaves its output.
std::string sox_folder();
// The converter: sox/sox of the data folder, else sox on PATH; "" when neither is there.
std::string find_converter();
// The converter's argument list for `wav`, without the program.
std::vector<std::string> converter_arguments(const std::string& wav);
inline constexpr uint32_t kConvertTimeoutMs = 300000;

struct ConvertedAudio {
    std::string wav; // the chosen file
    std::string raw; // the converted file; "" when there is none
};
// Runs the converter on `wav` in sox/; the raw file's path, or "" after its
// box. Only a run that ends with exit code 0 and leaves the raw file converts.
// `cancelled` turning true (the wait dialog's CANCEL) ends the converter and
// its helpers at once, without a box.
std::string run_converter(const std::string& wav, const std::function<bool()>& cancelled = {});
// Asks for a WAV file, checks its duration for `section_item` (cboAudioSection's
// item; below 0 none) and converts it; raw is "" after a refusal or a cancel.
ConvertedAudio convert_wav_to_raw(int section_item, const std::function<bool()>& cancelled = {});
// The same with the wait dialog's "Converting Audio File" shown, whose CANCEL
// ends a converter that hangs; the dialog is left showing.
ConvertedAudio convert_wav_to_raw(DeviceLink& link, OperationView& view, int section_item);

// ---- device operations ----
inline constexpr uint32_t kUploadBlockData = 2640;
inline constexpr uint32_t kFirstUploadVersion = 0x70000;
void click_upload_audio(DeviceLink& link, OperationView& view, int section_item);

inline constexpr uint32_t kNicAudioBlock = 3200;
inline constexpr uint32_t kNicPlayLength = 480000;
void nic_audio_record(DeviceLink& link, OperationView& view, int section_item); // BitBtn1, "nic audio"
void nic_audio_play(DeviceLink& link, OperationView& view);                     // BitBtn2, "play nic"
// combo_nic_audio_test's item and spin_nic_audio_file's text ("GO").
void nic_audio_query(DeviceLink& link, OperationView& view, int item, const std::string& file_text);

} // namespace qdeck
