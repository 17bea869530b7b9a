/*
 * Tests the device configuration record: its defaults and initial form, validation of each field's
 * range, the zone routing and COM tag rules, and conversion to and from the 176-byte device block.
 * It also covers older firmware replies and older database sections, the message settings rules,
 * and saving and loading through the site file. default_block spells out the expected device bytes
 * by hand. GPIO sits at 0 to 63, SCG at 64 to 87, telco at 88 to 111 and COM from 112, with the
 * begin and end tags at 116 and 140. The site-file fixture resets the shared working configuration
 * before each test.
 */
#include "config/device_config.h"
#include "config/record_family.h"
#include "config/record_text.h"
#include "config/working_config.h"
#include "record_bytes.h"
#include "support/temp_data_folder.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace recordtest;

void put(Bytes& b, size_t at, std::string_view s)
{
    // Copies the text without a terminator, so the tail of the field keeps whatever the zeroed
    // block already holds.
    std::memcpy(b.data() + at, s.data(), s.size());
}

// The default block as the device takes it, written out from the layout.
Bytes default_block()
{
    Bytes b(176, 0);
    // Defaults for the 14 line options at offsets 4 to 17.
    const uint8_t lines[] = {2, 3, 5, 5, 4, 4, 4, 6, 7, 7, 4, 4, 4, 7};
    std::memcpy(b.data() + 4, lines, sizeof lines);
    const uint8_t scg[] = {1, 0, 3, 2, 1, 1, 1, 2};
    std::memcpy(b.data() + 64, scg, sizeof scg);
    // Telco defaults: both enable bytes 0, phone timeout 120 at 90, modem timeout 5 at 91 and
    // rings 1 at 92.
    const uint8_t telco[] = {0, 0, 120, 5, 1};
    std::memcpy(b.data() + 88, telco, sizeof telco);
    b[112 + 2] = 5;
    b[112 + 3] = 5;
    return b;
}

tDeviceConfig defaults()
{
    tDeviceConfig r{};
    device_config::set_defaults(r);
    return r;
}

} // namespace

TEST(DeviceConfig, DefaultsAndInitialRecord)
{
    // set_defaults yields exactly the device block. initial_record differs only in having the COM
    // part from 112 onward zeroed.
    EXPECT_EQ(bytes_of(defaults()), default_block()); // same layout as the device block here
    Bytes initial = default_block();
    std::fill(initial.begin() + 112, initial.end(), 0);
    EXPECT_EQ(bytes_of(device_config::initial_record()), initial);
}

TEST(DeviceConfig, ValidationAtTheEdges)
{
    struct Case {
        size_t offset;
        uint8_t in, out;
    };
    // Each case changes one byte of the default block and checks what validation leaves. Reserved
    // bytes are cleared, and out-of-range values fall back to the field's default or 0. For
    // example, timeout 29 and 243 become 120, while 37 becomes 35.
    const Case cases[] = {
        // GPIO
        {0, 1, 0}, {3, 1, 0}, {4, 7, 7}, {4, 8, 2}, {17, 8, 7}, {18, 9, 0}, {20, 1, 1}, {20, 2, 0},
        {23, 1, 0}, {24, 1, 0}, {31, 1, 0}, {35, 1, 0}, {36, 7, 7}, {39, 8, 0}, {40, 3, 0}, {63, 1, 0},
        // SCG
        {64, 3, 3}, {64, 0xFF, 3}, {65, 2, 2}, {65, 3, 0}, {66, 4, 4}, {66, 5, 3},
        {67, 0, 2}, {67, 11, 11}, {67, 12, 2}, {68, 0, 1}, {68, 9, 9}, {68, 10, 1},
        {69, 0, 1}, {69, 11, 11}, {69, 12, 1}, {70, 10, 1}, {71, 0, 2}, {71, 9, 9}, {71, 10, 2},
        {72, 1, 0}, {73, 1, 0}, {87, 1, 0},
        // telco
        {88, 7, 7}, {89, 7, 7}, {90, 29, 120}, {90, 30, 30}, {90, 37, 35}, {90, 240, 240}, {90, 243, 120},
        {91, 0, 5}, {91, 30, 30}, {91, 31, 5}, {92, 0, 1}, {92, 9, 9}, {92, 10, 1}, {93, 1, 0}, {111, 1, 0},
        // COM
        {112, 8, 8}, {112, 9, 0}, {114, 4, 5}, {115, 1, 5}, {115, 2, 2}, {115, 7, 7}, {115, 8, 5},
    };
    for (const Case& c : cases) {
        Bytes b = default_block();
        b[c.offset] = c.in;
        auto r = from_bytes<tDeviceConfig>(b);
        device_config::validate(r);
        EXPECT_EQ(bytes_of(r)[c.offset], c.out) << "offset " << c.offset << " value " << int(c.in);
    }
}

