/*
 * Tests the system record: its defaults, the ranges validate enforces field by field, the 176-byte
 * device payload in both directions, two older reply formats, older database sections and the site
 * file copy. In the record a text field starts with a length byte, while in the device payload the
 * characters end in a zero byte. sample_payload and sample_record hold the same settings in these
 * two forms, so to_device and from_device are each checked against the other's fixture.
 * SystemSiteFile resets the shared working config before each test, so no record carries over from
 * one test to the next.
 */
#include "config/qcall_config_file.h"
#include "config/record_text.h"
#include "config/system_config.h"
#include "config/working_config.h"
#include "section_fixture.h"
#include "support/temp_data_folder.h"

#include <cstring>
#include <gtest/gtest.h>

using fixture::Bytes;

namespace {

tSystemConfig defaults()
{
    tSystemConfig r;
    system_config::set_defaults(r);
    return r;
}

// size is the whole field, for example 9 for tune_to and station_id and 4 for the originator.
std::string text(const uint8_t* field, size_t size) { return record_text::peek({field, size}); }

// The payload of a sample record, written out from the device layout.
Bytes sample_payload()
{
    // Numbers are big-endian: the low byte of the time zone is at 7, and 0xFED4 in 8..9 is 65236 -
    // 65536 = -300; bytes 15 and 16 hold the fixed values 120 and 8 that validate enforces.
    Bytes p(176, 0);
    p[7] = 2;                     // time zone
    p[8] = 0xFE, p[9] = 0xD4;     // clock correction -300
    p[13] = 3;                    // log flags
    p[14] = 80, p[15] = 120, p[16] = 8, p[17] = 1;
    p[19] = 1, p[20] = 2, p[21] = 6, p[22] = 8, p[23] = 18;
    p[28] = 3, p[30] = 1, p[31] = 6;
    p[33] = 1, p[34] = 3, p[35] = 1, p[36] = 1, p[38] = 1;
    // Texts go in without length bytes; 'WABC FM ' is the form validate makes of 'WABC-FM', with
    // the dash turned to a space and padding to 8.
    fixture::put_text(p, 59, "12");
    fixture::put_text(p, 68, "WXR");
    fixture::put_text(p, 72, "WABC FM ");
    fixture::put_text(p, 144, "hello");
    return p;
}

tSystemConfig sample_record()
{
    // Fields not set below keep their defaults, and those defaults must match the zero or default
    // bytes of sample_payload.
    tSystemConfig r = defaults();
    r.time_zone = 2;
    r.clock_correction = -300;
    r.log_flags = 3;
    r.printer_mode = 80;
    r.rwt_mode = 1;
    r.rwt_first_day = 2;
    r.rwt_last_day = 6;
    r.rwt_first_hour = 8;
    r.rwt_last_hour = 18;
    r.language = 3;
    record_text::set(r.tune_to, "12");
    record_text::set(r.originator, "WXR");
    record_text::set(r.station_id, "WABC-FM");
    record_text::set(r.text144, "hello");
    return r;
}

} // namespace

TEST(SystemConfig, DefaultsAreValid)
{
    tSystemConfig r = defaults();
    EXPECT_EQ(int(r.time_zone), 1);
    EXPECT_EQ(r.short_rwt_text, 1);
    EXPECT_EQ(text(r.station_id, 9), "QuorCALL");
    EXPECT_EQ(text(r.originator, 4), "EAS");
    EXPECT_EQ(text(r.tune_to, 9), "0");
    // The defaults already satisfy validate, so a pass over them changes no byte.
    const tSystemConfig before = r;
    system_config::validate(r);
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
}

