// The ROM image builder and the FIPS sources.
#include "srecord_files.h"

#include "firmware/fips_source.h"
#include "firmware/rom_image.h"
#include "firmware/srecord_text.h"
#include "support/temp_data_folder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using firmwaretest::Lines;
using firmwaretest::record;
using rom_image::LineOutcome;

// One line given to take_line, with its part, whether ROM tables widen the part's window, whether
// it is the file's last line, the expected outcome and, for rewritten lines, the expected text.
struct LineCase {
    const char* name;
    std::string line;
    int part;
    bool rom_tables;
    bool last;
    LineOutcome::Kind kind;
    std::string written = {};
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class RomLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(RomLine, TakenSkippedEndedOrRefused)
{
    const LineCase& c = GetParam();
    rom_image::Bounds bounds;
    // bounds is filled by the call but not checked here.
    const LineOutcome out =
        rom_image::take_line(c.line, c.last, c.part, rom_image::part_window(c.part, c.rom_tables), bounds);
    EXPECT_EQ(out.kind, c.kind);
    if (c.kind == LineOutcome::write) {
        // An empty written field means the line must pass through unchanged.
        EXPECT_EQ(out.line, c.written.empty() ? c.line : c.written);
    }
}

using enum rom_image::Part;
// DSP records are rewritten as S2 at 0x10000 + 2 × address: 0x0100 becomes 0x10200 and 0x7FF0
// becomes 0x1FFE0, while 0x80000000 doubled no longer fits 32 bits and is refused. A record is
// also judged by its last byte: 0x3FF8 with 16 bytes ends at 0x4007 and is refused for the boot
// loader, and 0x7FFF0 with 16 bytes fits the ROM tables but 0x7FFF1 does not. S0 lines and
// well-formed S5 and S6 lines are skipped in any part. A bad checksum or count, an end record or
// plain text ends the file, and an empty last line is skipped.
INSTANTIATE_TEST_SUITE_P(
    Lines, RomLine,
    ::testing::Values(
        LineCase{"boot_loader", record(2, 0x2000, 16), kBootLoader, false, false, LineOutcome::write},
        LineCase{"boot_loader_below_its_window", record(1, 0x1F00, 16), kBootLoader, false, false,
                 LineOutcome::bad_address},
        LineCase{"boot_loader_low_with_rom_tables", record(1, 0x1F00, 16), kBootLoader, true, false,
                 LineOutcome::write},
        LineCase{"last_byte_past_the_window", record(2, 0x3FF8, 16), kBootLoader, false, false,
                 LineOutcome::bad_address},
        LineCase{"dsp_s1_moved", record(1, 0x0100, 16), kDsp, false, false, LineOutcome::write,
                 record(2, 0x10200, 16)},
        LineCase{"dsp_s3_moved", record(3, 0x7FF0, 16), kDsp, false, false, LineOutcome::write,
                 record(2, 0x1FFE0, 16)},
        LineCase{"dsp_past_its_window", record(1, 0xFFF9, 16), kDsp, false, false, LineOutcome::bad_address},
        LineCase{"dsp_moved_past_4_gigabytes", record(3, 0x80000000, 16), kDsp, false, false,
                 LineOutcome::bad_address},
        LineCase{"microcontroller_below_0x30040", record(2, 0x30000, 16), kMicrocontroller, false, false,
                 LineOutcome::bad_address},
        LineCase{"flash_tables_at_the_end", record(2, 0x1FFFF0, 16), kFlashTables, false, false,
                 LineOutcome::write},
        LineCase{"rom_tables_window", record(2, 0x7FFF0, 16), kRomTables, false, false, LineOutcome::write},
        LineCase{"rom_tables_past", record(2, 0x7FFF1, 16), kRomTables, false, false, LineOutcome::bad_address},
        LineCase{"header_skipped", "S00600004844521B", kBootLoader, false, false, LineOutcome::skip},
        LineCase{"count_skipped", "S5030002FA", kDsp, false, false, LineOutcome::skip},
        LineCase{"count_skipped_outside_the_dsp", "S5030002FA", kBootLoader, false, false, LineOutcome::skip},
        LineCase{"count_record_bad_checksum_ends", "S5030002FB", kBootLoader, false, false,
                 LineOutcome::end_of_file},
        LineCase{"count_record_bad_count_ends", "S5040002FA", kDsp, false, false, LineOutcome::end_of_file},
        LineCase{"s4_bad_checksum_ends", "S4030000FB", kMicrocontroller, false, false, LineOutcome::end_of_file},
        LineCase{"s6_bad_checksum_ends", "S604000002F8", kFlashTables, false, false, LineOutcome::end_of_file},
        LineCase{"s6_skipped", "S604000002F9", kFlashTables, false, false, LineOutcome::skip},
        LineCase{"end_record", "S9030000FC", kBootLoader, false, false, LineOutcome::end_of_file},
        LineCase{"bad_checksum_ends", "S2060020000A0BC5", kBootLoader, false, false, LineOutcome::end_of_file},
        LineCase{"text_ends", "hello world", kBootLoader, false, false, LineOutcome::end_of_file},
        LineCase{"text_last_ignored", "", kBootLoader, false, true, LineOutcome::skip}));

// Each test gets its own temporary folder; file() writes the lines there with LF endings and
// returns the path.
class RomBuild : public ::testing::Test {
public:
    testsupport::TempDataFolder home;
    std::string file(const std::string& name, const Lines& lines)
    {
        const std::string path = home.file(name);
        firmwaretest::write_text(path, lines, "\n");
        return path;
    }
};

TEST_F(RomBuild, GoldenImageCheckedByTheSrecordTools)
{
    // Five inputs, one per part; the DSP data file also holds an S5 count record, and the
    // microcontroller file ends in S8.
    const std::string boot = file("boot.mot", firmwaretest::mot({record(2, 0x2000, 32), record(2, 0x2020, 32, 9)}));
    const std::string code = file("code.mot", firmwaretest::mot({record(1, 0x0100, 16, 0x40)}));
    const std::string data = file("data.mot", firmwaretest::mot({record(1, 0x4000, 8, 0x70), "S5030001FB"}));
    const std::string h8 = file("h8.mot", firmwaretest::mot({record(2, 0x30040, 64, 1)}, firmwaretest::end_s8()));
    const std::string tables = file("tables.mot", firmwaretest::mot({record(2, 0x1C0000, 48, 3)}));
    const std::string image = home.file("rom.mot");

    rom_image::Builder builder(false);
    ASSERT_EQ(builder.open(image), rom_image::Error::none);
    ASSERT_EQ(builder.add_file(kBootLoader, boot), rom_image::Error::none);
    ASSERT_EQ(builder.add_file(kDsp, code), rom_image::Error::none);
    // The third argument marks the DSP data file, whose S1 record at 0x4000 ends up at 0x18000 by
    // the same 0x10000 + 2 × address rule.
    ASSERT_EQ(builder.add_file(kDsp, data, true), rom_image::Error::none);
    ASSERT_EQ(builder.add_file(kMicrocontroller, h8), rom_image::Error::none);
    ASSERT_EQ(builder.add_file(kFlashTables, tables), rom_image::Error::none);
    ASSERT_TRUE(builder.finish(true));

    // The output keeps the parts in the order added, with one header and one end record and CRLF
    // endings. After the parts comes a 64-byte S2 record at 0x030000 (count 0x44 = 3 + 64 + 1)
    // whose data begins 01 23 45 67 and is zero after; no input holds it.
    const Lines golden{rom_image::kHeaderRecord,
                       record(2, 0x2000, 32),
                       record(2, 0x2020, 32, 9),
                       record(2, 0x10200, 16, 0x40),
                       record(2, 0x18000, 8, 0x70),
                       record(2, 0x30040, 64, 1),
                       record(2, 0x1C0000, 48, 3),
                       "S24403000001234567" + std::string(120, '0') + "E8",
                       rom_image::kEndRecord};
    std::string text;
    for (const auto& line : golden)
        text += line + "\r\n";
    EXPECT_EQ(firmwaretest::read_text(image), text);
    // The second bounds line reports the DSP code range 0x10200 to 0x10210 from the one moved S1
    // record.
    EXPECT_EQ(builder.bounds_lines()[1],
              "Min Address = 10200,  Max Address = 10210Min DAddress = FFFFFF,  Max DAddress = 0");

    std::string out;
    // srec_info must read the image, and srec_cmp with -crop -within must find every byte of the
    // boot loader, microcontroller and table files unchanged in it.
    EXPECT_EQ(firmwaretest::run("srec_info '" + image + "'", &out), 0) << out;
    for (const std::string& part : {boot, h8, tables})
        EXPECT_EQ(firmwaretest::run("srec_cmp '" + part + "' '" + image + "' -crop -within '" + part + "'", &out), 0)
            << part << out;
    // Cropping the moved DSP record back to offset 0 shows its data bytes 0x40 to 0x4F came
    // through the move intact.
    EXPECT_EQ(firmwaretest::run("srec_cat -disable-sequence-warnings '" + image +
                                    "' -crop 0x10200 0x10210 -offset -0x10200 -o - -binary | od -An -tx1",
                                &out),
              0);
    EXPECT_EQ(out, " 40 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f\n");
}

TEST_F(RomBuild, RefusalsLeaveTheOutputAsItWas)
{
    // The output starts as "old", so any write to it would show.
    const std::string image = file("rom.mot", {"old"});
    const std::string boot = file("boot.mot", firmwaretest::mot({record(2, 0x1000, 32)}));
    {
        rom_image::Builder builder(false);
        ASSERT_EQ(builder.open(image), rom_image::Error::none);
        EXPECT_EQ(builder.add_file(kBootLoader, boot), rom_image::Error::bad_address);
        // The output path itself is refused as an input, with the same error as a missing file.
        EXPECT_EQ(builder.add_file(kBootLoader, image), rom_image::Error::no_such_file); // the output itself
        EXPECT_EQ(builder.add_file(kBootLoader, home.file("none.mot")), rom_image::Error::no_such_file);
        EXPECT_EQ(builder.add_file(kBootLoader, file("empty.mot", {})), rom_image::Error::empty_file);
        // A DSP data file holding only S0 and S9 has no data and counts as empty.
        EXPECT_EQ(builder.add_file(kDsp, file("short.mot", {"S0030000FC", "S9030000FC"}), true),
                  rom_image::Error::empty_file);
    }
    // After the refusals, with the builder destroyed without finish, the output still holds "old"
    // and no file with .building appended to its name remains.
    EXPECT_EQ(firmwaretest::read_text(image), "old\n");
    EXPECT_FALSE(std::filesystem::exists(image + ".building"));
    rom_image::Builder builder(false);
    // A folder that does not exist makes open fail with output_open.
    EXPECT_EQ(builder.open(home.file("no/such/folder/rom.mot")), rom_image::Error::output_open);
}

// county_lines writes four lines per row. The name line holds the state code followed by the name
// cut to 40 characters, or <0>,<0> markers when the code is empty. The row with county code 0
// writes nothing, so 5 rows give 20 lines and the last .org is fpsSIZ * 5.
TEST(FipsSource, GoldenLinesFromAnInjectedTable)
{
    const std::string forty(40, 'N'), forty_one = std::string(41, 'M');
    const eas_fips::tFipsCounty counties[] = {
        {1, 1000, "", "All of Alabama"},
        {1, 1001, "AL", forty},
        {1, 1003, "AL", forty_one},
        {72, 72000, "", "All of Puerto Rico"},
        {57, 57010, "", "Pacific Coast"},
        {3, 0, "", "no code"},
    };
    const eas_fips::tFipsState states[] = {
        {0, 1, "AL", "Alabama"},
        {3, 72, "PR", "Puerto Rico"},
        {4, 57, "", std::string_view("Marine area whose name is long enough!!")}, // 39 + prefix
        {9, 2, "AK", "Alaska"},                                                    // no rows
    };
    const Lines county = fips_source::county_lines(counties);
    ASSERT_EQ(county.size(), 20u);
    EXPECT_EQ(Lines(county.begin(), county.begin() + 8),
              (Lines{"\t\t\t\t.data.w\t\t1", "\t\t\t\t.data.l\t\t1000", "\t\t\t\t.sdata\t\t<0>,<0>,\"All of Alabama\",<0>",
                     "\t\t\t\t\t.org\t_dbFIPS + (fpsSIZ * 1)", "\t\t\t\t.data.w\t\t1", "\t\t\t\t.data.l\t\t1001",
                     "\t\t\t\t.sdata\t\t\"AL" + forty + "\"", "\t\t\t\t\t.org\t_dbFIPS + (fpsSIZ * 2)"}));
    EXPECT_EQ(county[10], "\t\t\t\t.sdata\t\t\"AL" + std::string(40, 'M') + "\"");
    EXPECT_EQ(county[19], "\t\t\t\t\t.org\t_dbFIPS + (fpsSIZ * 5)");

    // state_lines gives 100 slots indexed by state code. Each slot has a .data.w of code and row
    // count, a .data.l with the offset of its first row (0, 0 when it has none) and an .org.
    // Alabama's three rows start at row 0, so slot 1 reads 1, 3 and fpsSIZ * 0, while Alaska, with
    // no rows, reads 2, 0.
    const Lines state = fips_source::state_lines(states, counties);
    ASSERT_EQ(state.size(), 100u * 3 + 4); // the four states with rows have a fourth line
    EXPECT_EQ(Lines(state.begin(), state.begin() + 3),
              (Lines{"\t\t\t\t.data.w\t\t0, 0", "\t\t\t\t.data.l\t\t0, 0", "\t\t\t\t\t.org\t_States + (sttSIZ * 1)"}));
    EXPECT_EQ(Lines(state.begin() + 3, state.begin() + 7),
              (Lines{"\t\t\t\t.data.w\t\t1, 3", "\t\t\t\t.data.l\t\t_dbFIPS + (fpsSIZ * 0)",
                     "\t\t\t\t.sdata\t\t\"ALAlabama\",<0>", "\t\t\t\t\t.org\t_States + (sttSIZ * 2)"}));
    EXPECT_EQ(Lines(state.begin() + 7, state.begin() + 10),
              (Lines{"\t\t\t\t.data.w\t\t2, 0", "\t\t\t\t.data.l\t\t0, 0", "\t\t\t\t\t.org\t_States + (sttSIZ * 3)"}));
    // The marine area, whose abbreviation is empty, gets <0>,<0> and a space before its name;
    // Puerto Rico's name line joins abbreviation and name with an underscore.
    const auto marine = std::find(state.begin(), state.end(), "\t\t\t\t.data.w\t\t57, 1");
    ASSERT_NE(marine, state.end());
    EXPECT_EQ(marine[1], "\t\t\t\t.data.l\t\t_dbFIPS + (fpsSIZ * 4)");
    EXPECT_EQ(marine[2], "\t\t\t\t.sdata\t\t<0>,<0>,\" Marine area whose name is long enough!!\"");
    const auto territory = std::find(state.begin(), state.end(), "\t\t\t\t.data.w\t\t72, 1");
    ASSERT_NE(territory, state.end());
    EXPECT_EQ(territory[2], "\t\t\t\t.sdata\t\t\"PR_Puerto Rico\",<0>");
}

TEST(FipsSource, BuiltInTablesWrittenWithTheirNames)
{
    testsupport::TempDataFolder home;
    // The built-in tables are written to the folder under kCountyFile and kStateFile, and the
    // county file holds four lines per built-in county.
    ASSERT_TRUE(fips_source::write_fips_source(home.path()));
    ASSERT_TRUE(fips_source::write_fips_states_source(home.path()));
    const auto county = srecord::read_lines(home.file(fips_source::kCountyFile));
    ASSERT_TRUE(county);
    EXPECT_EQ(county->size(), eas_fips::counties().size() * 4);
    EXPECT_TRUE(srecord::read_lines(home.file(fips_source::kStateFile)));
}

} // namespace
