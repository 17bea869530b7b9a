/*
 * Checks the Lumen device list and display settings: the template and the range checks, the eight
 * counted slots, the big-endian device packet pages and their decoding, the older little-endian
 * sections, and saving to the site file. Devices and the shared display block both start from
 * block_template. Encoding joins each device's own flag bits with the display flags. Decoding
 * splits them again, and only entry 0 of a first page refills the display block. The tests that
 * touch the site file run against the global working config, so the fixture resets it before each
 * one.
 */
#include "be_fixture.h"
#include "util/byte_order.h"
#include "config/lumen_config.h"
#include "config/qcall_config_file.h"
#include "config/record_family.h"
#include "config/record_text.h"
#include "config/working_config.h"
#include "support/temp_data_folder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>

using namespace lumen_config;
using testfixture::be16_at;
using testfixture::be32_at;
using testfixture::ip_value;
using testfixture::text_at;

namespace {

constexpr uint32_t kIpA = ip_value(10, 0, 0, 5);
constexpr uint32_t kIpB = ip_value(192, 168, 1, 20);

// Builds a defaulted record on the heap. Its slots already hold the template, which is why slot 8
// still shows port 59901 after a decode that stops at slot 7.
std::unique_ptr<tLumenConfig> defaults()
{
    auto rec = std::make_unique<tLumenConfig>();
    set_defaults(*rec);
    return rec;
}

// Starts from block_template, so every field this helper does not set already passes validation.
tLumenDevice device(uint32_t address, uint32_t port = 59901, const char* name = "overlay")
{
    tLumenDevice d = block_template();
    d.address = address;
    d.port = port;
    record_text::set(d.name, name);
    return d;
}

} // namespace

// Fixes the values that validation falls back to; later tests expect these same numbers after a
// field is reset, such as crawl_speed 2 and static_position 400.
TEST(LumenDefaults, Template)
{
    const tLumenBlock& t = block_template();
    EXPECT_EQ(t.port, 59901u);
    EXPECT_EQ(t.stream_port, 59902u);
    EXPECT_EQ(t.fixed_8000, 8000u);
    EXPECT_EQ(t.location_count, 1u);
    EXPECT_EQ(t.locations[1], 0xFFFFFFFFu);
    EXPECT_EQ(record_text::peek(t.text_188), "velkorn");
    EXPECT_EQ(record_text::peek(t.text_316), "velkorn");
    EXPECT_EQ(t.fixed_572, 1u);
    EXPECT_EQ(t.resolution, 1u);
    EXPECT_EQ(t.fixed_736, 1u);
    EXPECT_EQ(t.display_740, 1u);
    EXPECT_EQ(t.static_position, 400u);
    EXPECT_EQ(t.crawl_position, 440u);
    EXPECT_EQ(t.crawl_speed, 2u);
    EXPECT_EQ(t.crawl_repeats, 1u);
    EXPECT_EQ(t.static_font, 2u);
    EXPECT_EQ(t.static_size, 30u);
    EXPECT_EQ(t.crawl_size, 30u);
    // Colours keep 0xFF in their low byte in the record; the packet carries them rotated, as
    // FirstPageLayout shows.
    EXPECT_EQ(t.static_colours[0], 0xDDDDDDFFu);
    EXPECT_EQ(t.static_colours[1], 0xD01010FFu);
    EXPECT_EQ(t.static_colours[2], 0x101010FFu);
    EXPECT_EQ(t.crawl_colours[0][1], 0x10D010FFu);
    EXPECT_EQ(t.crawl_colours[1][1], 0x1010D0FFu);
    EXPECT_EQ(t.crawl_colours[2][1], 0xD01010FFu);
    EXPECT_EQ(t.crawl_colours[3][1], 0x1010D0FFu);
    EXPECT_EQ(t.crawl_colours[3][2], 0x101010FFu);
    EXPECT_EQ(t.image_x, 10u);
    EXPECT_EQ(t.logo_y, 400u);
}

