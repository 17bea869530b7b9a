/*
 * Parameterized tests send pattern images through qdeck::send_srecord_file to the fixture's
 * simulated boot loader, either over TCP on loopback or over a serial link. Each row's expected
 * result and boot loader command log are compared with what the call returns and what the loader
 * received. For programmed rows the tests also check the flash contents, the flash operation log
 * and the progress bar. A second suite injects NAKs and dropped links into the device model, or
 * aborts from the progress callback, and checks that the first 32 bytes stay erased when no write
 * to them was sent. Single tests cover agreement with srec_cat, flash_layout::sectors_touched, and
 * how the link is opened or reused.
 */
#include "boot_fixture.h"
#include "firmware/flash_layout.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using firmwaretest::BootTest;
using firmwaretest::Bytes;
using linktest::Via;
using simdevice::Fault;
using Log = std::vector<std::string>;

// One row per image: the medium, the start address, the image size, whether send_srecord_file
// should report success, and the exact log lines.
struct Case {
    const char* name;
    Via via;
    uint32_t start;
    size_t size;
    bool programmed;
    Log log; // what reached the boot loader
};

// gtest calls this to print a failing parameter, so the row's name is shown instead of a byte dump
// of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Programming : public BootTest, public ::testing::WithParamInterface<Case> {};

TEST_P(Programming, SizeAndMediumAgainstTheBootLoadersLog)
{
    const Case& c = GetParam();
    boot_loader_with(0x00); // old contents everywhere: a missed erase shows
    const Bytes image = testsupport::pattern_bytes(c.size, 7);
    const std::string file = write_image(image);
    uint32_t address = 0;
    // Serial rows leave address and port at zero, as do the serial-only tests further down.
    uint16_t port = 0;
    if (c.via == Via::tcp) {
        address = loopback();
        port = device.listen_tcp();
    } else {
        open_serial_to_boot_loader();
    }

    EXPECT_EQ(qdeck::send_srecord_file(link, c.start, address, progress, file, port), c.programmed);
    // Refused rows expect an empty log, so their checks happen before any command reaches the boot
    // loader.
    EXPECT_EQ(boot_log(), c.log);
    if (!c.programmed)
        return;

    EXPECT_EQ(flash(c.start, uint32_t(c.size)), image);
    const auto ops = flash_log();
    ASSERT_FALSE(ops.empty());
    // The last operation programs the 32 bytes at the start, after every other write, so an image
    // cut short leaves its head unwritten; the fault suite relies on this.
    EXPECT_EQ(ops.back().kind, simdevice::FlashOp::Kind::program);
    EXPECT_EQ(ops.back().address, c.start); // the head last
    EXPECT_EQ(ops.back().length, 32u);
    // The flash was filled with 0x00, so a program over bytes never erased is flagged here, with
    // its address printed in hex.
    for (const auto& op : ops)
        EXPECT_FALSE(op.over_unerased) << std::hex << op.address;

    // The bar follows the bytes up to its maximum.
    const int maximum = int(c.size / 65536 + c.size + 2);
    // The bar gets exactly one range, size / 65536 + size + 2; for 2832 bytes that is 0 + 2832 + 2
    // = 2834, and for 65568 bytes it is 1 + 65568 + 2 = 65571.
    ASSERT_EQ(progress.ranges, std::vector<int>{maximum});
    ASSERT_FALSE(progress.positions.empty());
    EXPECT_EQ(progress.positions.front(), 1);
    EXPECT_EQ(progress.positions.back(), maximum);
    // Positions start at 1, end at the maximum and never go back.
    EXPECT_TRUE(std::is_sorted(progress.positions.begin(), progress.positions.end()));
}

