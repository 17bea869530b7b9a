// The named rules beside the page tables: the weekly test window, a
// receiver's tuning and the encoder header.

#include "ui/encoder_header.h"
#include "ui/pages/radio_tuning.h"
#include "ui/pages/rwt_window.h"

#include <gtest/gtest.h>

namespace {

using qdeck::RwtSender;
using qdeck::RwtWindow;

// One row of the table: the window before, the control the operator changed, and the window
// apply_rwt_rule must return. The brace values run mode, earliest day, latest day, earliest hour,
// latest hour, as the cases bear out.
struct RwtCase {
    const char* name;
    RwtWindow before;
    RwtSender sender;
    RwtWindow after;
};

// Compares all five fields, so fields the rule leaves are checked too.
bool operator==(const RwtWindow& a, const RwtWindow& b)
{
    return a.mode == b.mode && a.first_day == b.first_day && a.last_day == b.last_day &&
        a.first_hour == b.first_hour && a.last_hour == b.last_hour;
}

TEST(PageRules, WeeklyTestWindow)
{
    // With mode 0 the window resets whatever it held. A day out of order moves the other day onto
    // it: earliest 4 against latest 0 makes the latest 4. The hours end at least three apart by
    // moving the hour not changed: a latest of 11 takes the earliest from 10 to 8, and an earliest
    // of 20 takes the latest from 22 to 23.
    const RwtCase cases[] = {
        {"disabled resets", {0, 2, 1, 10, 15}, RwtSender::mode, {0, 0, 4, 0, 23}},
        {"enabled keeps", {1, 2, 1, 10, 15}, RwtSender::mode, {1, 2, 1, 10, 15}},
        // Thursday (item 4) against Tuesday (item 0): the latest day becomes Saturday.
        {"earliest day pulls", {1, 4, 0, 0, 23}, RwtSender::first_day, {1, 4, 4, 0, 23}},
        {"latest day pushes", {1, 3, 1, 0, 23}, RwtSender::last_day, {1, 1, 1, 0, 23}},
        {"days in order stay", {1, 1, 3, 0, 23}, RwtSender::first_day, {1, 1, 3, 0, 23}},
        {"latest hour 11 moves earliest 10", {1, 0, 4, 10, 11}, RwtSender::last_hour, {1, 0, 4, 8, 11}},
        {"earliest hour 20 moves latest 22", {1, 0, 4, 20, 22}, RwtSender::first_hour, {1, 0, 4, 20, 23}},
        {"latest hour 22 moves earliest 20", {1, 0, 4, 20, 22}, RwtSender::last_hour, {1, 0, 4, 19, 22}},
        {"latest hour 3 stops at 0", {1, 0, 4, 2, 3}, RwtSender::last_hour, {1, 0, 4, 0, 3}},
    };
    for (const RwtCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(qdeck::apply_rwt_rule(c.before, c.sender) == c.after);
    }
}

TEST(PageRules, ReceiverTuning)
{
    using namespace qdeck;
    struct Case {
        uint8_t band, code;
        int shown, tenth; // AM kHz or FM MHz, FM tenth; NOAA item in `shown`
    };
    // The codes step evenly: AM code 120 is 520 + 120 × 10 = 1720 kHz, FM code 204 is 87.5 + 204 ×
    // 0.1 = 107.9 MHz, and FM code 25 is 90.0 MHz.
    const Case cases[] = {{kBandAM, 0, 520, 0},  {kBandAM, 120, 1720, 0}, {kBandFM, 0, 87, 5},
                          {kBandFM, 204, 107, 9}, {kBandFM, 25, 90, 0},   {kBandNOAA, 6, 6, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.band) + "/" + std::to_string(c.code));
        const RadioTuning t = tuning_of(c.band, c.code);
        const int shown = c.band == kBandAM ? t.am_khz : c.band == kBandFM ? t.fm_mhz : t.noaa_item;
        EXPECT_EQ(shown, c.shown);
        if (c.band == kBandFM) {
            EXPECT_EQ(t.fm_tenth, c.tenth);
        }
        EXPECT_EQ(code_of(c.band, t), c.code) << "the boxes give back the code they show";
    }
    EXPECT_EQ(lowest_fm_tenth(87), 5) << "87.0 to 87.4 MHz are no channels";
    EXPECT_EQ(lowest_fm_tenth(88), 0);
    // 87.0 MHz lies below the lowest channel, and code_of still gives 0, the code of 87.5.
    RadioTuning below;
    below.fm_mhz = 87;
    below.fm_tenth = 0;
    EXPECT_EQ(code_of(kBandFM, below), 0);
}

TEST(PageRules, EncoderHeader)
{
    // Each entry's number in parentheses becomes '-' and six digits with a leading zero; the entry
    // "x" has none and adds nothing.
    EXPECT_EQ(qdeck::location_string({"Fairfax, VA (51059)", "x", "Alexandria City (51510)"}), "-051059-051510");
    // The line is the event's three letters, the location string, '+', hours and minutes as four
    // digits and a closing '-': 3 + 7 + 5 + 1 = 16 characters here, and 24 h 45 min gives 2445.
    const std::string line = qdeck::encoder_header_line("RWT - Required Weekly Test", "-051059", 0, 15);
    EXPECT_EQ(line, "RWT-051059+0015-");
    EXPECT_EQ(line.size(), 16u);
    EXPECT_EQ(qdeck::encoder_header_line("TOR - Tornado Warning", "", 24, 45), "TOR+2445-");
}

} // namespace