// Each case changes one field of an otherwise valid device and checks that validation either keeps
// it or puts back the template value. The pairs sit on both sides of a limit, so stream_port 65535
// is kept but 65536 becomes 59902.
TEST(LumenValidate, DeviceRanges)
{
    struct Case {
        uint32_t tLumenBlock::*field;
        uint32_t value, want;
    } cases[] = {
        {&tLumenBlock::stream_port, 0, 59902},  {&tLumenBlock::stream_port, 65536, 59902},
        {&tLumenBlock::stream_port, 65535, 65535}, {&tLumenBlock::resolution, 0, 1},
        {&tLumenBlock::resolution, 4, 1},      {&tLumenBlock::resolution, 3, 3},
        {&tLumenBlock::image_x, 851, 10},      {&tLumenBlock::image_x, 850, 850},
        {&tLumenBlock::image_y, 480, 10},      {&tLumenBlock::logo_y, 0, 400},
        {&tLumenBlock::logo_x, 1, 1},          {&tLumenBlock::input_trigger, 2, 0},
        {&tLumenBlock::show_logo, 1, 1},       {&tLumenBlock::flags, 0xFF, 0x0F},
        {&tLumenBlock::fixed_8000, 1, 8000},   {&tLumenBlock::fixed_596, 9, 0},
    };
    for (const auto& c : cases) {
        tLumenDevice d = device(kIpA);
        d.*c.field = c.value;
        validate_device(d);
        EXPECT_EQ(d.*c.field, c.want) << offsetof(tLumenBlock, flags) << " value " << c.value;
    }
    // Beyond single fields, text_444 is emptied and address_copy is rewritten from address, while
    // locations[0] survives with the count held at 1.
    tLumenDevice d = device(kIpA);
    record_text::set(d.text_444, "x");
    d.address_copy = 7;
    d.locations[0] = 500;
    validate_device(d);
    EXPECT_EQ(record_text::peek(d.text_444), "");
    EXPECT_EQ(d.address_copy, kIpA);
    EXPECT_EQ(d.location_count, 1u);
    EXPECT_EQ(d.locations[0], 500u);

    // Port 0 makes the whole device invalid, so every byte is replaced by the template rather than
    // one field being mended.
    tLumenDevice bad = device(kIpA, 0);
    validate_device(bad);
    EXPECT_EQ(std::memcmp(&bad, &block_template(), sizeof bad), 0);
}

// full_screen decides the colour's low byte: 1 sets it to 0xFF and 0 clears it, while 0x123456
// above it is kept both times.
TEST(LumenValidate, FullScreenKeepsTheColour)
{
    tLumenDevice d = device(kIpA);
    d.full_screen = 1;
    d.screen_colour = 0x123456 << 8;
    validate_device(d);
    EXPECT_EQ(d.screen_colour, 0x123456FFu);
    d.full_screen = 0;
    validate_device(d);
    EXPECT_EQ(d.screen_colour, 0x12345600u);
}

// The display block uses the same layout with its own limits. For example, flags 0xFF keeps only
// 0x0E where a device keeps 0x0F, and crawl_position resets 479 although static_position accepts
// it.
TEST(LumenValidate, DisplayRanges)
{
    struct Case {
        uint32_t tLumenBlock::*field;
        uint32_t value, want;
    } cases[] = {
        {&tLumenBlock::static_position, 480, 400}, {&tLumenBlock::static_position, 479, 479},
        {&tLumenBlock::crawl_position, 479, 440},  {&tLumenBlock::crawl_position, 1, 1},
        {&tLumenBlock::crawl_speed, 11, 2},        {&tLumenBlock::crawl_speed, 0, 2},
        {&tLumenBlock::crawl_repeats, 100, 1},     {&tLumenBlock::crawl_repeats, 99, 99},
        {&tLumenBlock::static_font, 4, 2},         {&tLumenBlock::crawl_font, 3, 3},
        {&tLumenBlock::static_size, 41, 30},       {&tLumenBlock::static_size, 8, 8},
        {&tLumenBlock::crawl_size, 80, 80},        {&tLumenBlock::crawl_size, 7, 30},
        {&tLumenBlock::flags, 0xFF, 0x0E},         {&tLumenBlock::display_740, 0, 1},
    };
    for (const auto& c : cases) {
        tLumenDisplay d = block_template();
        d.*c.field = c.value;
        validate_display(d);
        EXPECT_EQ(d.*c.field, c.want) << "value " << c.value;
    }
}

