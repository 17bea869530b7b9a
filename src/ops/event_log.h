#pragma once
// The device's event log: its download into the site's device-log file (the
// text road of current firmware, the record road of 6.95 and older) and its
// erasing. The page starts them and reloads its memo after.

#include "link/device_link.h"
#include "link/operation_view.h"
#include "ops/event_log_text.h"

#include <functional>
#include <string>

namespace event_log {

// How a download ended.
enum class Outcome {
    not_run,  // busy, not connected, or the log-on failed: already said
    failed,   // the box was shown
    no_new,   // nothing newer on the device
    aborted,
    file_error,
    done,
};

struct DownloadRequest {
    std::string log_file;
    int filter_item = 0; // the filter choice's item
    // The PC's local date and time for the header.
    std::function<std::string()> now = local_now_text;
};

// Application firmware above this version delivers ready text.
inline constexpr uint32_t kTextRoadAbove = 0x6005F;
// More failed records in a row than this end a text-road download.
inline constexpr int kFailuresInARow = 100;

class EventLog {
public:
    EventLog(qdeck::DeviceLink& link, qdeck::OperationView& view) : link_(link), view_(view) {}

    Outcome download(const DownloadRequest& request);
    // After the operator's OK to the warning; true when the device answered.
    bool erase();

private:
    class Download;

    qdeck::DeviceLink& link_;
    qdeck::OperationView& view_;
};

namespace text {
inline constexpr const char* kDownloadWait = "... Wait a Moment ...\nDownloading the Encoder/Decoder Log";
inline constexpr const char* kFailedTitle = "Log Download Failed";
inline constexpr const char* kQueryFailed = "An error occurred while trying to download the log.\nIf an alert is "
                                            "active download the log after the alert is finished.";
inline constexpr const char* kRecordsFailed = "An error occurred while trying to download the log";
inline constexpr const char* kRecordRoadFailed = "An error occurred while trying to download the log.";
inline constexpr const char* kNoNewLogs = "There are no new logs available in the Encoder/Decoder Log";
inline constexpr const char* kNoNewFiltered = " that match the requested log types";
inline constexpr const char* kFileError =
    "Encountered an error when opening the log file - cannot open the log file.";
inline constexpr const char* kWriteFailed = "The log file could not be written: the download was stopped.";
inline constexpr const char* kNextTakesTheRest = "The records not saved are downloaded again next time.";
inline constexpr const char* kCutShortLeft = "A record cut short is left at its end.";
inline constexpr const char* kMarkerLost =
    "Its last-log marker could not be written: the next download fetches every record again.";
inline constexpr const char* kNotComplete = "The log is not complete";
inline constexpr const char* kAborted = "Log Download Aborted by the User";
inline constexpr const char* kAbortedTitle = "Log Download Aborted";
inline constexpr const char* kEraseWarningTitle = "Warning - About to Delete the Internal Encoder/Decoder Log";
inline constexpr const char* kEraseWarning =
    "WARNING - Deleting the Encoder/Decoder Log will Remove All\nLog Entries from the Encoder/Decoder "
    "Non-Volatile Memory.\nMake Sure that the Log has been Downloaded and Saved Prior\nto Deleting the Log from "
    "the Encoder/Decoder Memory.";
inline constexpr const char* kEraseFailedTitle = "Erase Log Failed";
inline constexpr const char* kEraseFailed = "An error occurred while trying to erase the Encoder/Decoder log";
} // namespace text

} // namespace event_log
