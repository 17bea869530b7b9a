#pragma once
// The pieces of the event-log download that touch neither the link nor the
// screen: the download filters, the last-log marker at the end of the site's
// device log, the query payloads, the download header and the record-road
// line decoder.

#include "config/endec_log.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace event_log {

using Bytes = std::vector<uint8_t>;

// Record types a filtered download asks for, and the header's line for it.
struct LogFilter {
    uint16_t lowest;
    uint16_t highest;
    const char* description;
};
// By item of the filter choice; item 0 ("All") and any unknown item: none.
std::optional<LogFilter> filter_of(int item);
inline constexpr const char* kFilterItems[] = {"All", "All Alert Activity", "Alert RX/TX", "Alert Status",
                                               "System Status"};

// The marker proper: "<<LAST LOG = IIII, SSSSSSSS>>".
inline constexpr std::string_view kMarkerStart = "<<LAST LOG = ";
inline constexpr size_t kMarkerLength = 29;
// How far back from the end of the file a marker is looked for.
inline constexpr size_t kMarkerSearch = 37;
// Device stamps outside [kFirstStamp, kStampLimit) are not taken from a marker.
inline constexpr uint32_t kFirstStamp = 144392400;
inline constexpr uint32_t kStampLimit = 1577941200;

// "\r\n" and the marker.
std::string marker_line(uint32_t index, uint32_t stamp);

// A marker found in the last bytes of the file.
struct FoundMarker {
    int64_t offset = 0; // of its first character in the file
    std::string text;   // from its first character to the end of the file
    uint32_t stamp = 0; // 0 when absent, not hex or out of range
};
// `tail` is the file's last 37 bytes (29 when it has fewer; nothing shorter);
// `file_size` places it.
std::optional<FoundMarker> find_marker(std::string_view tail, int64_t file_size);
// How many bytes of the end of a file of this size are searched.
size_t marker_tail_length(int64_t file_size);

// The text-road queries.
Bytes query_payload(uint32_t stamp, const std::optional<LogFilter>& filter);
Bytes next_query_payload(uint16_t index, const LogFilter& filter);

// "major.minor" with the minor as two digits; the major in the high 16 bits.
std::string version_text(uint32_t version);

struct HeaderFacts {
    std::string now;              // the PC's local date and time
    std::optional<LogFilter> filter;
    uint32_t records = 0;         // announced without a filter
    uint32_t firmware = 0;        // application version word
    uint32_t nic_firmware = 0;    // 0: no network board
};
std::string text_road_header(const HeaderFacts& facts);
std::string record_road_header(const std::string& now, uint32_t count);
// "\r\n", 80 asterisks, "\r\n".
std::string separator();

// The PC's local date and time, as the headers show it.
std::string local_now_text();

// The name a log is saved under: the chosen file name up to its first point,
// then ".txt", in the chosen folder (a point in a folder name stays).
std::string save_name(const std::string& chosen);

// Record road: decodes one reply into the formatters. False when the line is
// too short, its type unknown or its body fails the type's length test;
// nothing is written then.
bool decode_record_line(std::string_view reply, endec_log::LogSink& sink);
// The line inside a reply: after the first SOH, before the first ACK or zero byte.
std::string_view record_line_of(std::string_view reply);

} // namespace event_log