// store_device returns the slot it used or -1. count covers only slots 0 to 7 with a non-zero
// address, and delete_device moves the remaining entries down toward slot 0.
TEST(LumenList, StoreCountDelete)
{
    auto rec = defaults();
    // An address or port of 0 is refused with -1. An explicit slot 7 is used even though slots 0
    // to 6 are empty.
    EXPECT_EQ(store_device(*rec, device(0), -1), -1);
    EXPECT_EQ(store_device(*rec, device(kIpA, 0), -1), -1);
    EXPECT_EQ(store_device(*rec, device(kIpA), 7), 7);
    EXPECT_EQ(rec->count, 1u) << "slot 7 counts";
    // With -1 the slot is found by address: kIpA, already in slot 7, is overwritten there, while
    // the new kIpB takes the first empty slot, 0.
    EXPECT_EQ(store_device(*rec, device(kIpA, 1234, "moved"), -1), 7) << "same address, port not compared";
    // The third argument names a slot to skip, so a device is not its own duplicate.
    EXPECT_EQ(find_duplicate_address(kIpA, *rec, 7), -1);
    EXPECT_EQ(find_duplicate_address(kIpA, *rec, -1), 7);
    EXPECT_EQ(store_device(*rec, device(kIpB), -1), 0);
    rec->devices[9] = device(ip_value(1, 2, 3, 4));
    validate(*rec);
    EXPECT_EQ(rec->count, 2u) << "slots beyond 8 are never counted";
    EXPECT_EQ(rec->devices[9].address, ip_value(1, 2, 3, 4)) << "but still validated and kept";

    // Deleting address 0 is refused; deleting kIpB from slot 0 moves kIpA from slot 7 down to slot
    // 0.
    EXPECT_EQ(delete_device(*rec, 0, -1), -1);
    EXPECT_EQ(delete_device(*rec, kIpB, -1), 0);
    EXPECT_EQ(rec->devices[0].address, kIpA) << "compacted";
    EXPECT_EQ(rec->count, 1u);

    rec->display.crawl_speed = 9;
    // 0xFFFFFFFF returns 0 and leaves no device counted.
    EXPECT_EQ(delete_device(*rec, 0xFFFFFFFF, -1), 0);
    EXPECT_EQ(rec->count, 0u);
    EXPECT_EQ(rec->display.crawl_speed, 2u) << "the display settings return to their defaults";
}

// Occupied slots are packed into consecutive 864-byte entries after a 16-byte head, so the device
// in slot 2 goes out as entry 0.
TEST(LumenDevice, FirstPageLayout)
{
    auto rec = defaults();
    tLumenDevice d = device(ip_value(10, 1, 2, 3), 5000, "Studio");
    d.flags = kFlagStreamAudio | kFlagBoldText; // a display bit left in a device slot is not sent
    d.resolution = 3;
    d.full_screen = 1;
    d.screen_colour = 0xABCDEF << 8;
    d.show_logo = 1;
    d.locations[0] = 30003;
    rec->devices[2] = d; // sent packed: first
    rec->display.flags = kFlagImageOnTop;
    rec->display.crawl_speed = 4;
    rec->display.show_static_text = 1;
    rec->display.crawl_colours[2][0] = 0x112233FF;
    const auto p = to_device(0, 1, *rec);
    ASSERT_EQ(p.size(), 16u + 864);
    // The length word at byte 2 counts the entry plus head bytes 8 to 15: 864 + 8 = 872.
    EXPECT_EQ(be16_at(p, 2), 8 + 864);
    // Bytes 8 to 15 mirror the 8-byte head of a reply page: a word 1, then the count, here 1.
    EXPECT_EQ(p[11], 1);
    EXPECT_EQ(p[15], 1);
    const size_t o = 16;
    // kFlagBoldText set in the device slot is dropped, while kFlagImageOnTop comes from
    // display.flags.
    EXPECT_EQ(be32_at(p, o), kFlagStreamAudio | kFlagImageOnTop);
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + o + 4, p.begin() + o + 8), (std::vector<uint8_t>{10, 1, 2, 3}));
    EXPECT_EQ(be32_at(p, o + 8), 5000u);
    EXPECT_EQ(text_at(p, o + 12, 32), "Studio");
    EXPECT_EQ(be32_at(p, o + 44), 59902u);
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + o + 48, p.begin() + o + 52), (std::vector<uint8_t>{10, 1, 2, 3}));
    EXPECT_EQ(be32_at(p, o + 52), 8000u);
    EXPECT_EQ(be32_at(p, o + 60), 30003u);
    EXPECT_EQ(text_at(p, o + 188, 128), "velkorn");
    EXPECT_EQ(be32_at(p, o + 572), 1u);
    EXPECT_EQ(be32_at(p, o + 584), 1u);
    EXPECT_EQ(be32_at(p, o + 588), 0xFFABCDEFu) << "colours travel rotated, the 255 byte first";
    EXPECT_EQ(be32_at(p, o + 592), 3u);
    EXPECT_EQ(be32_at(p, o + 604), 1u);
    EXPECT_EQ(be32_at(p, o + 740), 1u);
    EXPECT_EQ(be32_at(p, o + 744), 400u);
    // The numbers here and in the decode tests fit speed × 30 × resolution on the wire: 4 × 30 × 3
    // = 360.
    EXPECT_EQ(be32_at(p, o + 752), 360u) << "speed 4 at resolution 3";
    EXPECT_EQ(be32_at(p, o + 772), 0xFFDDDDDDu);
    // display.crawl_colours[2][0], 0x112233FF, goes out as 0xFF112233, rotated the same way as
    // screen_colour.
    EXPECT_EQ(be32_at(p, o + 816), 0xFF112233u);
    EXPECT_EQ(be32_at(p, o + 852), 1u);
    EXPECT_EQ(be32_at(p, o + 860), 400u);

    // A request's length word asks for n entries, plus the 8 head bytes when the first entry is 0.
    EXPECT_EQ(be16_at(request(0, 4), 2), 4 * 864 + 8);
    const auto q = request(4, 4);
    EXPECT_EQ(be16_at(q, 2), 4 * 864);
    // Bytes 6 and 7 give the start as a byte offset: entry 4 lies at 4 × 864 + 8 = 3464.
    EXPECT_EQ(be16_at(q, 6), 4 * 864 + 8);
}

