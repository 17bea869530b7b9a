/*
 * Checks conversion of device times, which are unsigned seconds from a UTC epoch, into local text
 * for each zone in the table. It also checks the daylight rule applied to local times, ordinal-day
 * text, and the zone table itself. The local conversion depends on is_daylight_time, whose -1
 * answer for the repeated autumn hour is what lets the device-time cases print both 01:30s
 * correctly.
 */
#include "config/endec_log_time.h"

#include <gtest/gtest.h>
#include <iterator>

using namespace endec_log;

// Device times were worked out by hand: 2021-01-01 is day 7671 after 2000-01-01.
TEST(DeviceTime, CentralZoneAcrossBothChanges)
{
    struct Case {
        uint32_t device_time;
        const char* text;
    };
    // Zone 2 is six hours behind UTC in standard time, so device time 0 prints as the evening
    // before the epoch. In spring, one second moves the text from 01:59:59 to 03:00:00. In autumn
    // the hour from 01:00 repeats: the two 01:30 rows are 3600 seconds apart, first daylight and
    // then standard.
    const Case cases[] = {
        {0, "1999-12-31 18:00:00 CST"},
        {669023999, "2021-03-14 01:59:59 CST"}, // 07:59:59 UTC
        {669024000, "2021-03-14 03:00:00 CDT"}, // 08:00 UTC: the clock jumps from 02:00
        {678456000, "2021-07-01 07:00:00 CDT"},
        {689581800, "2021-11-07 01:30:00 CDT"}, // the first of the two 01:30s
        {689583599, "2021-11-07 01:59:59 CDT"},
        {689583600, "2021-11-07 01:00:00 CST"}, // 07:00 UTC: back from 02:00 daylight
        {689585400, "2021-11-07 01:30:00 CST"}, // the second 01:30
        {689587200, "2021-11-07 02:00:00 CST"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_device_time(2, c.device_time), c.text) << c.device_time;
}

TEST(DeviceTime, ZonesWithoutDaylightTime)
{
    struct Case {
        int zone;
        uint32_t device_time;
        const char* text;
    };
    // Zone 4 has no daylight name, so it stays seven hours behind all year. Zone 16 is twelve
    // hours ahead, turning the noon-UTC time into the next midnight. Zone 8 is eleven hours
    // behind, putting device time 0 at 13:00 the previous day.
    const Case cases[] = {
        {4, 669024000, "2021-03-14 01:00:00 MST"},
        {4, 678456000, "2021-07-01 05:00:00 MST"}, // Arizona in July: standard time, standard label
        {4, 689585400, "2021-11-07 00:30:00 MST"},
        {16, 678456000, "2021-07-02 00:00:00 WAKT"},
        {8, 0, "1999-12-31 13:00:00 SST"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_device_time(c.zone, c.device_time), c.text) << c.zone << " " << c.device_time;
}

TEST(DeviceTime, UnknownZone)
{
    // Indexes outside the 17-entry table, above or below it, give empty text and no local time.
    EXPECT_EQ(format_device_time(17, 0), "");
    EXPECT_EQ(format_device_time(-1, 0), "");
    EXPECT_FALSE(device_time_to_local(17, 0));
}

TEST(DeviceTime, LastDeviceSecond)
{
    // 2^32 - 1 seconds after 2000 is 2136-02-07 06:28:15 UTC.
    EXPECT_EQ(device_time_to_utc(0xFFFFFFFF), (DateTime{2136, 2, 7, 6, 28, 15}));
    // 5097600 is 59 days of 86400 seconds, which lands on the leap day, so the leap February is
    // counted.
    EXPECT_EQ(device_time_to_utc(5097600), (DateTime{2000, 2, 29, 0, 0, 0}));
}

TEST(DeviceTime, DaylightRuleOnLocalTimes)
{
    struct Case {
        DateTime local;
        int want;
    };
    // Returns 1 in daylight time, 0 in standard time, and -1 for local times from 01:00 to 01:59
    // on the autumn change day, which occur twice. Daylight begins at 02:00 on the second Sunday
    // of March and ends at 02:00 on the first Sunday of November.
    const Case cases[] = {
        {{2021, 1, 15, 12, 0, 0}, 0},
        {{2021, 3, 9, 12, 0, 0}, 0},   // Tuesday before the second Sunday
        {{2021, 3, 14, 1, 59, 0}, 0},
        {{2021, 3, 14, 2, 0, 0}, 1},
        {{2021, 3, 31, 0, 0, 0}, 1},
        {{2021, 7, 4, 0, 0, 0}, 1},
        {{2021, 11, 3, 12, 0, 0}, 1},  // before the first Sunday
        {{2021, 11, 7, 0, 30, 0}, 1},
        {{2021, 11, 7, 1, 30, 0}, -1},
        {{2021, 11, 7, 2, 0, 0}, 0},
        {{2021, 11, 30, 0, 0, 0}, 0},
        {{2021, 12, 31, 23, 0, 0}, 0},
        {{2023, 11, 5, 1, 0, 0}, -1},  // a year whose first November Sunday is the 5th
        {{2020, 3, 8, 2, 0, 0}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_daylight_time(c.local), c.want) << date_time_text(c.local);
}

TEST(DeviceTime, JulianText)
{
    // The text is a three-digit day of the year, then hours and minutes, with seconds dropped. The
    // first of March is day 061 in a leap year but 060 otherwise, and a leap year's last day is
    // 366.
    EXPECT_EQ(julian_time_text(DateTime{2020, 3, 1, 7, 5, 0}), "0610705");
    EXPECT_EQ(julian_time_text(DateTime{2021, 3, 1, 0, 0, 0}), "0600000");
    EXPECT_EQ(julian_time_text(DateTime{2020, 12, 31, 23, 59, 0}), "3662359");
    EXPECT_EQ(julian_time_text(DateTime{2021, 1, 1, 0, 0, 0}), "0010000");
    EXPECT_EQ(julian_time_text().size(), 7u);
}

TEST(DeviceTime, TimeZoneTable)
{
    EXPECT_EQ(TimeZones[0].name, "Eastern Std/Day");
    EXPECT_EQ(TimeZones[6].daylight, "AKDT");
    EXPECT_EQ(TimeZones[15].name, "Marshall Islands Time");
    EXPECT_TRUE(TimeZones[9].daylight.empty());

    // offset_hours is the standard-time offset from UTC. An empty daylight name marks a zone that
    // the tests show staying on standard time and its standard label all year.
    const tTimeZone want[] = {
        {-5, "EST", "EDT", "Eastern Std/Day"},
        {-5, "EST", "EDT", "Indiana Eastern"},
        {-6, "CST", "CDT", "Central Std/Day"},
        {-7, "MST", "MDT", "Mountain Std/Day"},
        {-7, "MST", "", "Arizona Mountain"},
        {-8, "PST", "PDT", "Pacific Std/Day"},
        {-9, "AKST", "AKDT", "Alaska Std/Day"},
        {-10, "HST", "", "Hawaiian Std Time"},
        {-11, "SST", "", "Samoa Std Time"},
        {-4, "AST", "", "Atlantic Std Time"},
        {9, "PWT", "", "Palau Time"},
        {10, "CHST", "", "Chamorro Std Time"},
        {10, "YAPT", "", "Yap Time"},
        {11, "PONT", "", "Ponape Time"},
        {12, "KOST", "", "Kosrae Time"},
        {12, "MHT", "", "Marshall Islands Time"},
        {12, "WAKT", "", "Wake Time"},
    };
    // format_device_time selects zones by index, so both the count and the order of entries are
    // fixed.
    ASSERT_EQ(std::size(want), TimeZones.size());
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(TimeZones[i].offset_hours, want[i].offset_hours) << i;
        EXPECT_EQ(TimeZones[i].standard, want[i].standard) << i;
        EXPECT_EQ(TimeZones[i].daylight, want[i].daylight) << i;
        EXPECT_EQ(TimeZones[i].name, want[i].name) << i;
    }
}

// 2026: both the 1st of March and the 1st of November are Sundays, so the
// changes fall on March 8 and November 1.
TEST(DeviceTime, PacificZoneWhenTheMonthStartsOnSunday)
{
    struct Case {
        uint32_t device_time;
        const char* text;
    };
    // A month that begins on Sunday counts that day as its first Sunday. The autumn rows show 1800
    // seconds after 01:30 PDT, the clock reads 01:00 PST.
    const Case cases[] = {
        {820569599, "2025-12-31 23:59:59 PST"},
        {826279199, "2026-03-08 01:59:59 PST"},
        {826279200, "2026-03-08 03:00:00 PDT"},
        {846837000, "2026-11-01 01:30:00 PDT"},
        {846838799, "2026-11-01 01:59:59 PDT"},
        {846838800, "2026-11-01 01:00:00 PST"},
        {846840600, "2026-11-01 01:30:00 PST"},
        {852073200, "2026-12-31 15:00:00 PST"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_device_time(5, c.device_time), c.text) << c.device_time;
}
