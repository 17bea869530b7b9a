// S-record files: the line reader, the record rules, the check of a file with
// the sectors it marks, and the DSP package.
#include "srecord_files.h"

#include "firmware/flash_programmer.h"
#include "firmware/srecord_text.h"
#include "support/temp_data_folder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using firmwaretest::Lines;
using firmwaretest::record;
using qdeck::BootLoaderGeneration;
using qdeck::FlashOptions;
using qdeck::FlashProgrammer;

TEST(SrecordLines, EveryLineEndReadsTheSameAndOverlongInputIsRefused)
{
    testsupport::TempDataFolder home;
    const Lines lines{"S0030000FC", "", "S9030000FC"};
    // LF, CRLF and CR must each give back the same lines, the empty middle line included; the
    // streamed value labels a failure by the ending's first character.
    for (const char* eol : {"\n", "\r\n", "\r"}) {
        const std::string path = home.file("f.mot");
        firmwaretest::write_text(path, lines, eol);
        EXPECT_EQ(srecord::read_lines(path), lines) << int(eol[0]);
    }
    // The last line needs no end; a mixed file reads line by line.
    firmwaretest::write_text(home.file("g.mot"), {"A\r\nB\rC\n\nD"}, "");
    EXPECT_EQ(srecord::read_lines(home.file("g.mot")), (Lines{"A", "B", "C", "", "D"}));

    // A 514-character line is read, while a 515-character line makes the whole read fail, as does
    // a missing file.
    firmwaretest::write_text(home.file("514.mot"), {std::string(514, 'S')});
    EXPECT_TRUE(srecord::read_lines(home.file("514.mot")));
    firmwaretest::write_text(home.file("515.mot"), {std::string(515, 'S')});
    EXPECT_FALSE(srecord::read_lines(home.file("515.mot")));
    EXPECT_FALSE(srecord::read_lines(home.file("missing.mot")));

    const std::string big = home.file("big.mot"); // sparse: nothing is written
    firmwaretest::write_text(big, {"S0030000FC"});
    // Growing the file to kMaxFileSize and then one byte more must get it refused.
    std::filesystem::resize_file(big, srecord::kMaxFileSize);
    std::filesystem::resize_file(big, srecord::kMaxFileSize + 1);
    EXPECT_FALSE(srecord::read_lines(big));
}

TEST(SrecordRecord, StrictReading)
{
    // parse checks count, checksum, length and hex digits, and returns the type, address and data
    // bytes; each refused line below breaks one of those rules.
    const auto s2 = srecord::parse("S2060020000A0BC4");
    ASSERT_TRUE(s2);
    EXPECT_EQ(s2->type, 2);
    EXPECT_EQ(s2->address, 0x2000u);
    EXPECT_EQ(s2->data, (std::vector<uint8_t>{0x0A, 0x0B}));
    EXPECT_TRUE(srecord::parse("s2060020000a0bc4") == std::nullopt); // "S" must be upper case
    EXPECT_TRUE(srecord::parse("S2060020000a0bc4"));                  // hex digits of either case
    const char* refused[] = {
        "S2060020000A0BC5",  // checksum
        "S2070020000A0BC3",  // count
        "S2060020000A0BC4F", // odd length
        "S2060020000A0GC4",  // no hex digit
        "S2030020DC",        // no room for the address
        "S10300",            // too short for its address
        "SX030000FC",
    };
    for (const char* line : refused)
        EXPECT_FALSE(srecord::parse(line)) << line;
    EXPECT_TRUE(srecord::parse("S9030000FC"));
    // make_line computes the count and checksum itself and returns an empty string when the
    // address does not fit the type: S1 holds 16 bits, so 0x10000 is refused.
    EXPECT_EQ(srecord::make_line(2, 0x2000, std::vector<uint8_t>{0x0A, 0x0B}), "S2060020000A0BC4");
    EXPECT_EQ(srecord::make_line(1, 0x10000, std::vector<uint8_t>{1}), ""); // address too wide
}

// One file for load_lines, with its options, whether it should be valid, the sectors whose bits
// the mask should hold, and how many lines should stay.
struct MaskCase {
    const char* name;
    Lines lines;
    FlashOptions options;
    bool valid;
    std::vector<int> sectors;
    size_t kept = 0; // lines kept (0: all)
};

void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

class SectorMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(SectorMask, ValidityAndSectors)
{
    const MaskCase& c = GetParam();
    FlashProgrammer programmer;
    programmer.options = c.options;
    EXPECT_EQ(programmer.load_lines(c.lines), c.valid);
    // Sector n is bit n of the 64-bit mask.
    uint64_t mask = 0;
    for (int n : c.sectors)
        mask |= uint64_t(1) << n;
    EXPECT_EQ(programmer.sector_mask(), mask);
    EXPECT_EQ(programmer.sector_count(), int(c.sectors.size()));
    // A refused file leaves no lines.
    EXPECT_EQ(programmer.lines().size(), !c.valid ? 0 : c.kept ? c.kept : c.lines.size());
}

// v02 is default-constructed; the other three set the generation and the two flags by position.
const FlashOptions v02{};
const FlashOptions dsp{BootLoaderGeneration::v02, true, false};
const FlashOptions sram{BootLoaderGeneration::v02, false, true};
const FlashOptions e01{BootLoaderGeneration::e01_02, false, false};
using firmwaretest::end_s9;
using firmwaretest::header;
using firmwaretest::mot;