TEST(LumenDevice, LaterPage)
{
    auto rec = defaults();
    for (int i = 0; i < 6; ++i)
        store_device(*rec, device(ip_value(10, 0, 0, uint8_t(i + 1))), -1);
    const auto p = to_device(4, 2, *rec);
    ASSERT_EQ(p.size(), 8u + 2 * 864);
    EXPECT_EQ(be16_at(p, 2), 2 * 864);
    EXPECT_EQ(be16_at(p, 6), 4 * 864 + 8);
    EXPECT_EQ(p[8 + 7], 5);
    // A start of 8 is past the last counted slot, so nothing is produced, while an empty first
    // page still sends its 16-byte head.
    EXPECT_TRUE(to_device(8, 4, *rec).empty());
    EXPECT_EQ(to_device(0, 0, defaults().operator*()).size(), 16u) << "an empty list still sends its head";
}

namespace {

// Writes one entry in the packet layout at offset o: flags 0x0F, address 10.0.0.last, a
// resolution, a raw speed word, rotated colours and a 127-character text at 608.
void device_entry(testfixture::Bytes& r, size_t o, uint8_t last, uint32_t resolution, uint32_t speed_word)
{
    r.be32(o, 0x0F).ip(o + 4, 10, 0, 0, last).be32(o + 8, 59901).text(o + 12, "Lumen");
    r.be32(o + 44, 59902).be32(o + 56, 1).be32(o + 592, resolution).be32(o + 604, 1);
    r.be32(o + 744, 300).be32(o + 752, speed_word).be32(o + 760, 5);
    r.be32(o + 772, 0xFF123456).be32(o + 588, 0xFFABCDEF).be32(o + 584, 1);
    r.text(o + 608, std::string(127, 'x'));
}

} // namespace

TEST(LumenDevice, DecodeFirstPage)
{
    testfixture::Bytes r(8 + 2 * 864);
    r.be32(0, 1).be32(4, 200); // a count beyond the slots that exist
    device_entry(r, 8, 1, 3, 359);
    device_entry(r, 8 + 864, 2, 3, 50);
    auto rec = defaults();
    ASSERT_TRUE(from_device(0, 2, r.b, *rec));
    // The head's count of 200 is clamped to the 8 slots, not to the two entries present.
    EXPECT_EQ(rec->count, 8u);
    const tLumenDevice& d = rec->devices[0];
    EXPECT_EQ(d.address, ip_value(10, 0, 0, 1));
    EXPECT_EQ(d.flags, kFlagStreamAudio) << "display flags do not stick to the device";
    EXPECT_EQ(record_text::peek(d.name), "Lumen");
    // 0xFFABCDEF on the wire is rotated back into 0xABCDEFFF.
    EXPECT_EQ(d.screen_colour, 0xABCDEFFFu);
    // Speed words are divided back by the resolution factor: 359 / 90 truncates to 3, while 50 /
    // 90 gives 0, which is out of range and becomes 2.
    EXPECT_EQ(d.crawl_speed, 3u);
    EXPECT_EQ(rec->devices[1].crawl_speed, 2u);
    // The 127 characters written at 608 come back capped at 123.
    EXPECT_EQ(record_text::peek(d.text_608).size(), 123u);
    // The display settings come from the first device.
    EXPECT_EQ(rec->display.flags, 0x0Eu);
    // Entry 0's static_position 300, crawl_repeats 5 and colour 0xFF123456 fill the display block,
    // whose address and port stay 0.
    EXPECT_EQ(rec->display.static_position, 300u);
    EXPECT_EQ(rec->display.crawl_speed, 3u);
    EXPECT_EQ(rec->display.crawl_repeats, 5u);
    EXPECT_EQ(rec->display.static_colours[0], 0x123456FFu);
    EXPECT_EQ(rec->display.address, 0u);
    EXPECT_EQ(rec->display.port, 0u);
}

