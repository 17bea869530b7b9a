/*
 * Holds the built-in zone table, indexed by zone number, so the order of its rows fixes which zone
 * each stored index names. Each row gives the standard offset, the two labels and the display
 * name; the rows with an empty daylight label never get a daylight hour.
 */
#include "config/endec_log_time.h"

namespace endec_log {

const std::array<tTimeZone, kTimeZoneCount> TimeZones = {{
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
}};

} // namespace endec_log