TEST(SystemConfig, FieldRanges)
{
    struct Case {
        const char* what;
        void (*set)(tSystemConfig&);
        bool (*check)(const tSystemConfig&);
    };
    // Zones up to 16 stand and 17 falls back to 1; corrections outside -900..900 become 0; printer
    // modes outside 60..120 become 1; language outside 1..3 becomes 1; EAN channel 0 becomes 6;
    // fixed bytes are forced back and reserved ones cleared; CIV stays but PEP and lowercase eas
    // become EAS; text81 is always emptied; length bytes clamp to 8 for tune_to and 31 for
    // text144.
    const Case cases[] = {
        {"zone 16 stays", [](tSystemConfig& r) { r.time_zone = 16; }, [](const tSystemConfig& r) { return r.time_zone == 16; }},
        {"zone 17 to default", [](tSystemConfig& r) { r.time_zone = 17; }, [](const tSystemConfig& r) { return r.time_zone == 1; }},
        {"correction -900 stays", [](tSystemConfig& r) { r.clock_correction = -900; }, [](const tSystemConfig& r) { return r.clock_correction == -900; }},
        {"correction 901", [](tSystemConfig& r) { r.clock_correction = 901; }, [](const tSystemConfig& r) { return r.clock_correction == 0; }},
        {"correction -901", [](tSystemConfig& r) { r.clock_correction = -901; }, [](const tSystemConfig& r) { return r.clock_correction == 0; }},
        {"log flags masked", [](tSystemConfig& r) { r.log_flags = 0xFF; }, [](const tSystemConfig& r) { return r.log_flags == 3; }},
        {"printer 59 to on", [](tSystemConfig& r) { r.printer_mode = 59; }, [](const tSystemConfig& r) { return r.printer_mode == 1; }},
        {"printer 60 stays", [](tSystemConfig& r) { r.printer_mode = 60; }, [](const tSystemConfig& r) { return r.printer_mode == 60; }},
        {"printer 121 to on", [](tSystemConfig& r) { r.printer_mode = 121; }, [](const tSystemConfig& r) { return r.printer_mode == 1; }},
        {"all counties 2", [](tSystemConfig& r) { r.rwt_all_counties = 2; }, [](const tSystemConfig& r) { return r.rwt_all_counties == 0; }},
        {"rwt mode 3", [](tSystemConfig& r) { r.rwt_mode = 3; }, [](const tSystemConfig& r) { return r.rwt_mode == 0; }},
        {"language 0", [](tSystemConfig& r) { r.language = 0; }, [](const tSystemConfig& r) { return r.language == 1; }},
        {"language 4", [](tSystemConfig& r) { r.language = 4; }, [](const tSystemConfig& r) { return r.language == 1; }},
        {"ean channel 0", [](tSystemConfig& r) { r.ean_audio_channel = 0; }, [](const tSystemConfig& r) { return r.ean_audio_channel == 6; }},
        {"ean channel 1", [](tSystemConfig& r) { r.ean_audio_channel = 1; }, [](const tSystemConfig& r) { return r.ean_audio_channel == 1; }},
        {"fixed bytes", [](tSystemConfig& r) { r.fixed15 = r.fixed16 = r.fixed34 = 0; r.fixed32 = 9; },
         [](const tSystemConfig& r) { return r.fixed15 == 120 && r.fixed16 == 8 && r.fixed32 == 1 && r.fixed34 == 3; }},
        {"reserved cleared", [](tSystemConfig& r) { r.reserved0 = 5; r.reserved2 = 6; r.reserved27 = 7; },
         [](const tSystemConfig& r) { return r.reserved0 == 0 && r.reserved2 == 0 && r.reserved27 == 0; }},
        {"empty tune-to", [](tSystemConfig& r) { record_text::set(r.tune_to, ""); },
         [](const tSystemConfig& r) { return text(r.tune_to, 9) == "0"; }},
        {"originator CIV", [](tSystemConfig& r) { record_text::set(r.originator, "CIV"); },
         [](const tSystemConfig& r) { return text(r.originator, 4) == "CIV"; }},
        {"originator PEP", [](tSystemConfig& r) { record_text::set(r.originator, "PEP"); },
         [](const tSystemConfig& r) { return text(r.originator, 4) == "EAS"; }},
        {"originator eas", [](tSystemConfig& r) { record_text::set(r.originator, "eas"); },
         [](const tSystemConfig& r) { return text(r.originator, 4) == "EAS"; }},
        {"text 81 emptied", [](tSystemConfig& r) { record_text::set(r.text81, "x"); },
         [](const tSystemConfig& r) { return r.text81[0] == 0; }},
        {"oversized length bytes clamped", [](tSystemConfig& r) { r.tune_to[0] = 200; r.text144[0] = 99; },
         [](const tSystemConfig& r) { return r.tune_to[0] == 8 && r.text144[0] == 31; }},
    };
    for (const Case& c : cases) {
        // Each case starts from fresh defaults, so only its own edit is judged.
        tSystemConfig r = defaults();
        c.set(r);
        system_config::validate(r);
        EXPECT_TRUE(c.check(r)) << c.what;
    }
}