// With no head, the entries land in slots 4 and 5 and the stored count is left as it was.
TEST(LumenDevice, DecodeLaterPage)
{
    testfixture::Bytes r(2 * 864);
    device_entry(r, 0, 5, 2, 120);
    device_entry(r, 864, 6, 2, 120);
    auto rec = defaults();
    rec->count = 6;
    ASSERT_TRUE(from_device(4, 2, r.b, *rec));
    EXPECT_EQ(rec->count, 6u);
    EXPECT_EQ(rec->devices[4].address, ip_value(10, 0, 0, 5));
    EXPECT_EQ(rec->devices[5].address, ip_value(10, 0, 0, 6));
    EXPECT_EQ(rec->devices[5].crawl_speed, 2u) << "120 at resolution 2";
    EXPECT_EQ(rec->display.static_position, 400u) << "only the first device brings the display settings";
    // Devices beyond slot 7 are not read.
    EXPECT_TRUE(from_device(7, 2, std::vector<uint8_t>(2 * 864), *rec));
    EXPECT_EQ(rec->devices[8].port, 59901u);
}

TEST(LumenDevice, DecodeFaultsMended)
{
    // A bad resolution divides by nothing; an empty slot 0 keeps the display colours.
    testfixture::Bytes r(8 + 2 * 864);
    // Count 1, but entry 0 is all zeros, so slot 0 ends with address 0 and the display block is
    // not refilled from it.
    r.be32(4, 1);
    device_entry(r, 8 + 864, 2, 0, 95);
    auto rec = defaults();
    rec->display.static_colours[1] = 0x445566FF;
    ASSERT_TRUE(from_device(0, 2, r.b, *rec));
    EXPECT_EQ(rec->devices[0].address, 0u);
    EXPECT_EQ(rec->display.static_colours[1], 0x445566FFu);
    EXPECT_EQ(rec->display.crawl_colours[0][1], 0x10D010FFu);
    EXPECT_EQ(rec->devices[1].crawl_speed, 3u) << "95 at the default resolution's factor 30";

    // A reply one byte short of head plus entries, or of entries alone on a later page, is refused
    // with false.
    EXPECT_FALSE(from_device(0, 1, std::vector<uint8_t>(8 + 863), *rec));
    EXPECT_FALSE(from_device(4, 1, std::vector<uint8_t>(863), *rec));

    // Download, page edit, upload: the page's display flags decide.
    testfixture::Bytes bold(8 + 864);
    bold.be32(4, 1);
    device_entry(bold, 8, 1, 1, 60);
    auto rt = defaults();
    ASSERT_TRUE(from_device(0, 1, bold.b, *rt));
    rt->display.flags = 0; // unticked on the page
    // The sent flags come from display.flags, not from what the reply carried, so only
    // kFlagStreamAudio goes out.
    EXPECT_EQ(be32_at(to_device(0, 1, *rt), 16), kFlagStreamAudio);
}