TEST(DeviceConfig, ZoneRoutingNeedsBothValues)
{
    struct Case {
        uint8_t a, b, out_a, out_b;
    };
    // Routing is kept only when both values are non-zero and neither exceeds 2. Otherwise both are
    // zeroed, as {3, 1} shows.
    const Case cases[] = {{1, 2, 1, 2}, {0, 2, 0, 0}, {2, 0, 0, 0}, {3, 1, 0, 0}, {1, 3, 0, 0}};
    for (const Case& c : cases) {
        tDeviceConfig r = defaults();
        r.gpio.zone_routing_a = c.a;
        r.gpio.zone_routing_b = c.b;
        device_config::gpio_validate(r.gpio);
        EXPECT_EQ(val(r.gpio.zone_routing_a), c.out_a);
        EXPECT_EQ(val(r.gpio.zone_routing_b), c.out_b);
    }
}

TEST(DeviceConfig, ComTagsOnlyForLogTextAndNewsFeed)
{
    for (uint16_t protocol : {3, 6, 7, 8}) {
        tDeviceConfig r = defaults();
        r.com.protocol = protocol;
        record_text::set(r.com.begin_tag, "<<");
        record_text::set(r.com.end_tag, ">>");
        r.com.reserved[0] = 9;
        device_config::com_validate(r.com);
        // Only protocols 6 and 7 keep their tags. Every other protocol clears both.
        const bool kept = protocol == 6 || protocol == 7;
        EXPECT_EQ(record_text::peek(r.com.begin_tag), kept ? "<<" : "") << protocol;
        EXPECT_EQ(record_text::peek(r.com.end_tag), kept ? ">>" : "") << protocol;
    }
}

TEST(DeviceConfig, ToDeviceBlock)
{
    tDeviceConfig r = defaults();
    EXPECT_EQ(device_config::to_device(r), default_block());

    r.com.protocol = 7;
    r.com.baud = 7;
    record_text::set(r.com.begin_tag, "START");
    record_text::set(r.com.end_tag, "STOP");
    // to_device validates the record in place, so the 35 is seen both in the output and in r
    // afterward.
    r.telco.phone_timeout = 37; // validated on the way out
    Bytes expected = default_block();
    expected[90] = 35;
    // The protocol is written big-endian over 112 to 113, and the baud value 7 lands at 115.
    expected[112] = 0;
    expected[113] = 7;
    expected[115] = 7;
    put(expected, 116, "START");
    put(expected, 140, "STOP");
    EXPECT_EQ(device_config::to_device(r), expected);
    EXPECT_EQ(val(r.telco.phone_timeout), 35);
}

TEST(DeviceConfig, LongTagLengthStaysInsideItsField)
{
    tDeviceConfig r = defaults();
    r.com.protocol = 6;
    // The record's tag field is 24 bytes with a length byte first. With that byte damaged to 200,
    // the device field still gets only the 23 characters followed by a zero at 139, and the end
    // tag starts intact at 140.
    std::memset(r.com.begin_tag + 1, 'A', 23);
    r.com.begin_tag[0] = 200; // damaged length byte
    record_text::set(r.com.end_tag, "Z");
    const Bytes out = device_config::to_device(r);
    ASSERT_EQ(out.size(), 176u);
    EXPECT_EQ(std::string(out.begin() + 116, out.begin() + 139), std::string(23, 'A'));
    EXPECT_EQ(out[139], 0);
    EXPECT_EQ(out[140], 'Z');
    EXPECT_EQ(out[141], 0);
}

