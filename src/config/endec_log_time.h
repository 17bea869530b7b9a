#pragma once
// Device time (seconds since 2000-01-01 00:00:00 UTC) and the built-in time
// zones the device and the system record index. Local time is worked out here
// by plain calendar arithmetic under the zone's own rule, never from the PC's
// zone or a zone database, so every PC shows the device clock alike.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct tTimeZone {
    int32_t offset_hours;      // standard time from UTC
    std::string_view standard; // abbreviation
    std::string_view daylight; // empty: standard time all year
    std::string_view name;
};

namespace endec_log {

inline constexpr int kTimeZoneCount = 17;
extern const std::array<tTimeZone, kTimeZoneCount> TimeZones;

struct DateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const DateTime&) const = default;
};

struct LocalTime {
    DateTime when;
    bool daylight = false; // the moment falls in the zone's daylight time
};

DateTime device_time_to_utc(uint32_t device_time);
// Days from 2000-01-01 to a date of the proleptic Gregorian calendar (negative before).
int64_t days_since_2000(int64_t year, int month, int day);
// Nothing for a zone index outside the table. Daylight time runs from the
// second Sunday of March 02:00 standard time to the first Sunday of November
// 02:00 daylight time, in zones that have it.
std::optional<LocalTime> device_time_to_local(int zone, uint32_t device_time);

// The United States rule on a local date-time: 1 daylight, 0 standard, -1 in
// the autumn hour that occurs twice (a local time alone cannot tell which).
int is_daylight_time(const DateTime& local);

// "YYYY-MM-DD HH:MM:SS".
std::string date_time_text(const DateTime& t);
// Local date-time and the zone's label; empty for an unknown zone.
std::string format_device_time(int zone, uint32_t device_time);

// JJJHHMM: day of the year, hour and minute of a UTC date-time.
std::string julian_time_text(const DateTime& utc);
// The same from the PC's current UTC time.
std::string julian_time_text();

} // namespace endec_log