// Display fields sit at their packet offset minus 596, so 744 becomes 148. Devices follow as
// 564-byte rows, each with a length-prefixed name at 380.
TEST(LumenLegacy, DisplayAndDeviceSections)
{
    std::vector<uint8_t> display(kLegacyDisplaySize, 0);
    std::vector<uint8_t> devices(kLegacyDevicesSize, 0);
    bytes::put_le32(display, 136, kFlagBoldText);
    bytes::put_le32(display, 744 - 596, 250); // static text position
    const size_t row = 564;                   // the second row
    bytes::put_le32(devices, row + 0, kFlagStreamAudio);
    bytes::put_le32(devices, row + 4, kIpB);
    bytes::put_le32(devices, row + 8, 6000);
    devices[row + 380] = 3;
    std::memcpy(devices.data() + row + 381, "Old", 3);
    bytes::put_le32(devices, row + 12, 7000); // streaming port
    bytes::put_le32(devices, row + 28, 40001);
    bytes::put_le32(devices, row + 560, 2); // resolution
    auto rec = defaults();
    load_legacy(*rec, display, devices);
    EXPECT_EQ(rec->count, 1u);
    const tLumenDevice& d = rec->devices[1];
    EXPECT_EQ(d.address, kIpB);
    EXPECT_EQ(d.port, 6000u);
    EXPECT_EQ(record_text::peek(d.name), "Old");
    EXPECT_EQ(d.stream_port, 7000u);
    EXPECT_EQ(d.locations[0], 40001u);
    EXPECT_EQ(d.resolution, 2u);
    // The display flags are added to each loaded device, so kFlagBoldText appears on both.
    EXPECT_EQ(d.flags, kFlagStreamAudio | kFlagBoldText);
    EXPECT_EQ(rec->display.flags, kFlagBoldText);
    EXPECT_EQ(rec->display.static_position, 250u);
    // Rows keep their positions: the empty first row leaves slot 0 empty while count is 1.
    EXPECT_EQ(rec->devices[0].address, 0u);

    // A devices section one byte short is not read: count drops to 0 and the display block returns
    // to defaults, although the display section is unchanged.
    load_legacy(*rec, display, std::span(devices).first(kLegacyDevicesSize - 1));
    EXPECT_EQ(rec->count, 0u);
    EXPECT_EQ(rec->display.static_position, 400u);
}

// Each test starts from a fresh working config, with a temporary folder for the files it writes.
class LumenSiteFile : public ::testing::Test {
protected:
    void SetUp() override { config::reset_working_config(); }
    testsupport::TempDataFolder folder;
};

// A device in slot 3 and changed display values must come back byte for byte after a reset and
// reload; saving also clears modified.
TEST_F(LumenSiteFile, RoundTripOfNonDefaultContent)
{
    auto& w = config::working_config().lumen;
    tLumenDevice d = device(kIpA, 1000, "Kept");
    d.resolution = 2;
    d.show_alert_image = 1;
    d.image_x = 123;
    store_device(w.rec, d, 3);
    w.rec.display.crawl_colours[1][2] = 0x778899FF;
    w.rec.display.static_size = 12;
    w.modified = true;
    const std::string file = folder.file("site.cfg");
    ASSERT_TRUE(qcall_config_file::save_site_file(file));
    EXPECT_FALSE(w.modified);
    auto saved = std::make_unique<tLumenConfig>(w.rec);
    config::reset_working_config();
    ASSERT_TRUE(qcall_config_file::load_site_file(file));
    EXPECT_EQ(std::memcmp(&w.rec, saved.get(), sizeof *saved), 0);
    EXPECT_EQ(w.rec.devices[3].image_x, 123u);
    EXPECT_EQ(w.rec.display.static_size, 12u);
}

// A version-2 section written directly through record_family is discarded on load. The kIpB
// already in the working record goes too, leaving defaults.
TEST_F(LumenSiteFile, OtherVersionGivesDefaults)
{
    auto stored = defaults();
    store_device(*stored, device(kIpA), -1);
    stored->display.static_size = 12;
    const std::string file = folder.file("v2.cfg");
    qcall_config_file::tConfigFileContext ctx;
    qcall_config_file::create(file, ctx);
    ASSERT_TRUE(ctx.is_open());
    SectionId v2 = kSection;
    v2.version = 2;
    ASSERT_EQ(record_family::write_record(ctx, file, false, v2, bytes::of(*stored)),
              qcall_config_file::WriteResult::written);
    qcall_config_file::close(ctx);

    auto& w = config::working_config().lumen;
    store_device(w.rec, device(kIpB), -1);
    qcall_config_file::open_for_update(file, ctx);
    ASSERT_TRUE(ctx.is_open());
    load_from_site_file(w.rec, w.modified, ctx);
    qcall_config_file::close(ctx);
    EXPECT_EQ(w.rec.count, 0u);
    EXPECT_EQ(w.rec.devices[0].address, 0u);
    EXPECT_EQ(w.rec.display.static_size, 30u);
}
