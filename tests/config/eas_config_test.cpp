/*
 * Checks the EAS event table: the 62-row built-in list and the default entry each row yields,
 * per-entry validation, code lookup and naming, the 1536-byte device layout in both directions,
 * the older single-event reply and older database rows, and site-file save and load. The table
 * holds 64 entries of 24 bytes (64 * 24 = 1536); only the first 62 are events, and the tests
 * expect the last two to end up zeroed on each path checked. Validation depends on the index: rows
 * 0 and 1, the local-access rows from 53 and the custom-capable rows 60 and 61 follow different
 * rules. Site-file tests reset the shared working configuration first.
 */
#include "config/eas_config.h"
#include "config/qcall_config_file.h"
#include "config/record_text.h"
#include "config/working_config.h"
#include "section_fixture.h"
#include "support/temp_data_folder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using fixture::Bytes;
using namespace eas_config;

namespace {

// Default table from set_all_defaults over a zeroed table, the reference most tests compare
// against.
tEventTable defaults()
{
    tEventTable t{};
    set_all_defaults(t);
    return t;
}

// record_text keeps a leading length byte before the characters, as the stored {3, 'A', 'B', 'C'}
// below shows; peek returns only the characters.
std::string code_of(const tEventEntry& e) { return record_text::peek(e.code); }

// Whole-table byte comparison, so the two entries past the events must match too.
bool same(const tEventTable& a, const tEventTable& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Sets a code and the custom mark without validating; validation keeps such a code only at indices
// 60 and 61.
void set_custom(tEventTable& t, int index, const std::string& code)
{
    record_text::set(t.entries[index].code, code);
    t.entries[index].custom = 1;
}

} // namespace

TEST(EventTable, BuiltInTable)
{
    ASSERT_EQ(EventDefaults.size(), 62u);
    EXPECT_EQ(EventDefaults[0].code, "EAN");
    EXPECT_EQ(EventDefaults[0].article, "an");
    EXPECT_EQ(EventDefaults[43].code, "TOE");
    EXPECT_EQ(EventDefaults[43].alert_type, 3);
    EXPECT_EQ(EventDefaults[52].name, "Winter Storm Warning");
    EXPECT_EQ(EventDefaults[61].code, "LA9");
    EXPECT_EQ(EventDefaults[61].name, "Local Access Event 9");
}

// Every row of the built-in table as the device documentation lists it, and
// the default entry each row gives.
TEST(EventTable, EveryRowAndItsDefaultEntry)
{
    struct Row {
        std::string code;
        uint8_t event_class, alert_type, priority;
        std::string article, name;
    };
    std::vector<Row> want = {
        {"EAN", 0x3F, 3, 15, "an", "Emergency Action Notification"},
        {"EAT", 0x3F, 3, 15, "an", "Emergency Action Termination"},
        {"RMT", 0x0F, 2, 12, "a", "Required Monthly Test"},
        {"RWT", 0x0F, 2, 12, "a", "Required Weekly Test"},
        {"ADR", 0x19, 2, 13, "an", "Administrative Message"},
        {"AVA", 0x0D, 0, 13, "an", "Avalanche Watch"},
        {"AVW", 0x2D, 1, 14, "an", "Avalanche Warning"},
        {"BZW", 0x2D, 1, 14, "a", "Blizzard Warning"},
        {"CAE", 0x37, 3, 14, "a", "Child Abduction Emergency"},
        {"CDW", 0x2D, 1, 14, "a", "Civil Danger Warning"},
        {"CEM", 0x37, 3, 14, "a", "Civil Emergency Message"},
        {"CFA", 0x0D, 0, 13, "a", "Coastal Flood Watch"},
        {"CFW", 0x2D, 1, 14, "a", "Coastal Flood Warning"},
        {"DMO", 0x0F, 2, 12, "a", "Practice/Demo Warning"},
        {"DSW", 0x2D, 1, 14, "a", "Dust Storm Warning"},
        {"EQW", 0x2D, 1, 14, "an", "Earthquake Warning"},
        {"EVI", 0x37, 3, 14, "an", "Evacuation Immediate"},
        {"FFS", 0x19, 2, 13, "a", "Flash Flood Statement"},
        {"FFA", 0x0D, 0, 13, "a", "Flash Flood Watch"},
        {"FFW", 0x2D, 1, 14, "a", "Flash Flood Warning"},
        {"FLS", 0x19, 2, 13, "a", "Flood Statement"},
        {"FLA", 0x0D, 0, 13, "a", "Flood Watch"},
        {"FLW", 0x2D, 1, 14, "a", "Flood Warning"},
        {"FRW", 0x2D, 1, 14, "a", "Fire Warning"},
        {"HMW", 0x2D, 1, 14, "a", "Hazardous Materials Warning"},
        {"HLS", 0x19, 2, 13, "a", "Hurricane Statement"},
        {"HUA", 0x0D, 0, 13, "a", "Hurricane Watch"},
        {"HUW", 0x2D, 1, 14, "a", "Hurricane Warning"},
        {"HWA", 0x0D, 0, 13, "a", "High Wind Watch"},
        {"HWW", 0x2D, 1, 14, "a", "High Wind Warning"},
        {"LAE", 0x37, 3, 14, "a", "Local Area Emergency"},
        {"LEW", 0x2D, 1, 14, "a", "Law Enforcement Warning"},
        {"NIC", 0x19, 2, 13, "a", "National Information Center"},
        {"NMN", 0x19, 2, 13, "a", "Network Message Notification"},
        {"NPT", 0x0F, 2, 12, "a", "National Periodic Test"},
        {"NUW", 0x2D, 1, 14, "a", "Nuclear Power Plant Warning"},
        {"RHW", 0x2D, 1, 14, "a", "Radiological Hazard Warning"},
        {"SMW", 0x2D, 1, 14, "a", "Special Marine Warning"},
        {"SPS", 0x19, 2, 13, "a", "Special Weather Statement"},
        {"SPW", 0x2D, 1, 14, "a", "Shelter in Place Warning"},
        {"SVA", 0x0D, 0, 13, "a", "Severe Thunderstorm Watch"},
        {"SVR", 0x2D, 1, 14, "a", "Severe Thunderstorm Warning"},
        {"SVS", 0x19, 2, 13, "a", "Severe Weather Statement"},
        {"TOE", 0x2D, 3, 14, "a", "911 Telephone Outage Emergency"},
        {"TOA", 0x0D, 0, 13, "a", "Tornado Watch"},
        {"TOR", 0x2D, 1, 14, "a", "Tornado Warning"},
        {"TRA", 0x0D, 0, 13, "a", "Tropical Storm Watch"},
        {"TRW", 0x2D, 1, 14, "a", "Tropical Storm Warning"},
        {"TSA", 0x0D, 0, 13, "a", "Tsunami Watch"},
        {"TSW", 0x2D, 1, 14, "a", "Tsunami Warning"},
        {"VOW", 0x2D, 1, 14, "a", "Volcano Warning"},
        {"WSA", 0x0D, 0, 13, "a", "Winter Storm Watch"},
        {"WSW", 0x2D, 1, 14, "a", "Winter Storm Warning"},
    };
    // The nine local-access rows LA1 to LA9 close the table at indices 53 to 61.
    for (int n = 1; n <= 9; ++n)
        want.push_back({"LA" + std::to_string(n), 0x2D, 1, 14, "a", "Local Access Event " + std::to_string(n)});
    ASSERT_EQ(want.size(), EventDefaults.size());
    const tEventTable t = defaults();
    for (size_t i = 0; i < want.size(); ++i) {
        const Row& w = want[i];
        const tEventDefault& d = EventDefaults[i];
        EXPECT_EQ(d.code, w.code) << i;
        EXPECT_EQ(d.event_class, w.event_class) << i;
        EXPECT_EQ(d.alert_type, w.alert_type) << i;
        EXPECT_EQ(d.priority, w.priority) << i;
        EXPECT_EQ(d.article, w.article) << i;
        EXPECT_EQ(d.name, w.name) << i;

        const tEventEntry& e = t.entries[i];
        EXPECT_EQ(code_of(e), w.code) << i;
        // mode defaults to 3 for rows 0 to 3 and 2 for every later row.
        EXPECT_EQ(e.mode, i <= 3 ? 3 : 2) << i;
        EXPECT_EQ(e.event_class, w.event_class) << i;
        // reserved_setting defaults to 1 for rows 0 and 1 and 15 elsewhere.
        EXPECT_EQ(e.reserved_setting, i <= 1 ? 1 : 15) << i;
        EXPECT_EQ(e.alert_type, w.alert_type) << i;
        EXPECT_EQ(e.display_mode, 0) << i;
        EXPECT_EQ(e.option, 0) << i;
        EXPECT_EQ(e.priority, w.priority) << i;
        EXPECT_EQ(e.custom, 0) << i;
        // A zero length byte means the reserved text is empty.
        EXPECT_EQ(e.reserved_text[0], 0) << i;
    }
}

TEST(EventTable, Defaults)
{
    const tEventTable t = defaults();
    const tEventEntry& ean = t.entries[0];
    EXPECT_EQ(code_of(ean), "EAN");
    EXPECT_EQ(ean.mode, 3);
    EXPECT_EQ(ean.event_class, 0x3F);
    EXPECT_EQ(ean.reserved_setting, 1);
    EXPECT_EQ(ean.priority, 15);
    const tEventEntry& rwt = t.entries[3];
    EXPECT_EQ(rwt.mode, 3);
    EXPECT_EQ(rwt.reserved_setting, 15);
    const tEventEntry& ava = t.entries[5];
    EXPECT_EQ(code_of(ava), "AVA");
    EXPECT_EQ(ava.mode, 2);
    EXPECT_EQ(ava.alert_type, 0);
    EXPECT_EQ(ava.priority, 13);
    // The defaults equal themselves with entries 62 and 63 value-initialised, so set_all_defaults
    // leaves those two entries zero.
    EXPECT_TRUE(same(t, [] {
        tEventTable z = defaults();
        z.entries[62] = z.entries[63] = tEventEntry{};
        return z;
    }()));
}

TEST(EventTable, EntryValidation)
{
    // Each case changes one entry of a fresh default table, validates only that index and checks
    // the repaired field: mode 4, alert 4 and display 2 fall to 0, mode 1 becomes 3, and priority
    // 16 takes row 5's default 13.
    struct Case {
        const char* what;
        int index;
        void (*set)(tEventEntry&);
        bool (*check)(const tEventEntry&);
    };
    // Rows 0, 1 and 53 refuse display mode 1 while row 52 keeps it; a code returns to its built-in
    // value unless the entry is custom at 60 or 61 with three characters, and an oversized length
    // byte is cut to the 3 characters present.
    const Case cases[] = {
        {"mode 1", 5, [](tEventEntry& e) { e.mode = 1; }, [](const tEventEntry& e) { return e.mode == 3; }},
        {"mode 2", 5, [](tEventEntry& e) { e.mode = 2; }, [](const tEventEntry& e) { return e.mode == 2; }},
        {"mode 4", 5, [](tEventEntry& e) { e.mode = 4; }, [](const tEventEntry& e) { return e.mode == 0; }},
        {"class from table", 5, [](tEventEntry& e) { e.event_class = 1; }, [](const tEventEntry& e) { return e.event_class == 0x0D; }},
        {"alert 3", 5, [](tEventEntry& e) { e.alert_type = 3; }, [](const tEventEntry& e) { return e.alert_type == 3; }},
        {"alert 4", 5, [](tEventEntry& e) { e.alert_type = 4; }, [](const tEventEntry& e) { return e.alert_type == 0; }},
        {"display 1", 5, [](tEventEntry& e) { e.display_mode = 1; }, [](const tEventEntry& e) { return e.display_mode == 1; }},
        {"display 2", 5, [](tEventEntry& e) { e.display_mode = 2; }, [](const tEventEntry& e) { return e.display_mode == 0; }},
        {"EAN display", 0, [](tEventEntry& e) { e.display_mode = 1; }, [](const tEventEntry& e) { return e.display_mode == 0; }},
        {"EAT display", 1, [](tEventEntry& e) { e.display_mode = 1; }, [](const tEventEntry& e) { return e.display_mode == 0; }},
        {"WSW display", 52, [](tEventEntry& e) { e.display_mode = 1; }, [](const tEventEntry& e) { return e.display_mode == 1; }},
        {"LA1 display", 53, [](tEventEntry& e) { e.display_mode = 1; }, [](const tEventEntry& e) { return e.display_mode == 0; }},
        {"option", 5, [](tEventEntry& e) { e.option = 0xF9; }, [](const tEventEntry& e) { return e.option == 9; }},
        {"priority 15", 5, [](tEventEntry& e) { e.priority = 15; }, [](const tEventEntry& e) { return e.priority == 15; }},
        {"priority 16", 5, [](tEventEntry& e) { e.priority = 16; }, [](const tEventEntry& e) { return e.priority == 13; }},
        {"reserved", 5, [](tEventEntry& e) { e.reserved10 = 4; e.reserved_setting = 9; record_text::set(e.reserved_text, "x"); },
         [](const tEventEntry& e) { return e.reserved10 == 0 && e.reserved_setting == 1 && e.reserved_text[0] == 0; }},
        {"code restored", 7, [](tEventEntry& e) { record_text::set(e.code, "XYZ"); }, [](const tEventEntry& e) { return code_of(e) == "BZW"; }},
        {"custom below 60", 59, [](tEventEntry& e) { record_text::set(e.code, "XYZ"); e.custom = 1; },
         [](const tEventEntry& e) { return code_of(e) == "LA7" && e.custom == 0; }},
        {"custom of two characters", 60, [](tEventEntry& e) { record_text::set(e.code, "AB"); e.custom = 1; },
         [](const tEventEntry& e) { return code_of(e) == "LA8" && e.custom == 0; }},
        {"custom kept", 61, [](tEventEntry& e) { record_text::set(e.code, "XYZ"); e.custom = 1; },
         [](const tEventEntry& e) { return code_of(e) == "XYZ" && e.custom == 1; }},
        {"oversized code length", 61, [](tEventEntry& e) { fixture::Bytes c{9, 'X', 'Y', 'Z'}; std::memcpy(e.code, c.data(), 4); e.custom = 1; },
         [](const tEventEntry& e) { return code_of(e) == "XYZ" && e.code[0] == 3; }},
    };
    // validate(t, index) repairs one entry; the whole-table pass omits the index.
    for (const Case& c : cases) {
        tEventTable t = defaults();
        c.set(t.entries[c.index]);
        validate(t, c.index);
        EXPECT_TRUE(c.check(t.entries[c.index])) << c.what;
    }
}

TEST(EventTable, IndexRule)
{
    tEventTable t = defaults();
    t.entries[62].mode = 7;
    t.entries[5].mode = 1;
    // One whole-table pass repairs entry 5's mode 1 to 3 and zeroes entry 62.
    validate(t);
    EXPECT_EQ(t.entries[62].mode, 0); // the whole-table pass clears the entries past the events
    EXPECT_EQ(t.entries[5].mode, 3);
    validate(t, 62);
    EXPECT_EQ(t.entries[62].mode, 0);
    t.entries[63].mode = 5;
    // set_defaults at index 63 clears the entry instead of taking a row default.
    set_defaults(t, 63);
    EXPECT_EQ(t.entries[63].mode, 0);
    t.entries[4].priority = 1;
    t.entries[6].priority = 1;
    // An indexed set_defaults touches only that entry, so entry 6 keeps its changed priority.
    set_defaults(t, 4);
    EXPECT_EQ(t.entries[4].priority, 13);
    EXPECT_EQ(t.entries[6].priority, 1);
}

TEST(EventTable, FindAndName)
{
    tEventTable t = defaults();
    set_custom(t, 60, "XYZ");
    set_custom(t, 61, "TOR");
    EXPECT_EQ(find_event_code(t, "EAN"), 0);
    // Lookup is case sensitive and needs the whole code.
    EXPECT_EQ(find_event_code(t, "ean"), -1);
    EXPECT_EQ(find_event_code(t, "EA"), -1);
    EXPECT_EQ(find_event_code(t, "XYZ"), 60);
    EXPECT_EQ(find_event_code(t, "TOR"), 45); // the built-in code wins
    EXPECT_EQ(find_event_code(t, "QQQ"), -1);
    // event_name searches by code when one is given and by index when the code is empty; a custom
    // entry is named by its code, and an unknown code or an index past the events gives an empty
    // string.
    EXPECT_EQ(event_name(t, "TOR", -1), "Tornado Warning");
    EXPECT_EQ(event_name(t, "XYZ", -1), "XYZ");
    EXPECT_EQ(event_name(t, "", 60), "XYZ");
    EXPECT_EQ(event_name(t, "", 59), "Local Access Event 7");
    EXPECT_EQ(event_name(t, "QQQ", -1), "");
    EXPECT_EQ(event_name(t, "", 62), "");
}

TEST(EventTable, ToDeviceMatchesTheLayout)
{
    tEventTable t = defaults();
    set_custom(t, 61, "XYZ");
    t.entries[61].mode = 1;
    t.entries[62].priority = 3; // entries past the events go cleared
    const Bytes p = to_device(t);
    // 64 entries of 24 bytes: 64 * 24 = 1536.
    ASSERT_EQ(p.size(), 1536u);
    // Device form: three code characters and a zero, mode at 4, class at 5, 1 at 6, alert type at
    // 7, display at 8, option at 9, byte 10, priority at 11, custom flag at 12, then zeros to byte
    // 23.
    const Bytes ean{'E', 'A', 'N', 0, 3, 0x3F, 1, 3, 0, 0, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 24), ean);
    const Bytes ava{'A', 'V', 'A', 0, 2, 0x0D, 1, 0, 0, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(p.begin() + 5 * 24, p.begin() + 6 * 24), ava);
    // Entry 61's mode 1 goes out as 3, the same mapping validation applies.
    const Bytes custom{'X', 'Y', 'Z', 0, 3, 0x2D, 1, 1, 0, 0, 0, 14, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(p.begin() + 61 * 24, p.begin() + 62 * 24), custom);
    EXPECT_EQ(Bytes(p.begin() + 62 * 24, p.end()), Bytes(48, 0));
}