TEST(SystemConfig, WeeklyTestWindow)
{
    struct Case {
        uint8_t mode, first_day, last_day, first_hour, last_hour;
        uint8_t want[4];
    };
    // In mode 1 a window needs at least two days and three hours; a narrower one keeps its last
    // day and hour and moves the first back, so 5..6 and 20..22 become 4..6 and 19..22, while mode
    // 0 and the two mode-2 windows fall back to 1, 7, 0, 23.
    const Case cases[] = {
        {0, 3, 4, 10, 11, {1, 7, 0, 23}},   // disabled: the whole window to defaults
        {1, 5, 6, 20, 22, {4, 6, 19, 22}},  // too narrow: the first day and hour move back
        {1, 5, 7, 20, 23, {5, 7, 20, 23}},  // the narrowest window that stands
        {2, 6, 2, 21, 2, {1, 7, 0, 23}},    // every bound outside its range
        {2, 0, 8, 0, 24, {1, 7, 0, 23}},
        {1, 1, 3, 0, 3, {1, 3, 0, 3}},
    };
    for (const Case& c : cases) {
        tSystemConfig r = defaults();
        r.rwt_mode = c.mode;
        r.rwt_first_day = c.first_day;
        r.rwt_last_day = c.last_day;
        r.rwt_first_hour = c.first_hour;
        r.rwt_last_hour = c.last_hour;
        system_config::validate(r);
        EXPECT_EQ(r.rwt_first_day, c.want[0]) << int(c.first_day);
        EXPECT_EQ(r.rwt_last_day, c.want[1]);
        EXPECT_EQ(r.rwt_first_hour, c.want[2]);
        EXPECT_EQ(r.rwt_last_hour, c.want[3]);
    }
}

TEST(SystemConfig, StationIdentifier)
{
    struct Case {
        std::string in, out;
    };
    // Letters, digits and '/' stay, while '-', '"', '+', '.' and ',' become spaces, and the result
    // is padded with spaces to 8 characters.
    const Case cases[] = {
        {"AB-C", "AB C    "},
        {"WXYZ", "WXYZ    "},
        {"K\"+.,/9", "K    /9 "},
        {"AB\x01" "CD", "AB      "},  // cut at the first character outside 32..126
        {"", "        "},
        {"ABCDEFGH", "ABCDEFGH"},
    };
    for (const Case& c : cases) {
        tSystemConfig r = defaults();
        record_text::set(r.station_id, c.in);
        record_text::set(r.text81, "tail");
        system_config::validate(r);
        EXPECT_EQ(text(r.station_id, 9), c.out) << c.in;
        // text81, set before each validate, must come out empty every time.
        EXPECT_EQ(r.text81[0], 0);
    }
}

TEST(SystemConfig, ToDeviceMatchesTheLayout)
{
    tSystemConfig r = sample_record();
    // The whole 176-byte payload is compared, so a shifted offset anywhere fails.
    EXPECT_EQ(system_config::to_device(r), sample_payload());
}

TEST(SystemConfig, FullWidthTextsKeepTheirClosingZero)
{
    tSystemConfig r = defaults();
    // Full-width texts fill every character cell: tune_to spans 59..66 with its zero at 67, the 31
    // z's of text144 end at 174 with the zero at 175, and 71 and 80 are the zeros after the
    // default originator and station id.
    record_text::set(r.tune_to, "ABCDEFGH");
    record_text::set(r.text144, std::string(31, 'z'));
    const Bytes p = system_config::to_device(r);
    EXPECT_EQ(p[66], 'H');
    EXPECT_EQ(p[67], 0);
    EXPECT_EQ(p[71], 0);
    EXPECT_EQ(p[80], 0);
    EXPECT_EQ(p[174], 'z');
    EXPECT_EQ(p[175], 0);
}

TEST(SystemConfig, FromDeviceDecodesTheLayout)
{
    Bytes reply = sample_payload();
    reply[60] = 0x01;         // the tune-to text ends at a control byte
    reply.push_back(0xEE);    // longer replies are fine
    // r starts zeroed and must equal the validated sample record, so from_device sets every byte
    // and validates what it read.
    tSystemConfig r{};
    ASSERT_TRUE(system_config::from_device(r, reply));
    tSystemConfig want = sample_record();
    record_text::set(want.tune_to, "1");
    system_config::validate(want);
    EXPECT_EQ(std::memcmp(&r, &want, sizeof r), 0);
}