// TCP rows show one erase for the whole range, then the body from start + 32 in 2800-byte
// commands, then the head. For example, 2833 bytes give 0x30020+2800, then the one byte left at
// 0x30B10, then 0x30000+32. Serial rows erase each sector touched and send S2 records whose counts
// fit 240 data bytes each: 65536 body bytes make 273 full records and one of 16, 274 in all. 63
// bytes is refused on both media while 64 is programmed on serial.
INSTANTIATE_TEST_SUITE_P(
    Images, Programming,
    ::testing::Values(
        Case{"tcp_63_bytes", Via::tcp, 0x30000, 63, false, {}},
        Case{"tcp_start_0x1FFF", Via::tcp, 0x1FFF, 2832, false, {}},
        Case{"serial_63_bytes", Via::serial, 0x30000, 63, false, {}},
        Case{"tcp_image_past_the_flash", Via::tcp, 0x1F0000, 0x10001, false, {}},
        Case{"tcp_2832_bytes", Via::tcp, 0x30000, 2832, true,
             {"erase 030000+2832", "program 030020+2800", "program 030000+32"}},
        Case{"tcp_one_byte_tail", Via::tcp, 0x30000, 32 + 2801, true,
             {"erase 030000+2833", "program 030020+2800", "program 030B10+1", "program 030000+32"}},
        Case{"serial_64k_plus_32", Via::serial, 0x10000, 65536 + 32, true,
             {"ERASE|010000", "ERASE|020000", "PROGRAM|", "S2 010020 x274", "S2 010000 x1", "S9"}},
        Case{"serial_fips_table", Via::serial, 0x1C0010, 0x10000, true,
             {"ERASE|1C0000", "ERASE|1D0000", "PROGRAM|", "S2 1C0030 x273", "S2 1C0010 x1", "S9"}},
        Case{"serial_boot_loader_over_8k", Via::serial, 0x2000, 20000, true,
             {"ERASE|002000", "ERASE|004000", "ERASE|006000", "PROGRAM|", "S2 002020 x84", "S2 002000 x1", "S9"}},
        Case{"serial_64_bytes", Via::serial, 0x30000, 64, true,
             {"ERASE|030000", "PROGRAM|", "S2 030020 x1", "S2 030000 x1", "S9"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Faults of the boot loader or the link, and ABORT. The boot loader does not
// answer ESC, which is sent once more.
struct FaultCase {
    const char* name;
    Via via;
    size_t size;
    std::vector<Fault> faults;
    int abort_after; // -1: never
    bool programmed;
    Log log;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// Builds a fault for one command. Going by the rows, skip lets that many matching commands
// through, times limits how many are faulted (-1 faults every later one), and the prefix picks
// serial lines by how they start.
Fault fault(Fault::Kind kind, uint32_t command, int skip, int times, std::string prefix = {})
{
    Fault f;
    f.kind = kind;
    f.command = command;
    f.skip = skip;
    f.times = times;
    f.text_prefix = std::move(prefix);
    f.cut_after = 0;
    return f;
}

class ProgrammingFaults : public BootTest, public ::testing::WithParamInterface<FaultCase> {};

// A failed send must leave the first 32 bytes at 0xFF unless a write to them already appears in
// the log.
TEST_P(ProgrammingFaults, FailuresLeaveTheHeadErased)
{
    const FaultCase& c = GetParam();
    constexpr uint32_t start = 0x30000;
    boot_loader_with(0xFF);
    // Faults are injected before the link is opened, so they apply from the first command.
    for (const Fault& f : c.faults)
        device.model().inject(f);
    // tcp_abort with 1 stops after the erase and one program command; serial_abort with 3 stops
    // after two records and then sends ESC twice.
    progress.abort_after = c.abort_after;
    const Bytes image = testsupport::pattern_bytes(c.size, 3);
    uint32_t address = 0;
    uint16_t port = 0;
    if (c.via == Via::tcp) {
        address = loopback();
        port = device.listen_tcp();
    } else {
        open_serial_to_boot_loader();
    }

    EXPECT_EQ(qdeck::send_srecord_file(link, start, address, progress, write_image(image), port), c.programmed);
    EXPECT_EQ(boot_log(), c.log);
    const Log log = boot_log();
    // The head counts as sent once any program command or S2 record for 0x30000 appears, whether
    // NAKed or not; the erased-head check is then skipped, since those bytes may have changed.
    const bool head_sent = std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.starts_with("program 030000") || line.starts_with("S2 030000");
    });
    if (c.programmed) {
        EXPECT_EQ(flash(start, uint32_t(c.size)), image);
    } else if (!head_sent) {
        EXPECT_EQ(flash(start, 32), Bytes(32, 0xFF));
    }
}

constexpr auto kNak = Fault::Kind::nak;
constexpr auto kDrop = Fault::Kind::disconnect;
// Serial faults match any command and choose lines by their text prefix instead.
constexpr uint32_t kLine = Fault::any_command;

// On TCP a faulted or dropped command is sent once more, and the send fails if that attempt fails
// too, as the erase, body and head rows show; on serial a NAKed record is not repeated. "S2F4"
// matches S2 records with count byte 0xF4 (3 address bytes, 240 data bytes, checksum), so skip 5
// fails the sixth full record. "S224030000" matches the 32-byte head record at 0x030000.
INSTANTIATE_TEST_SUITE_P(
    Faults, ProgrammingFaults,
    ::testing::Values(
        FaultCase{"tcp_program_nak_once", Via::tcp, 32 + 5600, {fault(kNak, coms::CMD_BOOT_PROGRAM, 0, 1)}, -1, true,
                  {"erase 030000+5632", "program 030020+2800", "program 030020+2800", "program 030B10+2800",
                   "program 030000+32"}},
        FaultCase{"tcp_program_nak_again", Via::tcp, 32 + 5600, {fault(kNak, coms::CMD_BOOT_PROGRAM, 1, -1)}, -1,
                  false, {"erase 030000+5632", "program 030020+2800", "program 030B10+2800", "program 030B10+2800"}},
        FaultCase{"tcp_erase_nak", Via::tcp, 2832, {fault(kNak, coms::CMD_BOOT_ERASE, 0, -1)}, -1, false,
                  {"erase 030000+2832", "erase 030000+2832"}},
        FaultCase{"tcp_head_nak", Via::tcp, 2832, {fault(kNak, coms::CMD_BOOT_PROGRAM, 1, -1)}, -1, false,
                  {"erase 030000+2832", "program 030020+2800", "program 030000+32", "program 030000+32"}},
        FaultCase{"tcp_link_dropped_once", Via::tcp, 2832, {fault(kDrop, coms::CMD_BOOT_ERASE, 0, 1)}, -1, true,
                  {"erase 030000+2832", "erase 030000+2832", "program 030020+2800", "program 030000+32"}},
        FaultCase{"tcp_link_dropped", Via::tcp, 32 + 5600, {fault(kDrop, coms::CMD_BOOT_PROGRAM, 1, -1)}, -1, false,
                  {"erase 030000+5632", "program 030020+2800", "program 030B10+2800", "program 030B10+2800"}},
        FaultCase{"tcp_abort", Via::tcp, 32 + 5600, {}, 1, false, {"erase 030000+5632", "program 030020+2800"}},
        FaultCase{"serial_record_nak", Via::serial, 32 + 2400, {fault(kNak, kLine, 5, 1, "S2F4")}, -1, false,
                  {"ERASE|030000", "PROGRAM|", "S2 030020 x6", "ESC", "ESC"}},
        FaultCase{"serial_program_nak", Via::serial, 2432, {fault(kNak, kLine, 0, -1, "QDK+|PROGRAM|")}, -1,
                  false, {"ERASE|030000", "PROGRAM|", "PROGRAM|", "S9", "ESC", "ESC"}},
        FaultCase{"serial_head_nak", Via::serial, 32 + 480, {fault(kNak, kLine, 0, -1, "S224030000")}, -1, false,
                  {"ERASE|030000", "PROGRAM|", "S2 030020 x2", "S2 030000 x1", "S2 030000 x1", "S9", "ESC", "ESC"}},
        FaultCase{"serial_abort", Via::serial, 32 + 2400, {}, 3, false,
                  {"ERASE|030000", "PROGRAM|", "S2 030020 x2", "ESC", "ESC"}}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// The records the fixture saved from the serial boot loader must equal srec_cat's conversion of
// the raw image at offset 0x1C0010. srec_cmp's report is printed on a mismatch, and both tools
// must be on the path.
TEST_F(BootTest, SerialRecordsMatchSrecCat)
{
    constexpr uint32_t start = 0x1C0010;
    boot_loader_with(0xFF);
    open_serial_to_boot_loader();
    const std::string image = write_image(testsupport::pattern_bytes(5000, 11));
    ASSERT_TRUE(qdeck::send_srecord_file(link, start, 0, progress, image, 0));

    const std::string received = received_srecords("received.srec");
    const std::string expected = home.file("expected.srec");
    const std::string make = "srec_cat '" + image + "' -binary -offset 0x1C0010 -o '" + expected + "' 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::string report = home.file("srec_cmp.txt");
    const std::string compare = "srec_cmp '" + received + "' '" + expected + "' >'" + report + "' 2>&1";
    const int outcome = std::system(compare.c_str());
    const Bytes said = testsupport::read_bytes(report);
    EXPECT_EQ(outcome, 0) << std::string(said.begin(), said.end());
}

// Sectors are 8 KB below 0x10000 and 64 KB above it. 0x2000 with 8180 bytes ends at 0x3FF3, inside
// one sector, while 0x2001 bytes reach 0x4000 and a second sector. 0xF000 lies in the sector at
// 0xE000, and a range running past the last sector lists only 0x1F0000.
TEST(FlashLayout, SectorsTouched)
{
    using flash_layout::sectors_touched;
    EXPECT_EQ(sectors_touched(0x2000, 8180), (std::vector<uint32_t>{0x2000}));
    EXPECT_EQ(sectors_touched(0x2000, 0x2001), (std::vector<uint32_t>{0x2000, 0x4000}));
    EXPECT_EQ(sectors_touched(0xF000, 0x1001), (std::vector<uint32_t>{0xE000, 0x10000}));
    EXPECT_EQ(sectors_touched(0x1C0010, 0x10000), (std::vector<uint32_t>{0x1C0000, 0x1D0000}));
    EXPECT_EQ(sectors_touched(0x1F0000, 0x20000), (std::vector<uint32_t>{0x1F0000}));
    EXPECT_TRUE(sectors_touched(0x30000, 0).empty());
}

} // namespace

namespace {

// Not connected: the serial link is opened first, and the boot loader found by its own ping.
TEST_F(BootTest, SerialOpensItsLinkWhenNotConnected)
{
    boot_loader_with(0xFF);
    link_com(linktest::kCom, device.open_serial());
    // Clearing the flag sends the call down its own opening path; the flash and log must come out
    // the same as for a link the fixture opened.
    link.state.connected = false;
    const Bytes image = testsupport::pattern_bytes(600, 2);
    ASSERT_TRUE(qdeck::send_srecord_file(link, 0x30000, 0, progress, write_image(image), 0));
    EXPECT_EQ(flash(0x30000, 600), image);
    EXPECT_EQ(boot_log(), (std::vector<std::string>{"ERASE|030000", "PROGRAM|", "S2 030020 x3", "S2 030000 x1",
                                                    "S9"}));
}

// An open TCP link is used as it is: the wizard's images follow one another on it.
TEST_F(BootTest, EthernetImagesKeepAnOpenLink)
{
    boot_loader_with(0xFF);
    const uint16_t port = device.listen_tcp();
    ASSERT_TRUE(link.open_com_tcp("127.0.0.1", port, 2000));
    for (const uint32_t start : {0x30000u, 0x40000u}) {
        // The seed start >> 16 gives 3 and 4, so the two images differ.
        const Bytes image = testsupport::pattern_bytes(600, uint8_t(start >> 16));
        ASSERT_TRUE(qdeck::send_srecord_file(link, start, loopback(), progress, write_image(image), port));
        EXPECT_EQ(flash(start, 600), image);
    }
    // Both images went over the link opened above; one connection in total shows the call neither
    // closed nor reopened it.
    EXPECT_EQ(device.tcp_connections(), 1);
}

} // namespace
