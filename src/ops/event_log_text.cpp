/*
 * Supports the event-log download with the four filter choices, the big-endian payloads of the log
 * queries, and the last-log marker that ends the file. The marker is built as a line, and later
 * found again in the file's tail, where its offset and stamp are recovered. The file also builds
 * the separator and the two headers, derives a ".txt" save name, and formats the local time for
 * headers.
 */
#include "ops/event_log_text.h"

#include "config/endec_log_time.h"
#include "util/quor_utils_text.h"

#include <array>
#include <ctime>

namespace event_log {

namespace {

constexpr std::array<LogFilter, 4> kFilters{{
    {60, 69, "All Alert Activity Information"},
    {64, 69, "Receive and Transmit Alert Information Only"},
    {60, 62, "Alert Playback Status Information Only"},
    {51, 57, "System Activity Information Only"},
}};

constexpr const char* kProgramVersion = "8.09";

// Writes the most significant byte first: put_be(b, 0x1234, 2) appends 0x12, 0x34. Bytes above the
// width are dropped.
void put_be(Bytes& b, uint32_t value, int width)
{
    for (int i = width - 1; i >= 0; --i)
        b.push_back(uint8_t(value >> (8 * i)));
}

} // namespace

std::optional<LogFilter> filter_of(int item)
{
    // Item 0, the request's default, and any item past 4 mean no filter.
    if (item < 1 || size_t(item) > kFilters.size())
        return std::nullopt;
    return kFilters[size_t(item - 1)];
}

std::string marker_line(uint32_t index, uint32_t stamp)
{
    // After kMarkerStart come four index digits, ", " and eight stamp digits, then ">>". That puts
    // the stamp at characters 7 to 14 of the 16 that find_marker reads.
    return "\r\n" + std::string(kMarkerStart) + QuorUtils::int_to_hex(index, 4) + ", " +
           QuorUtils::int_to_hex(stamp, 8) + ">>";
}

size_t marker_tail_length(int64_t file_size)
{
    // A file shorter than kMarkerLength cannot hold a marker, so no tail is read.
    if (file_size >= int64_t(kMarkerSearch))
        return kMarkerSearch;
    return file_size >= int64_t(kMarkerLength) ? kMarkerLength : 0;
}

std::optional<FoundMarker> find_marker(std::string_view tail, int64_t file_size)
{
    // The first start in the tail is taken, and the marker text runs from there to the end of the
    // file.
    const size_t at = tail.find(kMarkerStart);
    if (at == std::string_view::npos)
        return std::nullopt;
    FoundMarker m;
    // Example: with a file size of 1000, a tail of 200 and the start at 150, the offset is 950.
    // Cutting there keeps the marker's leading CR LF.
    m.offset = file_size - int64_t(tail.size()) + int64_t(at);
    m.text = std::string(tail.substr(at));
    // The stamp: characters 7 to 14 of the sixteen after the start.
    const std::string_view after = tail.substr(at + kMarkerStart.size());
    if (after.size() >= 16) {
        const std::string_view digits = after.substr(6, 8);
        const bool all_hex = digits.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
        const uint32_t stamp = all_hex ? QuorUtils::hex_to_int(digits) : 0;
        if (stamp >= kFirstStamp && stamp < kStampLimit)
            m.stamp = stamp;
    }
    return m;
}

Bytes query_payload(uint32_t stamp, const std::optional<LogFilter>& filter)
{
    Bytes b;
    // No stamp and no filter give an empty payload. A stamp alone gives 4 bytes. A filter adds a
    // zero word and its bounds, for 10 bytes.
    if (stamp == 0 && !filter)
        return b;
    put_be(b, stamp, 4);
    if (filter) {
        put_be(b, 0, 2);
        put_be(b, filter->lowest, 2);
        put_be(b, filter->highest, 2);
    }
    return b;
}

Bytes next_query_payload(uint16_t index, const LogFilter& filter)
{
    Bytes b;
    // Same layout as a filtered first query, with the stamp zeroed and the index in the word that
    // was zero.
    put_be(b, 0, 4);
    put_be(b, index, 2);
    put_be(b, filter.lowest, 2);
    put_be(b, filter.highest, 2);
    return b;
}

std::string version_text(uint32_t version)
{
    // Example: 0x6005F gives 6 and 95, so "6.95".
    return std::to_string(version >> 16) + "." + QuorUtils::int_to_dec(version & 0xFFFF, 2);
}

std::string separator() { return "\r\n" + std::string(80, '*') + "\r\n"; }

std::string text_road_header(const HeaderFacts& f)
{
    std::string h = separator() + f.now + " Download Encoder/Decoder Log";
    if (f.filter)
        h += "\r\n" + std::string(f.filter->description) + "\r\n";
    else
        h += ", " + std::to_string(f.records) + " Records\r\n";
    h += "Configuration Software Version " + std::string(kProgramVersion) + "\r\n";
    h += "EAS Encoder/Decoder Firmware Version " + version_text(f.firmware) + "\r\n";
    if (f.nic_firmware != 0)
        h += "QuorLAN Firmware Version " + version_text(f.nic_firmware) + "\r\n";
    return h;
}

std::string record_road_header(const std::string& now, uint32_t count)
{
    return separator() + " " + now + " Download Encoder/Decoder Log, " + std::to_string(count) + " Records\r\n";
}

std::string save_name(const std::string& chosen)
{
    // Cuts at the first '.' after the last '/': "a/log.v1.dat" becomes "a/log.txt". With no dot,
    // ".txt" is appended.
    const size_t slash = chosen.rfind('/');
    const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    const size_t point = chosen.find('.', name_start);
    return chosen.substr(0, point) + ".txt";
}

std::string local_now_text()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the additions.
    return endec_log::date_time_text({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                      local.tm_min, local.tm_sec});
}

} // namespace event_log