TEST(SystemConfig, ShortReplyIsRefused)
{
    tSystemConfig r = sample_record();
    const tSystemConfig before = r;
    Bytes reply = sample_payload();
    // One byte short of 176 is refused, and the record keeps every byte.
    reply.resize(175);
    EXPECT_FALSE(system_config::from_device(r, reply));
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
}

TEST(SystemConfig, OlderFirmwareReplies)
{
    // The first reply holds tune-to as a big-endian number at 5 (0x0102 is 258) and zone and
    // correction at 16..18; the second holds the playback delay, an older value, the originator at
    // 8, the station id at 12 and the weekly test at 27..31 as mode, first day, first hour, last
    // day, last hour.
    Bytes first(19, 0), second(32, 0);
    first[5] = 0x01, first[6] = 0x02;   // tune-to 258
    first[16] = 5;
    first[17] = 0x00, first[18] = 0x64; // correction 100
    second[0] = 9;
    second[6] = 30;
    second[7] = 0x42;
    fixture::put_text(second, 8, "CIV");
    fixture::put_text(second, 12, "KQED");
    second[27] = 2, second[28] = 2, second[29] = 6, second[30] = 6, second[31] = 20;
    tSystemConfig r{};
    ASSERT_TRUE(system_config::from_device_legacy(r, first, second));
    // The numeric tune-to becomes text, and the station id is padded to 8 as validate does it.
    EXPECT_EQ(text(r.tune_to, 9), "258");
    EXPECT_EQ(int(r.time_zone), 5);
    EXPECT_EQ(int(r.clock_correction), 100);
    EXPECT_EQ(int(r.reserved0), 0); // taken, then cleared by validation
    EXPECT_EQ(r.playback_delay, 30);
    EXPECT_EQ(r.older_firmware_value, 0x42);
    EXPECT_EQ(text(r.originator, 4), "CIV");
    EXPECT_EQ(text(r.station_id, 9), "KQED    ");
    EXPECT_EQ(r.rwt_mode, 2);
    EXPECT_EQ(r.rwt_first_day, 2);
    EXPECT_EQ(r.rwt_first_hour, 6);
    EXPECT_EQ(r.rwt_last_day, 6);
    EXPECT_EQ(r.rwt_last_hour, 20);

    // Without bytes 16..18 the zone and correction keep their defaults.
    first.resize(18);
    ASSERT_TRUE(system_config::from_device_legacy(r, first, second));
    EXPECT_EQ(int(r.time_zone), 1);
    EXPECT_EQ(int(r.clock_correction), 0);

    const tSystemConfig before = r;
    // A first reply of 15 bytes or a second of 31 bytes is refused without touching the record.
    EXPECT_FALSE(system_config::from_device_legacy(r, Bytes(15, 0), second));
    EXPECT_FALSE(system_config::from_device_legacy(r, first, Bytes(31, 0)));
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
}

TEST(SystemConfig, ClockPayload)
{
    // The first argument goes out big-endian in bytes 0..3 and the second as a big-endian 16-bit
    // value in 4..5; with a third argument of 0, bytes 6..7 are zero.
    EXPECT_EQ(system_config::clock_to_device(0x12345678, 3, 0), (Bytes{0x12, 0x34, 0x56, 0x78, 0, 3, 0, 0}));
}