TEST(EventTable, FromDeviceDecodesTheLayout)
{
    Bytes reply(1536, 0);
    // Traced through decoding: mode 1 becomes 3, class 0 takes the row's 0x0F, alert 9 falls to
    // the row's 2, display 1 stays, option 0x39 keeps 9, byte 10's 5 is zeroed, priority 20 falls
    // to 12, and the text from byte 13 is cleared.
    const Bytes rmt{'R', 'M', 'T', 0, 1, 0, 7, 9, 1, 0x39, 5, 20, 0, 'j', 'u', 'n', 'k', 0, 0, 0, 0, 0, 0, 0};
    std::copy(rmt.begin(), rmt.end(), reply.begin() + 2 * 24);
    // Custom flag 1 with three printable characters at index 61 keeps the code QRS.
    const Bytes la9{'Q', 'R', 'S', 0, 2, 0, 0, 1, 0, 0, 0, 9, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::copy(la9.begin(), la9.end(), reply.begin() + 61 * 24);
    const Bytes la8{'Q', 1, 'S', 0, 2, 0, 0, 1, 0, 0, 0, 9, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::copy(la8.begin(), la8.end(), reply.begin() + 60 * 24);
    tEventTable t{};
    ASSERT_TRUE(from_device(t, reply));
    const tEventEntry& e = t.entries[2];
    EXPECT_EQ(code_of(e), "RMT");
    EXPECT_EQ(e.mode, 3);
    EXPECT_EQ(e.event_class, 0x0F);
    EXPECT_EQ(e.alert_type, 2); // 9 is out of range
    EXPECT_EQ(e.display_mode, 1);
    EXPECT_EQ(e.option, 9);
    EXPECT_EQ(e.reserved10, 0);
    EXPECT_EQ(e.priority, 12); // 20 is out of range
    EXPECT_EQ(e.reserved_text[0], 0);
    EXPECT_EQ(code_of(t.entries[61]), "QRS");
    EXPECT_EQ(t.entries[61].custom, 1);
    EXPECT_EQ(code_of(t.entries[60]), "LA8"); // a custom code cut short by a control byte
    EXPECT_EQ(t.entries[60].custom, 0);
    EXPECT_EQ(code_of(t.entries[0]), "EAN");  // a blank entry takes its code back

    // A reply one byte short of 1536 is refused and leaves the table unchanged.
    const tEventTable before = t;
    reply.pop_back();
    EXPECT_FALSE(from_device(t, reply));
    EXPECT_TRUE(same(t, before));
}

TEST(EventTable, OlderFirmwareEventReply)
{
    Bytes reply(84, 0);
    fixture::put_text(reply, 0, "RWT");
    reply[46] = 5;           // enabled with bit 2: mode 3
    reply[50] = 0, reply[51] = 7;
    reply[55] = 2;           // below 3: the default priority
    tEventTable t = defaults();
    t.entries[3].mode = 0;
    t.entries[3].priority = 1;
    // Row 3's default priority is 12, so the 2 in byte 55 is replaced, and reserved_setting
    // becomes 1 although this row's default is 15.
    ASSERT_TRUE(event_from_device(3, reply, t));
    EXPECT_EQ(t.entries[3].mode, 3);
    EXPECT_EQ(t.entries[3].priority, 12);
    EXPECT_EQ(t.entries[3].reserved_setting, 1);
    reply[55] = 9;
    // Byte 46 of 4 lacks bit 0, so the event reads as disabled (mode 0) despite bit 2; priority 9
    // is in range and kept.
    reply[46] = 4;
    ASSERT_TRUE(event_from_device(3, reply, t));
    EXPECT_EQ(t.entries[3].mode, 0);
    EXPECT_EQ(t.entries[3].priority, 9);

    // Each refusal below (another event's code for index 4, an index past the events, a reply one
    // byte short of 84) must leave the table untouched.
    const tEventTable before = t;
    EXPECT_FALSE(event_from_device(4, reply, t)); // code of another event
    EXPECT_FALSE(event_from_device(62, reply, t));
    reply.pop_back();
    EXPECT_FALSE(event_from_device(3, reply, t));
    EXPECT_TRUE(same(t, before));
}

TEST(EventTable, OlderDatabaseRows)
{
    // 62 rows of 98 bytes: 62 * 98 = 6076; byte 0 is the code length and the code starts at byte
    // 1.
    Bytes rows(6076, 0);
    auto row = [&](int i) { return rows.begin() + i * 98; };
    row(3)[0] = 3;
    fixture::put_text(rows, 3 * 98 + 1, "RWT");
    // 0x81 in byte 48 yields mode 3 and display mode 1; row 60's 3 also yields mode 3.
    row(3)[48] = 0x81;      // enabled, tune-to
    row(3)[52] = 4;
    row(3)[57] = 7;
    row(60)[0] = 3;
    fixture::put_text(rows, 60 * 98 + 1, "ZZZ");
    row(60)[48] = 3;
    tEventTable t{};
    t.entries[62].mode = 9;
    // Row 60's ZZZ is not kept as custom and returns to LA8; an unwritten row such as 4 loads with
    // mode 0, and entry 62 is cleared.
    load_legacy(t, rows);
    EXPECT_EQ(code_of(t.entries[3]), "RWT");
    EXPECT_EQ(t.entries[3].mode, 3);
    EXPECT_EQ(t.entries[3].display_mode, 1);
    EXPECT_EQ(t.entries[3].priority, 7);
    EXPECT_EQ(t.entries[3].event_class, 0x0F);
    EXPECT_EQ(code_of(t.entries[60]), "LA8");
    EXPECT_EQ(t.entries[60].mode, 3);
    EXPECT_EQ(t.entries[4].mode, 0);
    EXPECT_EQ(t.entries[62].mode, 0);

    // A short section is absent: the table keeps its defaults.
    rows.resize(6075);
    // One byte short of 6076 resets the whole table to defaults, discarding the rows loaded above.
    load_legacy(t, rows);
    EXPECT_TRUE(same(t, defaults()));
}

class EventSiteFile : public ::testing::Test {
protected:
    testsupport::TempDataFolder dir;
    // path is built from dir during member initialisation, which is why dir is declared first.
    std::string path = dir.file("site.cfg");
    void SetUp() override { config::reset_working_config(); }
    tEventTable& working() { return config::working_config().events.rec; }
};

TEST_F(EventSiteFile, SaveAndLoad)
{
    set_custom(working(), 60, "ABC");
    working().entries[7].priority = 4;
    config::working_config().events.modified = true;
    ASSERT_TRUE(qcall_config_file::save_site_file(path));
    EXPECT_FALSE(config::working_config().events.modified);
    // The event section is picked from the file by its two identifying words; its payload is the
    // 1536-byte table, with the length byte ahead of ABC.
    const Bytes stored = fixture::section_data(fixture::read_file(path), 0x56656E54, 0x65417345);
    ASSERT_EQ(stored.size(), 1536u);
    EXPECT_EQ(Bytes(stored.begin() + 60 * 24, stored.begin() + 60 * 24 + 4), (Bytes{3, 'A', 'B', 'C'}));

    tEventTable saved = working();
    config::reset_working_config();
    // The load is expected to clear event_work as well, shown by entry 0's mode returning to 0.
    config::working_config().event_work.entries[0].mode = 1;
    ASSERT_TRUE(qcall_config_file::load_site_file(path));
    EXPECT_TRUE(same(working(), saved));
    EXPECT_EQ(config::working_config().event_work.entries[0].mode, 0);
}

TEST_F(EventSiteFile, ShortAndForeignSections)
{
    tEventTable t = defaults();
    t.entries[9].priority = 2;
    // 1488 bytes is exactly the 62 event entries (62 * 24) without the two trailing ones, and is
    // still accepted.
    Bytes data(1488);
    std::memcpy(data.data(), &t, data.size());
    working().entries[62].mode = 3;
    fixture::write_site_file(path, {fixture::section(0x56656E54, 0x65417345, 1, data)});
    ASSERT_TRUE(qcall_config_file::load_site_file(path));
    EXPECT_EQ(working().entries[9].priority, 2);
    EXPECT_EQ(working().entries[62].mode, 0); // never a left-over of the previous site

    // One byte fewer is refused and the table falls back to defaults.
    data.pop_back();
    fixture::write_site_file(path, {fixture::section(0x56656E54, 0x65417345, 1, data)});
    ASSERT_TRUE(qcall_config_file::load_site_file(path));
    EXPECT_TRUE(same(working(), defaults()));

    data.resize(1536);
    // A full-size section with version 2 is refused too; the priority set just before shows the
    // load resets the current table rather than keeping it.
    fixture::write_site_file(path, {fixture::section(0x56656E54, 0x65417345, 2, data)});
    working().entries[9].priority = 2;
    ASSERT_TRUE(qcall_config_file::load_site_file(path));
    EXPECT_TRUE(same(working(), defaults()));
}
