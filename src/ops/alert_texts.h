/*
 * Holds each text shown to the operator by the test-alert, tone and CAP code, one constant per
 * text, so that callers refer to a single copy. send_to_encoder and play_tone pair a title
 * constant with a message constant when they build a DeviceOperation, and show the single-message
 * constants on their own through platform::inform with an empty title. Every value is a string
 * literal with static storage, so the pointers stay valid for the whole run.
 */
#pragma once
// What the test alerts, tones and CAP alerts say to the operator, each text once.

namespace alert_text {

// Shown when a header that is not an end-of-message is shorter than kMinEncoderHeader (16 bytes),
// so the encoder is never contacted.
inline constexpr const char* kNoCounty =
    "Invalid EAS Message - No County Selected\n\nAt least one County must be added to the EAS Message.\n\nSelect at "
    "least one County and then try again.";
// Shown when valid_alert_duration refuses a duration. That check rejects only two cases: 0 h 0 m,
// and 15 or 45 minutes once the hours are 1 or more. For example, 0 h 45 m passes and 1 h 15 m
// fails.
inline constexpr const char* kBadDuration =
    "Invalid EAS Duration.\n\nThe Minimum Duration is 15 minutes.\nIf the duration is an hour or greater\nthe minutes "
    "must be set to either 0 or 30.\n\nEnter a valid EAS duration and then try again.";
// This title and kEncodeFailed are handed to DeviceOperation as the box for a failed encode.
inline constexpr const char* kEncodeFailedTitle = "Encode EAS Alert Failed";
inline constexpr const char* kEncodeFailed = "An error occurred while encoding the alert";
inline constexpr const char* kToneFailedTitle = "Tone Playback Failed";
inline constexpr const char* kToneFailed = "An error occurred trying to start/stop the tone playback";
// Sent in place of the header when the request is an end-of-message. It goes out with the same
// trailing zero byte as a header.
inline constexpr const char* kEndOfMessage = "NNNN";

// The CAP texts below follow the same pattern: a title ends in "Title" and sits next to its
// message.
inline constexpr const char* kCapOnlyEthernet =
    "CAP Alerts can only be uploaded from the Ethernet Port\nSelect Ethernet Communications and then try again";
inline constexpr const char* kCapBadHeader =
    "Invalid EAS Header Text, enter valid header text and try again\nEnter Valid EAS Header Text and then try again";
inline constexpr const char* kUploadingCap = "... Wait a Moment ...\nUploading CAP Alert";
inline constexpr const char* kCapAborted = "CAP Alert has been aborted by an operator";
inline constexpr const char* kCapRejected = "CAP Message was Rejected";
inline constexpr const char* kCapFailed = "An error occurred while uploading the CAP-EAS message";
inline constexpr const char* kStreamingEan = "... Wait a Moment ...\nStreaming EAN Audio";
inline constexpr const char* kUploadingEnglish = "... Wait a Moment ...\nUploading English Audio";
inline constexpr const char* kUploadingSpanish = "... Wait a Moment ...\nUploading Spanish Audio";
inline constexpr const char* kEanStopped = "The EAN Alert has been stopped by an operator";
inline constexpr const char* kOpenCommandPort = "Open Command Port";
inline constexpr const char* kCapStartFailed = "An error occurred while starting the CAP message";
inline constexpr const char* kOpenRecordPort = "Open Port and send Start Audio Recording command";
inline constexpr const char* kNicRecordFailed = "An error occurred while starting nic audio recording";
inline constexpr const char* kOpenAudioPort = "Open Audio Port";
inline constexpr const char* kAudioReadError = "Error reading audio file";
inline constexpr const char* kCapAudioNotSavedTitle = "CAP Audio File Error";
inline constexpr const char* kCapNotStartedTitle = "CAP Alert Not Started";
inline constexpr const char* kCapNotStarted =
    "The alert audio did not reach the Encoder/Decoder in full, so the CAP alert was not started.";
// Unlike kCapNotStarted, this text names the port closing early rather than the alert not
// starting.
inline constexpr const char* kAudioStreamCut = "The audio port closed before all of the audio was taken.";

// These are file names, not texts for the operator; they name the raw English and Spanish CAP
// audio.
inline constexpr const char* kEnglishRaw = "cap_eng_audio.raw";
inline constexpr const char* kSpanishRaw = "cap_span_audio.raw";

} // namespace alert_text
