/*
 * Turns device time (seconds since 2000-01-01 UTC) into calendar dates and text by day counting on
 * the Gregorian calendar. Years are counted from 1 March in eras of 400 years, so the leap day
 * falls at the end of the counted year and needs no special case. device_time_to_local shifts UTC
 * by the zone's standard offset and adds an hour inside the United States daylight window. Every
 * conversion to a date passes through date_from_seconds, and every weekday or changeover date
 * passes through days_since_2000.
 */
#include "config/endec_log_time.h"

#include <chrono>
#include <cstdio>

namespace endec_log {

// For 2000-01-01, y becomes 1999, era 4, yoe 399 and doy 306, so doe is 146037 and 4 * 146097 +
// 146037 - 730425 gives 0.
int64_t days_since_2000(int64_t y, int m, int d)
{
    // Eras of 400 years on the proleptic Gregorian calendar.
    y -= m <= 2;
    // Subtracting 399 first makes the division round down for negative years, so the era of year
    // -1 is -1 and not 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Months are counted from March as 0, so doy is the day within a year that starts on 1 March;
    // January and February fall at its end as months 10 and 11.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 730425; // 730425: 0000-03-01 to 2000-01-01
}

namespace {

constexpr int64_t kDay = 86400;

DateTime date_from_seconds(int64_t s)
{
    // The division truncates toward zero, so a negative remainder is moved into the day before: -1
    // second gives day -1 with 86399 seconds left, which is 1999-12-31 23:59:59.
    int64_t days = s / kDay, rest = s % kDay;
    if (rest < 0) {
        rest += kDay;
        --days;
    }
    // Moves the count back to days since 0000-03-01, the origin days_since_2000 subtracts.
    const int64_t z = days + 730425;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Removes the leap days within the era before dividing by 365, so yoe stays in 0..399 even on
    // the last day of a leap year.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    DateTime t;
    t.day = int(doy - (153 * mp + 2) / 5 + 1);
    // mp values 10 and 11 are January and February of the next calendar year, which is why the
    // year is raised by one for them.
    t.month = int(mp < 10 ? mp + 3 : mp - 9);
    t.year = int(yoe + era * 400 + (t.month <= 2));
    t.hour = int(rest / 3600);
    t.minute = int(rest / 60 % 60);
    t.second = int(rest % 60);
    return t;
}

// 0 = Sunday; 2000-01-01 was a Saturday.
int weekday(int64_t days) { return int(((days + 6) % 7 + 7) % 7); }

// Day of the month of the n-th Sunday.
int nth_sunday(int year, int month, int n)
{
    // When the 1st is a Saturday (6), (7 - 6) % 7 gives 1, so the first Sunday is the 2nd and the
    // second Sunday is the 9th.
    const int first = weekday(days_since_2000(year, month, 1));
    return 1 + (7 - first) % 7 + 7 * (n - 1);
}

// Seconds since 2000-01-01 00:00 at the given whole hour, on the same scale as device time.
int64_t seconds_of(int year, int month, int day, int hour)
{
    return days_since_2000(year, month, day) * kDay + int64_t(hour) * 3600;
}

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

} // namespace

DateTime device_time_to_utc(uint32_t device_time) { return date_from_seconds(device_time); }

std::optional<LocalTime> device_time_to_local(int zone, uint32_t device_time)
{
    // A zone index outside the table returns nothing.
    if (zone < 0 || zone >= kTimeZoneCount)
        return std::nullopt;
    const tTimeZone& z = TimeZones[size_t(zone)];
    const int64_t utc = device_time;
    const int64_t standard = int64_t(z.offset_hours) * 3600;
    bool daylight = false;
    if (!z.daylight.empty()) {
        // The year is taken from local standard time, so a moment just after local New Year uses
        // that year's changeover dates.
        const int year = date_from_seconds(utc + standard).year;
        // Both changes happen at 02:00 of the clock that is running at the time.
        const int64_t begins = seconds_of(year, 3, nth_sunday(year, 3, 2), 2) - standard;
        const int64_t ends = seconds_of(year, 11, nth_sunday(year, 11, 1), 2) - (standard + 3600);
        // The window is half open and compared in UTC, so the autumn hour that repeats on the
        // local clock is still told apart.
        daylight = utc >= begins && utc < ends;
    }
    return LocalTime{date_from_seconds(utc + standard + (daylight ? 3600 : 0)), daylight};
}

int is_daylight_time(const DateTime& t)
{
    switch (t.month) {
    case 1:
    case 2:
    case 12:
        return 0;
    // On the second Sunday of March, daylight time begins at 02:00; the hour 02:00 to 03:00, which
    // the clock skips, also returns 1.
    case 3: {
        const int sunday = nth_sunday(t.year, 3, 2);
        return t.day > sunday || (t.day == sunday && t.hour >= 2) ? 1 : 0;
    }
    // On the first Sunday of November, times before 01:00 are daylight time, the 01:00 hour is
    // ambiguous, and 02:00 onward is standard time.
    case 11: {
        const int sunday = nth_sunday(t.year, 11, 1);
        if (t.day < sunday || (t.day == sunday && t.hour < 1))
            return 1;
        return t.day == sunday && t.hour == 1 ? -1 : 0;
    }
    default:
        return 1;
    }
}

std::string date_time_text(const DateTime& t)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return buf;
}

std::string format_device_time(int zone, uint32_t device_time)
{
    const auto local = device_time_to_local(zone, device_time);
    if (!local)
        return {};
    // The conversion knows which of the two repeated autumn hours it is; a zone
    // without daylight time keeps its standard label all year.
    const tTimeZone& z = TimeZones[size_t(zone)];
    const std::string_view label = local->daylight ? z.daylight : z.standard;
    return date_time_text(local->when) + " " + std::string(label);
}

std::string julian_time_text(const DateTime& utc)
{
    static constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // A month outside 1..12 is counted as January.
    const int month = utc.month >= 1 && utc.month <= 12 ? utc.month : 1;
    // For 2024-03-01 this gives 59 + 1 + 1 = 61, so 14:05 on that day prints as "0611405".
    const int day = kDaysBefore[month - 1] + utc.day + (month > 2 && is_leap(utc.year) ? 1 : 0);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%03d%02d%02d", day % 1000, utc.hour % 100, utc.minute % 100);
    return buf;
}

std::string julian_time_text()
{
    using namespace std::chrono;
    // 946684800 is the number of seconds from the Unix epoch to 2000-01-01 UTC. Signed arithmetic
    // keeps a clock set before 2000 from wrapping.
    const int64_t since_2000 = duration_cast<seconds>(system_clock::now().time_since_epoch()).count() - 946684800;
    return julian_time_text(date_from_seconds(since_2000));
}

} // namespace endec_log
