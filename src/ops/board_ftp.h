#pragma once
// A firmware file put on the network board's FTP server under its own name,
// outside the upgrade wizard. The board takes it from there; the program only
// transfers it and reports the outcome.

#include "link/device_link.h"

#include <string>

namespace board_ftp {

enum class Outcome {
    ignored,   // cancelled, or the choice is no regular file: nothing said
    busy,      // another operation runs
    succeeded, // the server confirmed the whole file
    failed,
};

// Button5: asks for the file, puts it and says how that went.
Outcome click_put_file(qdeck::DeviceLink& link, const std::string& configs_folder);
// The steps after the choice of `file`, without the closing message.
Outcome put_file(qdeck::DeviceLink& link, const std::string& file);

namespace text {
inline constexpr const char* kDialogTitle = "Firmware File";
inline constexpr const char* kDialogFilter = "QuorDECK Firmware Files|*.bin";
inline constexpr const char* kSucceeded = "File Transfer Succesful";
inline constexpr const char* kFailed = "File Transfer Failed";
inline constexpr const char* kUser = "Corvantix";
inline constexpr const char* kPassword = "quor";
} // namespace text

} // namespace board_ftp