TEST(DeviceConfig, FromDeviceBlock)
{
    Bytes reply = default_block();
    reply[0] = 0x12; // reserved words come big-endian and are then cleared by validation
    reply[5] = 6;
    reply[21] = 1;
    reply[22] = 2;
    reply[64] = 2;
    reply[90] = 60;
    reply[112] = 0;
    reply[113] = 6;
    reply[115] = 3;
    // The reply tag holds a control byte after "HEAD", and the check below expects only "HEAD" to
    // be taken.
    put(reply, 116, "HEAD\x01junk");
    put(reply, 140, "TAIL");
    tDeviceConfig r = defaults();
    ASSERT_TRUE(device_config::from_device(r, reply));
    // The reserved word set at offset 0 is read and then zeroed by validation.
    EXPECT_EQ(val(r.gpio.reserved0), 0);
    EXPECT_EQ(val(r.gpio.line_options[1]), 6);
    EXPECT_EQ(val(r.gpio.zone_routing_a), 1);
    EXPECT_EQ(val(r.gpio.zone_routing_b), 2);
    EXPECT_EQ(val(r.scg.enable), 2);
    EXPECT_EQ(val(r.telco.phone_timeout), 60);
    EXPECT_EQ(val(r.com.protocol), 6);
    EXPECT_EQ(val(r.com.baud), 3);
    EXPECT_EQ(record_text::peek(r.com.begin_tag), "HEAD");
    EXPECT_EQ(record_text::peek(r.com.end_tag), "TAIL");

    // Tags of another protocol are not taken.
    reply[113] = 2;
    ASSERT_TRUE(device_config::from_device(r, reply));
    EXPECT_EQ(val(r.com.protocol), 2);
    // With protocol 2 the tags in the reply are ignored and the field is left all zero.
    EXPECT_EQ(bytes_of(r.com.begin_tag), Bytes(24, 0));

    const tDeviceConfig before = r;
    // A 175-byte reply is refused without touching the record.
    EXPECT_FALSE(device_config::from_device(r, Bytes(175, 0)));
    EXPECT_EQ(bytes_of(r), bytes_of(before));
}

TEST(DeviceConfig, OlderFirmwareReplies)
{
    tDeviceConfig r = defaults();
    // enable, mode, colour, text line 5, byte 4 = 0x23: repeat 3, tune-to repeat 0x23 (invalid → 1)
    ASSERT_TRUE(device_config::scg_from_device(r, Bytes{1, 2, 4, 5, 0x23}));
    const uint8_t scg[] = {1, 2, 4, 5, 3, 5, 1, 2, 0};
    EXPECT_EQ(first_bytes(r.scg, 9), Bytes(std::begin(scg), std::end(scg)));
    EXPECT_FALSE(device_config::scg_from_device(r, Bytes{1, 2, 3, 4}));

    // The first reply byte feeds modem_enabled and the second phone_enabled. The timeouts are at 2
    // and 3 and rings at 5.
    ASSERT_TRUE(device_config::telco_from_device(r, Bytes{1, 0, 90, 10, 0, 4, 0, 0, 0, 0}));
    EXPECT_EQ(val(r.telco.phone_enabled), 0);
    EXPECT_EQ(val(r.telco.modem_enabled), 1);
    EXPECT_EQ(val(r.telco.phone_timeout), 90);
    EXPECT_EQ(val(r.telco.modem_timeout), 10);
    EXPECT_EQ(val(r.telco.rings), 4);
    const tDeviceConfig before = r;
    // A telco reply shorter than 10 bytes is refused, leaving the record unchanged.
    EXPECT_FALSE(device_config::telco_from_device(r, Bytes(9, 1)));
    EXPECT_EQ(bytes_of(r), bytes_of(before));
}

TEST(DeviceConfig, OlderDatabaseSections)
{
    tDeviceConfig r{};
    uint8_t returned = 0xEE;
    // byte 4 = 0x23: tune-to repeat 0x23 AND 15 = 3, repeat 3
    device_config::load_legacy(r, returned, Bytes{3, 1, 2, 4, 0x23},
                               Bytes{0, 1, 200, 20, 0, 9, 0, 0, 0x5A, 0});
    const uint8_t scg[] = {3, 1, 2, 4, 3, 4, 3, 2, 0};
    EXPECT_EQ(first_bytes(r.scg, 9), Bytes(std::begin(scg), std::end(scg)));
    EXPECT_EQ(val(r.telco.phone_enabled), 1);
    EXPECT_EQ(val(r.telco.modem_enabled), 0);
    EXPECT_EQ(val(r.telco.phone_timeout), 200);
    EXPECT_EQ(val(r.telco.modem_timeout), 20);
    EXPECT_EQ(val(r.telco.rings), 9);
    EXPECT_EQ(returned, 0x5A);

    // Empty sections give the default record and set returned to 0.
    device_config::load_legacy(r, returned, {}, {});
    EXPECT_EQ(bytes_of(r), default_block());
    EXPECT_EQ(returned, 0);
}

