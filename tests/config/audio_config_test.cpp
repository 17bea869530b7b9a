/*
 * Tests of audio_config over the raw 64-byte record. They cover the defaults, validation of each
 * field at its edges, channel limits by band, device replies in the current and the older two-part
 * form, outgoing records with the keep flags, the older database sections, and a site-file round
 * trip. bytes_of and from_bytes compare and build whole layouts byte for byte.
 */
#include "config/audio_config.h"
#include "config/working_config.h"
#include "record_bytes.h"
#include "support/temp_data_folder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace recordtest;

// The default record as the device and the site file hold it.
const Bytes kDefaultBytes = [] {
    // The record is 64 bytes: 11 leading values, then four 8-byte receiver blocks from offset 32,
    // each with 4 at its byte 3.
    Bytes b(64, 0);
    const uint8_t head[] = {15, 15, 9, 9, 28, 28, 48, 48, 13, 9, 24};
    std::memcpy(b.data(), head, sizeof head);
    for (int k = 0; k < 4; ++k)
        b[32 + 8 * k + 3] = 4;
    return b;
}();

} // namespace

TEST(AudioConfig, DefaultsMatchTheLayout)
{
    tAudioConfig r{};
    audio_config::set_defaults(r);
    EXPECT_EQ(bytes_of(r), kDefaultBytes);
}

TEST(AudioConfig, ValidationAtTheEdges)
{
    struct Case {
        size_t offset;
        uint8_t in, out;
    };
    // Each case changes one byte of the defaults and checks only that byte after validate. For the
    // volumes at offsets 2 and 3, 0x9F comes back as 31 once its high bits are dropped, while 0xA0
    // falls out of range and gets its default 9.
    const Case cases[] = {
        {0, 5, 5},      {0, 6, 15},     {0, 7, 7},      {0, 8, 15},    {0, 15, 15},   // speaker source
        {1, 6, 6},      {1, 7, 7},      {1, 8, 15},                                   // output source
        {2, 31, 31},    {2, 32, 9},     {2, 0x9F, 31},  {2, 0xA0, 9},                 // volume: mask, then range
        {3, 0x9F, 31},  {3, 0xA0, 9},
        {4, 0xFF, 0x7F}, {7, 0x80, 0},                                                // tone levels masked
        {8, 31, 31},    {8, 32, 13},    {9, 31, 31},    {9, 32, 9},                   // prompt, telephone
        {10, 48, 48},   {10, 49, 24},
        {11, 0xAA, 0xAA}, {31, 0x55, 0x55},                                           // reserved kept
        {32, 2, 2},     {32, 3, 0},     {33, 2, 2},     {33, 3, 0},                   // board, band
        {35, 0, 4},     {36, 0x77, 0x77},                                             // fixed value, reserved
    };
    for (const Case& c : cases) {
        Bytes b = kDefaultBytes;
        b[c.offset] = c.in;
        auto r = from_bytes<tAudioConfig>(b);
        audio_config::validate(r);
        EXPECT_EQ(bytes_of(r)[c.offset], c.out) << "offset " << c.offset << " value " << int(c.in);
    }
}

TEST(AudioConfig, ChannelLimitFollowsTheBand)
{
    struct Case {
        uint8_t band, channel, out;
    };
    // Receiver 1's band is at byte 41 and its channel at byte 42. The highest kept channels are
    // 120, 205 and 6 for bands 0, 1 and 2. A channel above the limit becomes 0.
    const Case cases[] = {{0, 120, 120}, {0, 121, 0}, {1, 205, 205}, {1, 206, 0}, {2, 6, 6}, {2, 7, 0}, {3, 5, 5}};
    for (const Case& c : cases) {
        Bytes b = kDefaultBytes;
        b[41] = c.band;
        b[42] = c.channel;
        auto r = from_bytes<tAudioConfig>(b);
        audio_config::validate(r);
        // A bad band falls back to AM, whose limit then applies.
        EXPECT_EQ(val(r.receivers[1].channel), c.out) << int(c.band) << "/" << int(c.channel);
    }
}

TEST(AudioConfig, FromDeviceTakesTheReplyAndRefusesShortOnes)
{
    Bytes reply = kDefaultBytes;
    reply[0] = 3;
    reply[2] = 20;
    reply[40] = 2; // receiver 1: radio board, FM, channel 100
    reply[41] = 1;
    reply[42] = 100;
    reply.push_back(0xEE); // trailing bytes are ignored
    tAudioConfig r{};
    audio_config::set_defaults(r);
    ASSERT_TRUE(audio_config::from_device(r, reply));
    EXPECT_EQ(val(r.speaker_source), 3);
    EXPECT_EQ(val(r.speaker_volume), 20);
    EXPECT_EQ(val(r.receivers[1].installed), 2);
    EXPECT_EQ(val(r.receivers[1].band), 1);
    EXPECT_EQ(val(r.receivers[1].channel), 100);

    const tAudioConfig before = r;
    // A reply of 63 bytes is too short and must leave the record exactly as it was.
    EXPECT_FALSE(audio_config::from_device(r, Bytes(63, 0)));
    EXPECT_EQ(bytes_of(r), bytes_of(before));
}

