/*
 * Holds each text shown to the operator by the audio operations, one constant per text. The DSP
 * toggles, the WAV conversion, the audio upload and the network-board recording and query code all
 * refer to these constants, so each text exists once. Title constants end in "Title" and are
 * paired with the message next to them. The single-message constants are shown through
 * platform::inform with an empty title. All values are string literals with static storage.
 */
#pragma once
// What the audio operations say to the operator, each text once.

namespace audio_text {

// btnDSPplay gives this pair to DeviceOperation, so it covers a failed play, stop, record select
// or attention-tone command.
inline constexpr const char* kPlayRecordFailedTitle = "Audio Play/Record Failed";
inline constexpr const char* kPlayRecordFailed = "An error occurred while recording/playing audio";
// This pair is reported when the record-start frame fails after the section was already selected.
// That failure can leave the recording still selected.
inline constexpr const char* kRecordStartFailedTitle = "Start Audio Record Failed";
inline constexpr const char* kRecordStartFailed = "An error occurred while starting the audio recording";

inline constexpr const char* kWavDialogTitle = "Alert Audio File";
// The filter is a description and a pattern separated by '|', one pair per filter.
inline constexpr const char* kWavFilter = "WAV Audio Files|*.wav";
inline constexpr const char* kWavErrorTitle = "WAV Audio File Error";
inline constexpr const char* kWavError = "Error Opening WAV Audio File";
inline constexpr const char* kTruncatedTitle = "Warning, WAV File Will Be Truncated";
// This applies to user sections, which have a one-minute limit, while kEasTruncated covers the EAS
// section's two-minute limit. The text's own wording lets the operator continue or abort.
inline constexpr const char* kUserTruncated =
    "Warning, the selected QuorDECK User Audio File has a\nmaximum length of 1 minute. The WAV file duration exceeds\n"
    "this limit and will be truncated if the file is uploaded.\n\nPress OK to Continue with the upload or Cancel to "
    "Abort.";
inline constexpr const char* kEasTruncated =
    "Warning, the selected QuorDECK EAS Audio File has a maximum\nlength of 2 minutes. The WAV file duration exceeds "
    "this limit\nand will be truncated if the file is uploaded.\n\nPress OK to Continue or Cancel to Abort.";
inline constexpr const char* kConverterMissingTitle = "Error - Cannot Convert Audio";
// Meant for when no converter is found: neither sox in the data folder's sox/ nor sox on PATH.
inline constexpr const char* kConverterMissing =
    "Cannot convert the WAV audio file to the correct format for the QuorDECK.\nThe audio conversion application is "
    "missing. Contact customer support or\nre-install the latest version of the QuorDECK Configuration software.";
inline constexpr const char* kConvertFailedTitle = "Error - Converting Audio Format";
inline constexpr const char* kConvertFailed =
    "An error occurred while converting the audio\nfile to the format required by the QuorDECK.";

// click_upload_audio shows this and returns before any operation starts when the link is not over
// TCP.
inline constexpr const char* kUploadOnlyEthernet =
    "Audio can only be uploaded from the Ethernet Port\nSelect Ethernet Communications and then try again";
// Shown when RawAudioFile::open fails on the converted file, with the EAS or user size limit
// chosen by section.
inline constexpr const char* kCannotOpenRaw =
    "Encountered an error when opening the audio file - cannot open the audio file.";
// Shown when the converted file is shorter than kMinRawAudio, before the device is contacted.
inline constexpr const char* kInvalidAudioData = "Invalid Audio Data - Aborting Upload.";
// Shown when the site's main_version is below kFirstUploadVersion. A device that never answered
// the version question gets kUploadStartFailed instead.
inline constexpr const char* kUploadUnsupported =
    "Uploading audio files is not supported by the connected Encoder/Decoder.\nThe Encoder/Decoder firmware must be "
    "Version 7.00 or greater for this feature.";
inline constexpr const char* kUploadingAudio = "... Wait a Moment ...\nUploading Audio File";
// Also used with kNoReply when board_checked is false, since such a device is treated as silent
// rather than old.
inline constexpr const char* kUploadStartFailed = "An error occurred while trying to start the audio upload";
// send_blocks shows this when op.aborted() turns true after a block. The closing end block is
// still sent afterwards.
inline constexpr const char* kUploadAborted = "Upload audio file has been aborted by an operator";
// Reported when a block's result is anything but 1, including a retried block that stayed busy.
inline constexpr const char* kUploadDataFailed = "An error occurred while uploading audio data";

inline constexpr const char* kConvertingAudio = "... Wait a Moment ...\nConverting Audio File";
inline constexpr const char* kInvalidAudioFile = "Invalid Audio File";
inline constexpr const char* kConnecting = "... Wait a Moment ...\nConnecting";
inline constexpr const char* kNicStartFailed = "An error occurred while starting the NIC audio recording";
// The message keeps its own spelling; only the text shown changes if it is edited.
inline constexpr const char* kNicStopFailed = "An error occurred while stoping the NIC audio recording";
inline constexpr const char* kNicPlayFailed = "An error occurred while starting audio playback";
inline constexpr const char* kUploadingData = "... Wait a Moment ...\nUploading Data";

inline constexpr const char* kSelectEthernet = "Select Ethernet Communications and then try again";
// The query and play prefixes end in a space so that the value appended after them reads apart.
inline constexpr const char* kQueryLength = "Query NIC Audio File Length: ";
inline constexpr const char* kQueryBuffer = "Query NIC Audio Buffer Available: ";
inline constexpr const char* kPlayFile = "Play NIC Audio File: ";

} // namespace audio_text