TEST(MessageSettings, Validation)
{
    tMessageSettings m{};
    device_config::message_set_defaults(m);
    Bytes expected(256, 0);
    // The message defaults are 12 at offset 2 and 30 at offset 4, with all else zero.
    expected[2] = 12;
    expected[4] = 30;
    EXPECT_EQ(bytes_of(m), expected);

    struct Case {
        size_t offset;
        uint8_t in, out;
    };
    // Offset 2 accepts 1 to 12 (default 12), offset 3 accepts up to 2 (else 0), and offset 4
    // accepts 1 to 240 (default 30). Offsets 1 and 5 are left untouched.
    const Case cases[] = {{2, 0, 12}, {2, 1, 1}, {2, 11, 11}, {2, 12, 12}, {3, 2, 2}, {3, 3, 0},
                          {4, 0, 30}, {4, 1, 1}, {4, 240, 240}, {4, 241, 30}, {1, 9, 9}, {5, 9, 9}};
    for (const Case& c : cases) {
        Bytes b = expected;
        // Mode 2 is set so that validation checks fields instead of resetting the record.
        b[0] = 2;
        b[c.offset] = c.in;
        auto r = from_bytes<tMessageSettings>(b);
        device_config::message_validate(r);
        EXPECT_EQ(bytes_of(r)[c.offset], c.out) << c.offset << " " << int(c.in);
    }

    tMessageSettings t{};
    t.mode = 0;
    t.setting2 = 5;
    record_text::set(t.text, "hello");
    // Mode 0 resets the whole record to defaults, dropping setting2 and the text.
    device_config::message_validate(t);
    EXPECT_EQ(bytes_of(t), expected);

    const std::string forty(40, 'x');
    t.mode = 1;
    record_text::set(t.text, forty);
    device_config::message_validate(t);
    // Mode 1 cuts the text to 25 characters, mode 2 keeps all 40, and mode 3 resets the whole
    // record like mode 0.
    EXPECT_EQ(record_text::peek(t.text), std::string(25, 'x'));
    t.mode = 2;
    record_text::set(t.text, forty);
    device_config::message_validate(t);
    EXPECT_EQ(record_text::peek(t.text), forty);
    t.mode = 3;
    device_config::message_validate(t);
    EXPECT_EQ(bytes_of(t), expected);
}

class DeviceSiteFile : public ::testing::Test {
protected:
    testsupport::TempDataFolder dir;
    std::string path = dir.file("d.cfg");
    void SetUp() override { config::reset_working_config(); }
};

TEST_F(DeviceSiteFile, FullSaveCarriesTheDeviceRecordButNotTheMessages)
{
    auto& w = config::working_config();
    device_config::set_defaults(w.device.rec);
    w.device.rec.telco.rings = 7;
    w.device.modified = true;
    w.message_settings.rec.mode = 2;
    w.message_settings.modified = true;
    ASSERT_TRUE(qcall_config_file::save_site_file(path));
    // A full save writes the device record and clears its flag, but leaves the message settings
    // unsaved and still modified.
    EXPECT_FALSE(w.device.modified);
    EXPECT_TRUE(w.message_settings.modified);

    config::reset_working_config();
    w.message_settings.modified = true;
    ASSERT_TRUE(qcall_config_file::load_site_file(path));
    EXPECT_EQ(val(w.device.rec.telco.rings), 7);
    // Loading a file without a message section gives default message settings and clears their
    // modified flag.
    EXPECT_EQ(val(w.message_settings.rec.mode), 0);
    EXPECT_FALSE(w.message_settings.modified);

    // The save of changed sections appends the messages to the current file.
    w.message_settings.rec.mode = 2;
    record_text::set(w.message_settings.rec.text, "WXYZ");
    w.message_settings.modified = true;
    const size_t before = read_file(path).size();
    ASSERT_EQ(device_config::message_record_unit().save({}, path, true), qcall_config_file::WriteResult::written);
    EXPECT_FALSE(w.message_settings.modified);
    // The append adds a 16-byte section header plus the 256-byte record to the existing file.
    EXPECT_EQ(read_file(path).size(), before + 16 + 256);
    tMessageSettings stored{};
    qcall_config_file::tConfigFileContext ctx;
    qcall_config_file::open_for_update(path, ctx);
    EXPECT_EQ(record_family::read_record(ctx, device_config::kMessageSection, bytes::of(stored)), 1u);
    qcall_config_file::close(ctx);
    EXPECT_EQ(record_text::peek(stored.text), "WXYZ");
}

TEST_F(DeviceSiteFile, VersionOneLoadsAsDefaults)
{
    auto& w = config::working_config().device;
    tDeviceConfig stored{};
    device_config::set_defaults(stored);
    stored.telco.rings = 7;
    SectionId v1 = device_config::kSection;
    v1.version = 1;
    qcall_config_file::tConfigFileContext ctx;
    qcall_config_file::create(path, ctx);
    ASSERT_EQ(record_family::write_record(ctx, path, false, v1, bytes::of(stored)),
              qcall_config_file::WriteResult::written);
    qcall_config_file::close(ctx);

    w.modified = true;
    // A device section stored as version 1 is not taken as written. The record comes back as
    // defaults, and the modified flag is cleared.
    ASSERT_TRUE(qcall_config_file::load_site_file(path));
    EXPECT_FALSE(w.modified);
    EXPECT_EQ(bytes_of(w.rec), default_block());
}