TEST(SystemConfig, OlderDatabaseSections)
{
    // Database sections are little-endian, unlike the replies: 0x012C at 10..11 is 300, and 0xFF38
    // at 26..27 is -200.
    Bytes sys(57, 0), eas(33, 0);
    sys[8] = 2;
    sys[10] = 0x2C, sys[11] = 0x01;  // tune-to 300
    sys[24] = 4;                     // zone
    sys[26] = 0x38, sys[27] = 0xFF;  // correction -200
    eas[0] = 1;
    eas[6] = 12;
    eas[7] = 0x33;
    // The byte before each text matches its length, 4 for WXRX and 3 for K-L, yet the originator
    // keeps only three characters.
    eas[8] = 4;
    fixture::put_text(eas, 9, "WXRX");
    eas[13] = 3;
    fixture::put_text(eas, 14, "K-L");
    eas[28] = 1, eas[29] = 3, eas[30] = 9, eas[31] = 5, eas[32] = 17;
    tSystemConfig r{};
    // Starting at 9 shows that load_legacy overwrites the flag.
    uint8_t flag = 9;
    system_config::load_legacy(r, flag, sys, eas);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(int(r.time_zone), 4);
    EXPECT_EQ(int(r.clock_correction), -200);
    EXPECT_EQ(text(r.tune_to, 9), "300");
    EXPECT_EQ(r.playback_delay, 12);
    EXPECT_EQ(r.older_firmware_value, 0x33);
    EXPECT_EQ(text(r.originator, 4), "WXR");
    EXPECT_EQ(text(r.station_id, 9), "K L     ");
    EXPECT_EQ(r.rwt_mode, 1);
    EXPECT_EQ(r.rwt_first_day, 3);
    EXPECT_EQ(r.rwt_last_day, 5);
    EXPECT_EQ(r.rwt_first_hour, 9);
    EXPECT_EQ(r.rwt_last_hour, 17);

    // Either section missing: defaults and no flag.
    system_config::load_legacy(r, flag, sys, Bytes(32, 0));
    EXPECT_EQ(flag, 0);
    const tSystemConfig d = defaults();
    // A 33-byte EAS section loads, but one of 32 bytes counts as missing, and the whole record
    // then equals the defaults.
    EXPECT_EQ(std::memcmp(&r, &d, sizeof r), 0);
}

// dir is declared before path, so the folder exists when path's initializer asks it for a file
// name.
class SystemSiteFile : public ::testing::Test {
protected:
    testsupport::TempDataFolder dir;
    std::string path = dir.file("site.cfg");
    void SetUp() override { config::reset_working_config(); }
    tSystemConfig& working() { return config::working_config().system.rec; }
};

TEST_F(SystemSiteFile, SaveAndLoad)
{
    working() = sample_record();
    config::working_config().system.modified = true;
    ASSERT_TRUE(qcall_config_file::save_site_file(path));
    EXPECT_FALSE(config::working_config().system.modified);
    // The zone's little-endian bytes 2, 0 at 6..7 differ from the byte order the device payload
    // uses.
    const Bytes stored = fixture::section_data(fixture::read_file(path), 0x456D2B49, 0x53597374);
    ASSERT_EQ(stored.size(), 176u);
    EXPECT_EQ(stored[6], 2); // little-endian on file
    EXPECT_EQ(stored[7], 0);

    config::reset_working_config();
    // modified is set before the load so the test can see load_site_file clear it.
    config::working_config().system.modified = true;
    ASSERT_TRUE(qcall_config_file::load_site_file(path));
    tSystemConfig want = sample_record();
    system_config::validate(want);
    EXPECT_EQ(std::memcmp(&working(), &want, sizeof want), 0);
    EXPECT_FALSE(config::working_config().system.modified);
}

TEST_F(SystemSiteFile, StoredVersions)
{
    Bytes data(176, 0);
    // Starts from the record's own bytes, then sets fields that only some stored versions read.
    std::memcpy(data.data(), &working(), 176);
    data[6] = 3;   // zone
    data[29] = 1;  // CAP alerts
    data[31] = 2;  // EAN channel
    data[36] = 0;  // national code
    data[17] = 0;  // short weekly test text
    struct Case {
        uint32_t version;
        bool taken;
        uint8_t cap, channel, national, short_text;
    };
    // Version 1 takes the zone but leaves CAP alerts, EAN channel, national code and short text at
    // their defaults; version 2 adds CAP and channel; versions 3 and 4 take everything; version 5
    // is not taken.
    const Case cases[] = {
        {1, true, 0, 6, 1, 1}, {2, true, 1, 2, 1, 1}, {3, true, 1, 2, 0, 0},
        {4, true, 1, 2, 0, 0}, {5, false, 0, 6, 1, 1},
    };
    for (const Case& c : cases) {
        fixture::write_site_file(path, {fixture::section(0x456D2B49, 0x53597374, c.version, data)});
        config::reset_working_config();
        // With the zone set to 9 before the load, a result of 1 for a refused version shows the
        // record was reset to its defaults and not left as it was.
        working().time_zone = 9;
        qcall_config_file::load_site_file(path);
        EXPECT_EQ(int(working().time_zone), c.taken ? 3 : 1) << c.version;
        EXPECT_EQ(working().cap_alerts, c.cap) << c.version;
        EXPECT_EQ(working().ean_audio_channel, c.channel) << c.version;
        EXPECT_EQ(working().national_code, c.national) << c.version;
        EXPECT_EQ(working().short_rwt_text, c.short_text) << c.version;
    }
}
