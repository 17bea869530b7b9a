#pragma once
// "Program FLASH": the checked S-record lines programmed through the boot
// loader over the serial port, with the wait dialog's progress panel and
// ABORT, one message for the outcome and the traffic log "FlashUpload.LOG".

#include "firmware/flash_programmer.h"
#include "link/device_link.h"
#include "link/operation_view.h"
#include "util/quor_utils_save.h"

#include <functional>
#include <string>
#include <vector>

namespace qdeck {

inline constexpr const char* kFlashLogName = "FlashUpload.LOG";

namespace flash_text {
inline constexpr const char* kSrecordErrorTitle = "S-Record Error";
inline constexpr const char* kInvalidSrecord = "Invalid S-Record, Error Detected.";
inline constexpr const char* kSerialOnly = "This type of firmware file can only be programmed using a serial port";
inline constexpr const char* kAbortedTitle = "FLASH Programming Aborted";
inline constexpr const char* kAborted = "FLASH Programming Aborted by User";
inline constexpr const char* kEraseFailedTitle = "FLASH Erase Failed";
inline constexpr const char* kEraseFailed = "An Error Occurred while Erasing the FLASH";
inline constexpr const char* kProgramFailedTitle = "FLASH Program Failed";
inline constexpr const char* kProgramFailed = "An Error Occurred while Programming the FLASH";
inline constexpr const char* kLogNotSavedTitle = "FLASH Log Not Saved";
} // namespace flash_text

// What the operation needs of the window beside the link and the view.
struct FlashUploadHost {
    // From this call on the terminal keeps every line, however many its memo
    // shows, until its lines are taken.
    std::function<void()> keep_terminal_lines;
    std::function<std::vector<std::string>()> terminal_lines; // the terminal's lines, for the log
    std::string log_folder; // the folder of the last chosen file
};

// Saves `lines` as the traffic log in `folder`.
QuorUtils::SaveResult save_flash_log(const std::string& folder, const std::vector<std::string>& lines);

// Restarts the device into its boot loader (binary or ASCII by the link's
// protocol) and opens the serial link again to the boot loader with an ASCII
// ping only; true when it answered.
bool restart_to_serial_boot_loader(DeviceLink& link, int32_t restart_ms);

// Refuses an unchecked file and a link other than the serial port; otherwise
// connects, restarts the device into its boot loader and runs the sequence.
// True when everything was programmed.
bool program_flash(DeviceLink& link, OperationView& view, const FlashProgrammer& programmer,
                   const FlashUploadHost& host);

} // namespace qdeck