TEST(AudioConfig, ToDeviceKeepFlags)
{
    tAudioConfig r{};
    audio_config::set_defaults(r);
    r.speaker_source = 6; // validated on the way out
    // With both keep flags set, nothing is to be sent, and the result is empty.
    EXPECT_TRUE(audio_config::to_device(r, true, true).empty());

    Bytes expected = kDefaultBytes;
    EXPECT_EQ(audio_config::to_device(r, false, false), expected);
    // to_device validates the caller's record in place, so the 6 set above is now 15.
    EXPECT_EQ(val(r.speaker_source), 15);

    // The first keep flag puts 255 at byte 0, and the second puts 255 at byte 32.
    expected[0] = 255;
    EXPECT_EQ(audio_config::to_device(r, true, false), expected);
    expected[0] = 15;
    expected[32] = 255;
    EXPECT_EQ(audio_config::to_device(r, false, true), expected);
}

TEST(AudioConfig, OlderTwoPartReply)
{
    Bytes first(18);
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = uint8_t(i + 1); // 1..18: bytes 8.. are replaced or cleared
    // The second part holds four 4-byte groups, one per receiver. The fourth byte of each is not
    // taken, because that byte stays 4. Receiver 2's channel 7 exceeds the band-2 limit and
    // becomes 0. Receiver 3's board value 0xFF becomes 0.
    const Bytes second = {1, 0, 50, 9, 2, 2, 6, 0, 2, 2, 7, 0, 0xFF, 0, 0, 0};

    tAudioConfig r{};
    audio_config::set_defaults(r);
    std::memset(r.reserved, 0xCC, sizeof r.reserved); // stale bytes must not survive
    ASSERT_TRUE(audio_config::from_device_legacy(r, first, second));

    Bytes expected(64, 0);
    const uint8_t head[] = {1, 2, 3, 4, 5, 6, 7, 8, 13, 9, 24};
    std::memcpy(expected.data(), head, sizeof head);
    // The expected receivers are the four groups after validation, each 8 bytes wide with 4 at
    // byte 3.
    const uint8_t receivers[] = {1, 0, 50, 4, 0, 0, 0, 0, 2, 2, 6, 4, 0, 0, 0, 0,
                                 2, 2, 0, 4, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0};
    std::memcpy(expected.data() + 32, receivers, sizeof receivers);
    EXPECT_EQ(bytes_of(r), expected);

    const tAudioConfig before = r;
    // A first part under 18 bytes or a second part under 16 bytes fails and leaves the record
    // unchanged.
    EXPECT_FALSE(audio_config::from_device_legacy(r, Bytes(17), second));
    EXPECT_FALSE(audio_config::from_device_legacy(r, first, Bytes(15)));
    EXPECT_EQ(bytes_of(r), bytes_of(before));
}

TEST(AudioConfig, OlderDatabaseSections)
{
    Bytes audiodat(18, 0);
    audiodat[0] = 2;
    audiodat[16] = 30; // prompt volume
    audiodat[17] = 40; // telephone volume: out of range
    const Bytes expaudio = {2, 1, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

    tAudioConfig r{};
    bool changed = true;
    // changed is expected to come back false. The out-of-range telephone volume 40 gets its
    // default 9, and receiver 0's channel comes from byte 2 of the second section.
    audio_config::load_legacy(r, changed, audiodat, expaudio);
    EXPECT_FALSE(changed);
    EXPECT_EQ(val(r.speaker_source), 2);
    EXPECT_EQ(val(r.prompt_volume), 30);
    EXPECT_EQ(val(r.phone_volume), 9);
    EXPECT_EQ(val(r.level), 24);
    EXPECT_EQ(val(r.receivers[0].channel), 10);

    // Without the second section, the whole record falls back to the defaults, even though the
    // first section is present.
    audio_config::load_legacy(r, changed, audiodat, {});
    EXPECT_EQ(bytes_of(r), kDefaultBytes);
}

// Each test gets its own temporary data folder and starts from a reset working configuration.
class AudioSiteFile : public ::testing::Test {
protected:
    testsupport::TempDataFolder dir;
    void SetUp() override { config::reset_working_config(); }
};

TEST_F(AudioSiteFile, SaveAndLoadCarryTheRecord)
{
    auto& w = config::working_config().audio;
    w.rec.speaker_source = 6; // saved validated
    w.rec.level = 40;
    w.modified = true;
    const std::string path = dir.file("a.cfg");
    // Saving clears the modified flag. The reload shows that the record was validated on the way
    // out (6 became 15) while the valid level 40 is kept.
    ASSERT_TRUE(qcall_config_file::save_site_file(path));
    EXPECT_FALSE(w.modified);

    config::reset_working_config();
    ASSERT_TRUE(qcall_config_file::load_site_file(path));
    EXPECT_EQ(val(w.rec.speaker_source), 15);
    EXPECT_EQ(val(w.rec.level), 40);
}
