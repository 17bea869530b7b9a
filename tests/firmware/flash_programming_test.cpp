// Programming S-record files through the simulated boot loader on a
// pseudo-terminal: the sequence each generation gets, the memory it leaves,
// and the endings of "Program FLASH" (a refused record, ABORT).
#include "boot_fixture.h"
#include "srecord_files.h"

#include "firmware/flash_programmer.h"
#include "firmware/flash_upload.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using firmwaretest::BootTest;
using firmwaretest::Bytes;
using firmwaretest::Lines;
using firmwaretest::record;
using qdeck::BootLoaderGeneration;
using qdeck::FlashOptions;
using qdeck::FlashProgrammer;

// What reached the boot loader: command texts and lines as sent.
Lines sequence(simdevice::SimDevice& device)
{
    // Each request's text in arrival order, with the escape character shown as "ESC".
    Lines out;
    for (const simdevice::Request& r : device.model().requests())
        out.push_back(r.text == "\x1b" ? "ESC" : r.text);
    return out;
}

// Takes `a` by value and returns it with `b` appended.
Lines joined(Lines a, const Lines& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One boot-loader setup: its options, the records of the file, and the commands expected ahead of
// the file's lines.
struct GenerationCase {
    const char* name;
    FlashOptions options;
    Lines records;
    Lines commands; // what comes before the file's lines
};

void PrintTo(const GenerationCase& c, std::ostream* os) { *os << c.name; }

class FlashSequence : public BootTest, public ::testing::WithParamInterface<GenerationCase> {};

TEST_P(FlashSequence, RecordedByTheBootLoaderAndReadBackFromItsMemory)
{
    const GenerationCase& c = GetParam();
    boot_loader_with(0x00); // a missed erase shows
    const Lines file = firmwaretest::mot(c.records, firmwaretest::end_s8());
    const std::string path = home.file("file.mot");
    firmwaretest::write_text(path, file);
    FlashProgrammer programmer;
    programmer.options = c.options;
    // The file is read before the link is opened. Clearing the requests afterwards leaves only the
    // sequence itself.
    ASSERT_TRUE(programmer.read_srecord_file(path));
    open_serial_to_boot_loader();
    device.model().clear_requests();

    // The call runs the whole sequence: the next check expects the commands followed by every line
    // of the file.
    ASSERT_EQ(programmer.erase_flash_sectors(link, progress), qdeck::kFlashDone);
    EXPECT_EQ(sequence(device), joined(c.commands, file));
    ASSERT_FALSE(progress.positions.empty());
    EXPECT_LE(progress.positions.back(), programmer.progress_maximum());
    // Exactly one range is set: the file's lines plus the sectors plus 3.
    EXPECT_EQ(progress.ranges, std::vector<int>{int(file.size()) + programmer.sector_count() + 3});

    // The memory holds the file's data where the generation puts it.
    const auto memory = device.model().with_state([&](simdevice::DeviceState& s) {
        // SRAM cases are checked in SRAM, all others in FLASH.
        return c.options.sram ? s.sram : s.memory.flash;
    });
    // DSP data lies at address × 2 + 0x10000; a record at 0x0108 lands at 0x10210.
    if (c.options.dsp) {
        for (const std::string& line : c.records) {
            const auto r = srecord::parse(line);
            EXPECT_EQ(Bytes(memory.begin() + r->address * 2 + 0x10000,
                            memory.begin() + r->address * 2 + 0x10000 + r->data.size()),
                      r->data);
        }
        return;
    }
    const std::string image = home.file("memory.bin");
    testsupport::write_bytes(image, memory);
    // srec_cmp compares the file with the memory image. The offset places image byte 0 at
    // 0xA80000, and -crop -within limits the comparison to the file's own ranges.
    const std::string offset = c.options.sram ? " -offset 0xA80000" : "";
    std::string report;
    EXPECT_EQ(firmwaretest::run("srec_cmp -v '" + path + "' '" + image + "' -binary" + offset + " -crop -within '" +
                                    path + "'",
                                &report),
              0)
        << report;
    // The flash log must show no write onto memory that was not erased.
    for (const auto& op : flash_log())
        EXPECT_FALSE(op.over_unerased) << std::hex << op.address;
}

// Two S2 records at 0x30000, an S3 record at 0x41000 and an S5 count record. The v02 case erases
// 030000 and 040000 for these.
const Lines kRecords{record(2, 0x30000, 32, 0x10), record(2, 0x30020, 32, 0x30), record(3, 0x00041000, 16, 0x50),
                     "S5030003F9"};

// v02 erases each sector by name and then sends PROGRAM. v01 sends ERASE, one S2 record per
// sector, S9 and then PROGRAM. e01_02 sends only ERASE, S9 and PROGRAM. SRAM cases send no erase,
// and DSP cases use PROGDSP.
INSTANTIATE_TEST_SUITE_P(
    Generations, FlashSequence,
    ::testing::Values(
        GenerationCase{"v02", {}, kRecords, {"QDK+|ERASE|030000", "QDK+|ERASE|040000", "QDK+|PROGRAM|"}},
        GenerationCase{"v01",
                       {BootLoaderGeneration::v01, false, false},
                       kRecords,
                       {"ERASE", "S204030000F8", "S204040000F7", "S9030000FC", "PROGRAM"}},
        GenerationCase{"e01_02",
                       {BootLoaderGeneration::e01_02, false, false},
                       kRecords,
                       {"ERASE", "S9030000FC", "PROGRAM"}},
        GenerationCase{"v02_dsp",
                       {BootLoaderGeneration::v02, true, false},
                       {record(1, 0x0100, 16), record(1, 0x0108, 8, 0x40), record(3, 0x7FF0, 16, 0x60)},
                       {"QDK+|ERASE|010000", "QDK+|ERASE|020000", "QDK+|PROGDSP|"}},
        GenerationCase{"v01_dsp",
                       {BootLoaderGeneration::v01, true, false},
                       {record(1, 0x0100, 16), record(1, 0x0110, 16, 0x20)},
                       {"ERASE", "S204010000FA", "S204020000F9", "S9030000FC", "PROGDSP"}},
        GenerationCase{"v02_sram",
                       {BootLoaderGeneration::v02, false, true},
                       {record(3, 0xA82000, 64), record(3, 0xABFFC0, 64, 0x80)},
                       {"QDK+|PROGRAM|"}},
        GenerationCase{"v01_sram",
                       {BootLoaderGeneration::v01, false, true},
                       {record(3, 0xA90000, 64), record(3, 0xA90040, 64, 0x40)},
                       {"S9030000FC", "PROGRAM"}}));

// "Program FLASH" from a connect in the application through the restart.
class ProgramFlash : public BootTest {
public:
    FlashProgrammer programmer;
    qdeck::FlashUploadHost host;
    // Three 32-byte S2 records at 0x30000, 0x30020 and 0x30040.
    Lines file = firmwaretest::mot({record(2, 0x30000, 32), record(2, 0x30020, 32), record(2, 0x30040, 32)});

    void SetUp() override
    {
        const std::string path = home.file("file.mot");
        firmwaretest::write_text(path, file);
        ASSERT_TRUE(programmer.read_srecord_file(path));
        select(linktest::Via::serial);
        link.settings.rate_choice = qdeck::kRate9600;
        window.transmit = true;
        host.log_folder = home.path();
        // The log takes the terminal's lines from the window.
        host.terminal_lines = [this] { return window.lines; };
    }
    std::string log() const { return firmwaretest::read_text(home.file(qdeck::kFlashLogName)); }
};

TEST_F(ProgramFlash, WholeRunRestartsWithAnAsciiPingOnlyAndLogs)
{
    EXPECT_TRUE(qdeck::program_flash(link, window, programmer, host));
    EXPECT_TRUE(prompts.calls().empty());
    const Lines seen = sequence(device);
    // After the restart only the ASCII ping, then the sequence.
    const auto ping = std::find(seen.begin(), seen.end(), "PING");
    ASSERT_NE(ping, seen.end());
    EXPECT_EQ(Lines(ping, seen.end()), joined({"PING", "QDK+|ERASE|030000", "QDK+|PROGRAM|"}, file));
    // Exactly one restart into the boot loader was asked.
    EXPECT_EQ(requests_of(coms::CMD_BTLDR), 1u);
    // file[1] holds the data for 0x30000, because `mot` puts one line ahead of the records.
    EXPECT_EQ(flash(0x30000, 32), Bytes(srecord::parse(file[1])->data));
    EXPECT_FALSE(window.panel);
    EXPECT_TRUE(window.pages);
    EXPECT_TRUE(window.debug_page);
    // The log is written with CRLF line ends.
    EXPECT_NE(log().find("\r\n"), std::string::npos);
}

TEST_F(ProgramFlash, RefusedRecordEndsWithEscapeBoxAndLog)
{
    // Every request that starts with the second record gets a NAK, without limit.
    device.model().inject({.kind = simdevice::Fault::Kind::nak, .times = -1, .skip = 0, .text_prefix = file[2]});
    expect_boxes({qdeck::flash_text::kProgramFailedTitle});
    EXPECT_FALSE(qdeck::program_flash(link, window, programmer, host));
    const Lines seen = sequence(device);
    ASSERT_GE(seen.size(), 4u);
    // The record twice, no further one, then ESC (with its retry).
    EXPECT_EQ(Lines(seen.end() - 4, seen.end()), (Lines{file[2], file[2], "ESC", "ESC"}));
    EXPECT_FALSE(log().empty());
    EXPECT_FALSE(window.panel);
    // The abort flag is 0 again when the run ends.
    EXPECT_EQ(window.abort, 0);
}

TEST_F(ProgramFlash, AbortDuringTheRecordsEndsWithEscapeAndItsBox)
{
    // Presses ABORT when the progress reaches position 3.
    window.on_progress = [this](int position) {
        if (position == 3)
            window.abort = 1;
    };
    expect_boxes({qdeck::flash_text::kAbortedTitle});
    EXPECT_FALSE(qdeck::program_flash(link, window, programmer, host));
    EXPECT_EQ(sequence(device).back(), "ESC");
    EXPECT_EQ(messages().back().second, qdeck::flash_text::kAborted);
    EXPECT_EQ(window.abort, 0);
    // The log is written on an abort as well.
    EXPECT_TRUE(std::filesystem::exists(home.file(qdeck::kFlashLogName)));
}

// The log's name is the program's own: a link planted there is not written
// through, wherever it leads (here onto a site file), and the operator is told.
TEST_F(ProgramFlash, TheLogIsNeverWrittenThroughALinkAtItsName)
{
    const std::string site = home.file("Configs/site.cfg");
    std::filesystem::create_directories(home.file("Configs"));
    firmwaretest::write_text(site, Lines{"site"});
    std::filesystem::create_symlink(site, home.file(qdeck::kFlashLogName));
    expect_boxes({qdeck::flash_text::kLogNotSavedTitle});
    // Programming still succeeds; only saving the log is refused.
    EXPECT_TRUE(qdeck::program_flash(link, window, programmer, host));
    // The site file is unchanged.
    EXPECT_EQ(firmwaretest::read_text(site), "site\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(home.file(qdeck::kFlashLogName)));
    EXPECT_NE(messages().back().second.find("link"), std::string::npos) << messages().back().second;
}

// A device silent after the connect: ABORT while the restart into the boot
// loader waits ends the run within a second and a half, as the operator's stop.
TEST_F(ProgramFlash, AbortAgainstADeviceSilentAfterTheConnectEndsAtOnce)
{
    silent_after(2);
    press_abort_at_request(3);
    expect_boxes({qdeck::flash_text::kAbortedTitle});
    EXPECT_FALSE(qdeck::program_flash(link, window, programmer, host));
    expect_ended_by_abort();
}

TEST_F(ProgramFlash, RefusedWithoutACheckedFileOrOverTcp)
{
    // A programmer that never read a file gets the S-record error box and then the failure box.
    FlashProgrammer empty;
    expect_boxes({qdeck::flash_text::kSrecordErrorTitle, qdeck::flash_text::kProgramFailedTitle});
    EXPECT_FALSE(qdeck::program_flash(link, window, empty, host));
    link.state.tcp_link = true;
    // Over TCP the refusal text is kSerialOnly. Neither call sends any request to the device.
    EXPECT_FALSE(qdeck::program_flash(link, window, programmer, host));
    EXPECT_TRUE(device.model().requests().empty());
    EXPECT_EQ(messages()[1].second, qdeck::flash_text::kSerialOnly);
}

} // namespace