// Sectors are 8 KB below 0x10000 (0x2000 is 1, 0x4000 is 2, 0xE000 is 7) and 64 KB from sector 8
// on, so 0x30000 is 10, 0x100000 is 8 + 15 = 23 and 0x1F0000 is 38. A record at 0xFFF3 with 16
// bytes ends at 0x10002 and marks both 7 and 8. The SRAM window runs from 0xA82000 to 0xABFFFF and
// marks no sectors; the e01 loader marks none either. Lines after the end record are dropped,
// which leaves 4 kept.
INSTANTIATE_TEST_SUITE_P(
    Files, SectorMask,
    ::testing::Values(
        MaskCase{"three_lines", {header(), record(2, 0x30000, 4), end_s9()}, v02, false, {}},
        MaskCase{"first_line_s1", {record(1, 0x3000, 4), record(2, 0x30000, 4), record(2, 0x30004, 4), end_s9()},
                 v02, false, {}},
        MaskCase{"no_end_record", {header(), record(2, 0x30000, 4), record(2, 0x30004, 4), record(2, 0x30008, 4)},
                 v02, false, {}},
        MaskCase{"bad_line_inside", {header(), record(2, 0x30000, 4), "", record(2, 0x30008, 4), end_s9()}, v02,
                 false, {}},
        MaskCase{"crossing_into_sector_8", mot({record(2, 0x00FFF3, 16), record(2, 0x30000, 4)}), v02, true,
                 {7, 8, 10}},
        MaskCase{"last_sector", mot({record(2, 0x1F0000, 16), record(2, 0x1FFFF0, 16)}), v02, true, {38}},
        MaskCase{"below_the_loader_marks_sector_0", mot({record(1, 0x1F00, 16), record(2, 0x4000, 4)}), v02, true,
                 {0, 2}},
        MaskCase{"end_past_4_gigabytes_marks_nothing", mot({record(3, 0xFFFFFFF0, 32), record(2, 0x30000, 4)}), v02,
                 true, {10}},
        MaskCase{"s1_and_s3", mot({record(1, 0x2000, 4), record(3, 0x00100000, 4)}), v02, true, {1, 23}},
        MaskCase{"dsp_sectors", mot({record(1, 0x0100, 16), record(1, 0x0200, 16)}), dsp, true, {8, 9}},
        MaskCase{"sram_window", mot({record(3, 0xA82000, 16), record(3, 0xABFFF0, 16)}), sram, true, {}},
        MaskCase{"sram_below_window", mot({record(3, 0xA81FFF, 16), record(3, 0xA82000, 16)}), sram, false, {}},
        MaskCase{"sram_past_window", mot({record(3, 0xA82000, 16), record(3, 0xABFFF1, 16)}), sram, false, {}},
        MaskCase{"oldest_loader_marks_nothing", mot({record(2, 0x30000, 16), record(2, 0x40000, 16)}), e01, true,
                 {}},
        MaskCase{"after_the_end_record", {header(), record(2, 0x30000, 4), record(2, 0x30004, 4), end_s9(),
                                          "garbage", record(2, 0x50000, 4)},
                 v02, true, {10}, 4}));

// join_dsp_files keeps one header, the code and data records in order, and one S9. Text before the
// data header and everything after each S9 are dropped, and the records keep their addresses. The
// result is written under kDspPackageName with CRLF endings and read back from the temp folder.
TEST(DspPackage, JoinedAgainstItsGoldenAndReadBySrecInfo)
{
    testsupport::TempDataFolder home;
    const std::string code = home.file("code.mot"), data = home.file("data.mot");
    firmwaretest::write_text(code, {header(), record(1, 0x0000, 8), record(1, 0x0008, 8), "S9030000FC", "trailer"});
    firmwaretest::write_text(data, {"noise", header(), record(1, 0x4000, 8, 0x80), record(1, 0x4008, 8, 0x90),
                                    "S9030000FC", record(1, 0x5000, 8)},
                             "\n");
    FlashProgrammer programmer;
    programmer.options = dsp;
    ASSERT_TRUE(programmer.join_dsp_files(code, data));
    const Lines golden{header(),
                       record(1, 0x0000, 8),
                       record(1, 0x0008, 8),
                       record(1, 0x4000, 8, 0x80),
                       record(1, 0x4008, 8, 0x90),
                       "S9030000FC"};
    EXPECT_EQ(programmer.lines(), golden);
    // Two sectors are marked, as in the dsp_sectors row.
    EXPECT_EQ(programmer.sector_count(), 2);
    const std::string package = home.file(qdeck::kDspPackageName);
    std::string text;
    for (const auto& line : golden)
        text += line + "\r\n";
    EXPECT_EQ(firmwaretest::read_text(package), text);
    std::string info;
    EXPECT_EQ(firmwaretest::run("srec_info '" + package + "'", &info), 0) << info;

    // A data file without its end record gives every data line.
    firmwaretest::write_text(data, {header(), record(1, 0x4000, 8, 0x80), record(1, 0x4008, 8, 0x90),
                                    record(1, 0x4010, 8, 0xA0)});
    // Seven lines: the header, two code records, three data records and one S9.
    ASSERT_TRUE(programmer.join_dsp_files(code, data));
    EXPECT_EQ(programmer.lines().size(), 7u);
    EXPECT_EQ(programmer.lines()[5], record(1, 0x4010, 8, 0xA0));

    // A code file without an end record, and a data file too short, are refused.
    firmwaretest::write_text(code, {header(), record(1, 0, 8), record(1, 8, 8), record(1, 16, 8)});
    // The refused join also clears the lines left by the previous call.
    EXPECT_FALSE(programmer.join_dsp_files(code, data));
    EXPECT_TRUE(programmer.lines().empty());
    firmwaretest::write_text(code, {header(), record(1, 0, 8), record(1, 8, 8), "S9030000FC"});
    firmwaretest::write_text(data, {header(), record(1, 0x4000, 8), "S9030000FC"});
    // A data file with a single record is refused.
    EXPECT_FALSE(programmer.join_dsp_files(code, data));
}

} // namespace
