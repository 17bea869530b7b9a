/*
 * Checks the main site record and the board details around it. The 256-byte little-endian main
 * record is covered for its defaults and field limits, its older 269-byte database section, and
 * its site-file storage, where a secret region is scrambled under a key taken from the clock. The
 * board record is decoded from a 60-byte big-endian device reply or rebuilt from a shorter version
 * reply. A reply of the wrong size leaves an all-zero record, and an out-of-range field becomes 0.
 * MainSiteFile installs a fixed fake clock so the scrambling key is known.
 */
#include "config/main_config.h"
#include "config/record_family.h"
#include "config/record_text.h"
#include "config/working_config.h"
#include "platform/clock.h"
#include "record_bytes.h"
#include "support/temp_data_folder.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace recordtest;

// Writes v little-endian, the order of the main record's 16-bit words.
void put_le16(Bytes& b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// The expected bytes of main_config::set_defaults, built by hand so the layout itself is checked;
// every other byte is zero.
Bytes default_main()
{
    Bytes b(256, 0);
    b[0] = 0x09; // format word 0x00080009, little-endian
    b[2] = 0x08;
    b[6] = 1;      // COM 1
    put_le16(b, 10, 59911);
    const std::string dev = "Direct to COM1";
    // The name is stored after a leading length byte, with no terminator.
    b[96] = uint8_t(dev.size());
    std::memcpy(b.data() + 97, dev.data(), dev.size());
    return b;
}

bool contains(const Bytes& hay, std::string_view needle)
{
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// A section's stored bytes, as they stand in the file.
template <class T>
Bytes stored_section(const std::string& path, const SectionId& id)
{
    T raw{};
    qcall_config_file::tConfigFileContext ctx;
    qcall_config_file::open_for_update(path, ctx);
    // Reads the section without going through the loader, so the bytes are exactly those in the
    // file, scrambling included; version 0 means absent and yields no bytes.
    const uint32_t version = record_family::read_record(ctx, id, bytes::of(raw));
    qcall_config_file::close(ctx);
    return version ? bytes_of(raw) : Bytes{};
}

} // namespace

TEST(MainConfig, DefaultsMatchTheLayout)
{
    tMainConfig r{};
    main_config::set_defaults(r);
    EXPECT_EQ(bytes_of(r), default_main());
}

// Each case writes one 16-bit word into the default image, validates, and reads the same word
// back. COM must be 1 to 32, modem 0 to 32, TCP port 0 becomes 59911, and the word at 16 is
// cleared.
TEST(MainConfig, ValidationAtTheEdges)
{
    struct Case {
        const char* what;
        size_t offset;
        uint16_t in, out;
    };
    const Case cases[] = {
        {"format word", 0, 0x1234, 0x0009}, {"flags", 4, 0xFFFF, 1},      {"COM 0", 6, 0, 1},
        {"COM 1", 6, 1, 1},                 {"COM 32", 6, 32, 32},        {"COM 33", 6, 33, 1},
        {"modem 32", 8, 32, 32},            {"modem 33", 8, 33, 0},       {"TCP 0", 10, 0, 59911},
        {"TCP 1", 10, 1, 1},                {"key", 16, 0x5555, 0},       {"address kept", 12, 0xABCD, 0xABCD},
    };
    for (const Case& c : cases) {
        Bytes b = default_main();
        put_le16(b, c.offset, c.in);
        auto r = from_bytes<tMainConfig>(b);
        main_config::validate(r);
        const Bytes out = bytes_of(r);
        EXPECT_EQ(uint16_t(out[c.offset] | out[c.offset + 1] << 8), c.out) << c.what;
    }
    tMainConfig r{};
    main_config::set_defaults(r);
    r.site_name[0] = 200;
    main_config::validate(r);
    // A length byte of 200 in site_name is clamped to 31.
    EXPECT_EQ(val(r.site_name[0]), 31);
}

TEST(MainConfig, OlderDatabaseSection)
{
    Bytes info(269, 0);
    put_le16(info, 0, 6);    // format word 6.90 = 0x0006005A
    put_le16(info, 2, 0x5A);
    info[4] = 0x02;          // remember the password
    put_le16(info, 6, 40);   // COM out of range
    put_le16(info, 8, 3);
    const std::string dev = "US Robotics 56K";
    info[14] = uint8_t(dev.size());
    std::memcpy(info.data() + 15, dev.data(), dev.size());

    tMainConfig r{};
    // The older section's own format word is returned, while the record gets the current one.
    EXPECT_EQ(main_config::load_legacy(r, info), 0x0006005Au);
    EXPECT_EQ(val(r.format_word), main_config::kFormatWord);
    // Bit 0x02 of the older flags becomes flag 1 in the record.
    EXPECT_EQ(val(r.flags), 1);
    // COM 40 is outside 1 to 32, so it falls back to 1.
    EXPECT_EQ(val(r.com_port), 1);
    EXPECT_EQ(val(r.modem_port), 3);
    EXPECT_EQ(record_text::peek(r.comm_device), dev);

    info[14] = 250; // a damaged length byte is clamped
    main_config::load_legacy(r, info);
    EXPECT_EQ(val(r.comm_device[0]), 127);

    // A section of any other size returns 0 and resets the record to defaults, wiping the previous
    // load.
    EXPECT_EQ(main_config::load_legacy(r, Bytes(268, 1)), 0u);
    EXPECT_EQ(bytes_of(r), default_main());
}

// Every test runs with a fresh working config and a clock fixed at 0x12345, which the save uses
// for the scrambling key.
class MainSiteFile : public ::testing::Test {
protected:
    testsupport::TempDataFolder dir;
    platform::FakeClock clock{0x12345};
    platform::ScopedClock scoped{clock};
    std::string path = dir.file("m.cfg");
    void SetUp() override { config::reset_working_config(); }
};

TEST_F(MainSiteFile, PasswordIsStoredScrambledUnderANewKeyEachTime)
{
    auto& w = config::working_config().main;
    w.rec.flags = 1;
    record_text::set(w.rec.password, "Secret-Pass");
    record_text::set(w.rec.site_name, "North Tower");
    w.rec.ip_address = 0x0100000A;
    w.modified = true;
    const tMainConfig plain = w.rec;

    ASSERT_TRUE(qcall_config_file::save_site_file(path));
    EXPECT_FALSE(w.modified);
    EXPECT_EQ(bytes_of(w.rec), bytes_of(plain)); // the working record stays plain
    const Bytes first = stored_section<tMainConfig>(path, main_config::kSection);
    ASSERT_EQ(first.size(), 256u);
    EXPECT_FALSE(contains(read_file(path), "Secret-Pass"));
    EXPECT_TRUE(contains(read_file(path), "North Tower")); // only the secret region is hidden
    // The stored word at 16 is the low 16 bits of the clock: 0x12345 gives 0x2345.
    EXPECT_EQ(first[16] | first[17] << 8, 0x2345);

    // A later clock gives a new key, so the same password is stored as different bytes.
    clock.advance(777);
    ASSERT_TRUE(qcall_config_file::save_site_file(path));
    const Bytes second = stored_section<tMainConfig>(path, main_config::kSection);
    EXPECT_NE(first, second);

    config::reset_working_config();
    w.modified = true;
    // Loading unscrambles the record and clears modified, which was set just before.
    ASSERT_TRUE(qcall_config_file::load_site_file(path));
    EXPECT_FALSE(w.modified);
    EXPECT_EQ(bytes_of(w.rec), bytes_of(plain));
}

// Writes only the main section and loads it alone. Both a version-2 section and an absent one give
// defaults.
TEST_F(MainSiteFile, OtherVersionsGiveDefaults)
{
    tMainConfig stored{};
    main_config::set_defaults(stored);
    stored.com_port = 7;
    for (uint32_t version : {2u, 0u}) {
        SectionId id = main_config::kSection;
        id.version = version ? version : 1;
        // Version 0 stands for an absent section: store another pair instead.
        if (!version)
            id.magic_b = 0x11111111;
        qcall_config_file::tConfigFileContext ctx;
        qcall_config_file::create(path, ctx);
        ASSERT_EQ(record_family::write_record(ctx, path, false, id, bytes::of(stored)),
                  qcall_config_file::WriteResult::written);
        qcall_config_file::close(ctx);

        auto& w = config::working_config().main;
        w.rec.com_port = 9;
        w.modified = true;
        qcall_config_file::tConfigFileContext rd;
        qcall_config_file::open_for_update(path, rd);
        main_config::load_from_site_file(w.rec, w.modified, rd);
        qcall_config_file::close(rd);
        EXPECT_EQ(bytes_of(w.rec), default_main()) << version;
        EXPECT_EQ(val(w.modified), version == 0) << version; // a section of another version counts as loaded
    }
}

// The reply is read as big-endian words. The address, reserved bytes and hardware address are
// copied as they stand, and the model code 'Q','+' becomes 0x512B.
TEST(BoardInfo, FromDeviceFixture)
{
    const Bytes reply = {
        0x00, 0x02, 0x00, 0x14,             // boot loader 2.20
        0x00, 0x01, 0x00, 0x05,             // DSP
        0x00, 0x06, 0x00, 0x60,             // main firmware
        0x00, 0x06, 0x00, 0x5E,             // FIPS table
        0x0A, 0xBC, 0xDE, 0xF0,             // identifier
        0x80, 0x00, 0x00, 0x03,             // options
        0x04, 0x01, 0x02, 0x05,             // model type, flag, expansion, time zone
        0x12, 0x34, 0x56, 0x78,             // clock
        0x00, 0x01, 0x00, 0x20,             // network board firmware
        10, 1, 2, 3,                        // address as it stands
        1, 2, 3, 4, 5, 6, 7, 8,             // reserved
        0x00, 0x00, 0xEA, 0x07,             // port 59911
        0x00, 0x1B, 0xC5, 0xAA, 0xBB, 0xCC, // hardware address
        'Q', '+',                           // model code
    };
    ASSERT_EQ(reply.size(), 60u);
    tBoardInfo r{};
    main_config::board_info_from_device(reply, r);
    EXPECT_EQ(val(r.boot_version), 0x20014u);
    EXPECT_EQ(val(r.dsp_version), 0x10005u);
    EXPECT_EQ(val(r.main_version), 0x60060u);
    EXPECT_EQ(val(r.fips_version), 0x6005Eu);
    EXPECT_EQ(val(r.identifier), 0x0ABCDEF0u);
    EXPECT_EQ(val(r.options), 0x80000003u);
    EXPECT_EQ(val(r.model_type), 4);
    EXPECT_EQ(val(r.flag), 1);
    EXPECT_EQ(val(r.expansion), 2);
    EXPECT_EQ(val(r.time_zone), 5);
    EXPECT_EQ(val(r.clock), 0x12345678u);
    EXPECT_EQ(val(r.nic_version), 0x10020u);
    EXPECT_EQ(bytes_of(r.nic_address), (Bytes{10, 1, 2, 3}));
    EXPECT_EQ(Bytes(r.reserved, r.reserved + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(val(r.nic_port), 59911u);
    EXPECT_EQ(Bytes(r.mac, r.mac + 6), (Bytes{0x00, 0x1B, 0xC5, 0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(val(r.model_code), 0x512B);

    const tBoardInfo decoded = r;
    // Validation changes nothing, so the fixture is valid in every field.
    main_config::validate_board_info(r);
    EXPECT_EQ(bytes_of(r), bytes_of(decoded)); // every field of the fixture is valid

    // A 59-byte reply zeroes the whole record instead of decoding part of it.
    main_config::board_info_from_device(Bytes(reply.begin(), reply.end() - 1), r);
    EXPECT_EQ(bytes_of(r), Bytes(60, 0));
}

// Each case writes a native 32-bit value at a field offset, validates, and reads it back. Limits
// are tried on both sides, and a rejected value becomes 0, not a default.
TEST(BoardInfo, ValidationAtTheEdges)
{
    struct Case {
        const char* what;
        size_t offset;
        uint32_t in, out;
    };
    const Case cases[] = {
        {"boot low", 0, 0x1FFFF, 0},          {"boot", 0, 0x20000, 0x20000},       {"boot high", 0, 0x40000, 0x40000},
        {"boot over", 0, 0x40001, 0},         {"dsp low", 4, 0x10002, 0},          {"dsp", 4, 0x10003, 0x10003},
        {"dsp high", 4, 0x20000, 0x20000},    {"dsp over", 4, 0x20001, 0},         {"main low", 8, 0x6005C, 0},
        {"main", 8, 0x6005D, 0x6005D},        {"main high", 8, 0x90000, 0x90000},  {"main over", 8, 0x90001, 0},
        {"fips low", 12, 0x6005C, 0},         {"fips high", 12, 0x90000, 0x90000}, {"id low", 16, 144392399, 0},
        {"id", 16, 144392400, 144392400},     {"id high", 16, 1577941200, 1577941200},
        {"id over", 16, 1577941201, 0},       {"options", 20, 0xFFFFFFFF, 0xFFFFFFFF},
        {"clock", 28, 0xFFFFFFFF, 0xFFFFFFFF}, {"port 0", 48, 0, 0},              {"port 1", 48, 1, 1},
        {"port high", 48, 65535, 65535},      {"port over", 48, 65536, 0},
    };
    for (const Case& c : cases) {
        tBoardInfo r{};
        r.expansion = 2;
        std::memcpy(reinterpret_cast<uint8_t*>(&r) + c.offset, &c.in, 4);
        main_config::validate_board_info(r);
        uint32_t out = 0;
        std::memcpy(&out, reinterpret_cast<uint8_t*>(&r) + c.offset, 4);
        EXPECT_EQ(out, c.out) << c.what;
    }

    struct ByteCase {
        size_t offset;
        uint8_t in, out;
    };
    // Model type above 5 becomes 4, and a flag above 1 or an expansion above 3 becomes 0. Time
    // zone 200 is kept here and checked when it is used.
    const ByteCase byte_cases[] = {{24, 5, 5}, {24, 6, 4}, {25, 1, 1}, {25, 2, 0},
                                   {26, 3, 3}, {26, 4, 0}, {27, 200, 200}};
    for (const ByteCase& c : byte_cases) {
        tBoardInfo r{};
        reinterpret_cast<uint8_t*>(&r)[c.offset] = c.in;
        main_config::validate_board_info(r);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(&r)[c.offset], c.out) << c.offset;
    }
}

TEST(BoardInfo, NetworkBoardFieldsDependOnTheBoard)
{
    struct Case {
        uint8_t expansion;
        uint32_t version, out;
    };
    // The accepted network board version depends on expansion: with 1, 0x10020 is cleared; with 3,
    // 0x10014 passes and 0x10013 does not; with 2, 0x40000 is the top.
    const Case cases[] = {{1, 0x10020, 0}, {2, 0x10020, 0x10020}, {3, 0x10014, 0x10014},
                          {3, 0x10013, 0}, {2, 0x40000, 0x40000}, {2, 0x40001, 0}};
    for (const Case& c : cases) {
        tBoardInfo r{};
        r.expansion = c.expansion;
        r.nic_version = c.version;
        main_config::validate_board_info(r);
        EXPECT_EQ(val(r.nic_version), c.out) << int(c.expansion) << " " << c.version;
    }

    tBoardInfo r{};
    // A hardware address that does not begin with the fixture's 00:1B:C5 is zeroed.
    const uint8_t foreign[6] = {0x00, 0x1B, 0xC6, 1, 2, 3};
    std::memcpy(r.mac, foreign, 6);
    main_config::validate_board_info(r);
    EXPECT_EQ(Bytes(r.mac, r.mac + 6), Bytes(6, 0));

    // Only the three listed codes survive; 0x2B51, which is 0x512B with its bytes swapped, is
    // cleared.
    for (uint16_t code : {uint16_t(0x512B), uint16_t(0x5143), uint16_t(0x5178), uint16_t(0x2B51), uint16_t(0x5158)}) {
        r.model_code = code;
        main_config::validate_board_info(r);
        const bool known = code == 0x512B || code == 0x5143 || code == 0x5178;
        EXPECT_EQ(val(r.model_code), known ? code : 0) << code;
    }
}

// 16 is returned, while 17 and 255 give -1, so a stored value that validation left alone is still
// refused here.
TEST(BoardInfo, TimeZoneIsCheckedBeforeUse)
{
    tBoardInfo r{};
    r.time_zone = 16;
    EXPECT_EQ(main_config::device_time_zone(r), 16);
    r.time_zone = 17;
    EXPECT_EQ(main_config::device_time_zone(r), -1);
    r.time_zone = 255;
    EXPECT_EQ(main_config::device_time_zone(r), -1);
}

// A 12-byte reply is kept only for firmware from 0x0600 to 0x065F; otherwise the record stays all
// zero. Flags 0xFFFF are reduced to 0x80F7.
TEST(VersionInfo, OlderFirmwareVersionReply)
{
    struct Case {
        uint16_t firmware;
        bool kept;
    };
    const Case cases[] = {{0x0600, true}, {0x065F, true}, {0x0660, false}, {0x05FF, false}, {0x0700, false}};
    for (const Case& c : cases) {
        const Bytes reply = {uint8_t(c.firmware >> 8), uint8_t(c.firmware), 0x12, 0x34, 0x01, 0x05,
                             0xFF, 0xFF, 0x0A, 0xBC, 0xDE, 0xF0};
        tVersionInfo v{};
        main_config::version_from_device(reply, v);
        if (!c.kept) {
            EXPECT_EQ(bytes_of(v), Bytes(12, 0)) << c.firmware;
            continue;
        }
        EXPECT_EQ(val(v.firmware), c.firmware);
        EXPECT_EQ(val(v.reserved), 0x1234);
        EXPECT_EQ(val(v.dsp), 0x0105);
        EXPECT_EQ(val(v.flags), 0x80F7);
        EXPECT_EQ(val(v.identifier), 0x0ABCDEF0u);
    }

    tVersionInfo v{};
    // An 11-byte reply is ignored. An identifier out of range clears only that field, and the
    // firmware is kept.
    main_config::version_from_device(Bytes{0x06, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0}, v);
    EXPECT_EQ(bytes_of(v), Bytes(12, 0));
    main_config::version_from_device(Bytes{0x06, 0x10, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, v);
    EXPECT_EQ(val(v.firmware), 0x0610);
    EXPECT_EQ(val(v.identifier), 0u); // out of range
}

// The whole record is rebuilt: firmware 0x065A becomes 0x6005A and dsp 0x0105 becomes 0x10005. The
// boot and FIPS versions get fixed values, and the clock of 5 is cleared.
TEST(VersionInfo, BoardInfoBuiltFromTheVersion)
{
    tVersionInfo v{};
    v.firmware = 0x065A; // 6.90
    v.dsp = 0x0105;
    v.flags = 0x8001;
    v.identifier = 200000000;
    tBoardInfo b{};
    b.clock = 5;
    main_config::board_info_from_version(v, b);
    tBoardInfo expected{};
    expected.main_version = 0x6005A;
    expected.boot_version = 0x20014;
    expected.fips_version = 0x6000F;
    expected.dsp_version = 0x10005;
    expected.identifier = 200000000;
    expected.model_type = 4;
    expected.expansion = 2;
    EXPECT_EQ(bytes_of(b), bytes_of(expected));

    // Firmware 0x0510 with flags 0 gives no boot or FIPS version, model type 5 and expansion 0.
    v.firmware = 0x0510;
    v.flags = 0;
    main_config::board_info_from_version(v, b);
    EXPECT_EQ(val(b.main_version), 0x50010u);
    EXPECT_EQ(val(b.boot_version), 0u);
    EXPECT_EQ(val(b.fips_version), 0u);
    EXPECT_EQ(val(b.model_type), 5);
    EXPECT_EQ(val(b.expansion), 0);
}

// model_type 9 comes back as 4, as the save validates. A version-2 board section later loads as
// all zeros and clears modified.
TEST_F(MainSiteFile, BoardInfoRoundTripAndOtherVersion)
{
    auto& w = config::working_config().board_info;
    w.rec.main_version = 0x60060;
    w.rec.model_type = 9; // saved validated
    w.rec.time_zone = 3;
    w.modified = true;
    ASSERT_TRUE(qcall_config_file::save_site_file(path));
    EXPECT_FALSE(w.modified);
    config::reset_working_config();
    ASSERT_TRUE(qcall_config_file::load_site_file(path));
    EXPECT_EQ(val(w.rec.main_version), 0x60060u);
    EXPECT_EQ(val(w.rec.model_type), 4);
    EXPECT_EQ(val(w.rec.time_zone), 3);

    SectionId v2 = main_config::kBoardInfoSection;
    v2.version = 2;
    qcall_config_file::tConfigFileContext ctx;
    qcall_config_file::create(path, ctx);
    ASSERT_EQ(record_family::write_record(ctx, path, false, v2, bytes::of(w.rec)),
              qcall_config_file::WriteResult::written);
    qcall_config_file::close(ctx);
    w.modified = true;
    qcall_config_file::open_for_update(path, ctx);
    main_config::load_board_info(w.rec, w.modified, ctx);
    qcall_config_file::close(ctx);
    EXPECT_FALSE(w.modified);
    EXPECT_EQ(bytes_of(w.rec), Bytes(60, 0));
}
