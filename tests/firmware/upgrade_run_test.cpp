/*
 * Drives a whole firmware upgrade run against a simulated device and a local FTP server, then
 * checks what reached flash, what the FTP server received, which resets were sent and what the run
 * view showed. The fixture writes a package built from the shipped entries into the once-file,
 * expects the package search to load five entries, fills the simulated flash with 0xFF and picks
 * 9600 baud. Each test first sets matching versions on the device and in the working config with
 * device_at, then calls run, which plans as the wizard does and hands link, state and view to
 * run_upgrade. Tests that need FTP are skipped when the server could not start.
 */
#include "boot_fixture.h"
#include "firmware/flash_layout.h"
#include "firmware/upgrade_package_search.h"
#include "firmware/upgrade_run.h"
#include "support/ftp_server.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using firmwaretest::BootTest;
using linktest::Via;
using simdevice::Fault;
using testsupport::Bytes;
using testsupport::FtpServer;

// What the run shows: the memo (newest line first) and the bars.
class RecordingRunView final : public qdeck::UpgradeRunView {
public:
    // Each add_line call's lines are inserted at the front in their own order, so front() is the
    // first line of the most recent call and at(1) is the line after it.
    std::vector<std::string> memo;
    // Every set_label text is kept, so a test can count how often a label was shown.
    std::vector<std::string> labels;
    // total_max comes from set_total_range and total counts step_total calls; the first test
    // expects 6 steps against a range of 7.
    int total_max = 0, total = 0;

    void set_label(const std::string& text) override { labels.push_back(text); }
    void set_status(const std::string&) override {}
    void set_range(int) override {}
    void set_progress(int) override {}
    // Never reporting an abort lets every run go to its end.
    bool aborted() const override { return false; }
    void add_line(const std::string& text) override
    {
        std::vector<std::string> lines;
        size_t from = 0;
        // Splits on "\r\n": "a\r\nb" gives "a" and "b", text without the pair gives one line, and
        // a trailing pair leaves an empty last line.
        for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
            lines.push_back(text.substr(from, at - from));
        lines.push_back(text.substr(from));
        memo.insert(memo.begin(), lines.begin(), lines.end());
    }
    void set_total_range(int maximum) override { total_max = maximum; }
    void step_total() override { ++total; }
    void pause(uint32_t) override {} // the board's seconds pass at once

    // Matches whole lines only and searches the entire memo, not just its newest line.
    bool shows(const std::string& line) const { return std::find(memo.begin(), memo.end(), line) != memo.end(); }
};

// Built once for all tests; the Slot values index it, and each entry's data is what flash or the
// FTP server must hold afterwards.
const std::vector<testsupport::PackageEntry> kEntries = testsupport::shipped_entries();
// board is the entry sent to the network board over FTP, not written to the simulated flash.
enum Slot { boot = 0, app = 1, dsp = 2, fips = 3, board = 4 };

class UpgradeRun : public BootTest {
public:
    UpgradeRun()
    {
        // The package goes where the run looks for its once-file, so tests can check whether the
        // run removed it.
        testsupport::write_bytes(home.file(qdeck::kUpgradeOnceFile),
                                 testsupport::build_package(testsupport::shipped_texts(), kEntries).bytes);
        EXPECT_EQ(qdeck::find_upgrade_package(state, home.path(), ""), 5);
        device.model().with_state([](simdevice::DeviceState& s) {
            // Erasing the whole flash to 0xFF lets erased() tell untouched regions from programmed
            // ones.
            s.memory.flash.assign(simdevice::Memory::flash_size, 0xFF);
            // Expansion board 2 matches info.expansion in device_at and the 2 passed to
            // upgrade_access.
            s.board.expansion_board = 2;
        });
        link.settings.rate_choice = qdeck::kRate9600;
    }

    // The device as the wizard left it after its first connect.
    void device_at(uint32_t boot, uint32_t app, uint32_t dsp, uint32_t fips, uint32_t nic)
    {
        // Both the simulated board and the working config are set, since run plans from the
        // config's board info while the run itself talks to the device.
        device.model().with_state([&](simdevice::DeviceState& s) {
            s.board.bootloader_version = boot;
            s.boot_version_text = "V" + qdeck::version_text(boot);
            s.board.main_version = app;
            s.board.dsp_version = dsp;
            s.board.fips_version = fips;
            s.board.nic_version = nic;
        });
        tBoardInfo& info = config::working_config().board_info.rec;
        // Resetting the whole record keeps fields from an earlier call out of the plan.
        info = tBoardInfo{};
        info.boot_version = boot;
        info.main_version = app;
        info.dsp_version = dsp;
        info.fips_version = fips;
        info.nic_version = nic;
        info.expansion = 2;
    }

    // Plans as the wizard does for a device reached over `via`, and runs.
    int run(Via via, uint16_t ftp_port)
    {
        select(via);
        link.settings.ftp_port = ftp_port;
        const tBoardInfo info = config::working_config().board_info.rec;
        // The boot loader and network versions plus the link kind decide whether the run may go by
        // serial, by Ethernet or both.
        const auto access = qdeck::upgrade_access(info.boot_version, info.nic_version, via == Via::tcp, 2);
        state.upgrade_by_serial = access.by_serial;
        state.upgrade_by_ethernet = access.by_ethernet;
        // Planning fills plan.remaining; planned keeps that count before the run consumes it.
        qdeck::count_upgrade_entries(state.plan, state.package, info, false, access.by_ethernet);
        planned = state.plan.remaining;
        // Only a TCP run gets the TCP port; a serial run passes 0.
        const uint16_t port = via == Via::tcp ? link.settings.tcp_port : 0;
        // The tests expect 0 when everything planned succeeded and 1 when a step failed.
        return qdeck::run_upgrade(link, state, view, {loopback(), port, home.path()});
    }

    bool memory_holds(Slot slot, uint32_t start)
    {
        const Bytes& data = kEntries[slot].data;
        // Compares exactly the entry's length of flash starting at the slot's address.
        return flash(start, uint32_t(data.size())) == data;
    }
    // Only the first 32 bytes are checked, enough to see whether anything was written at start.
    bool erased(uint32_t start) { return flash(start, 32) == Bytes(32, 0xFF); }
    bool once_file_left() { return fs::exists(home.file(qdeck::kUpgradeOnceFile)); }
    bool run_folders_left() { return !fs::is_empty(home.file("tmpdat")); }

    // Lists the device's requests in order, keeping only resets, named by their form, and binary
    // boot-control requests with a 4-byte payload holding 0x55 at index 2, named "hold".
    std::vector<std::string> resets()
    {
        std::vector<std::string> out;
        for (const auto& r : device.model().requests()) {
            const bool binary = r.form == simdevice::Request::Form::binary;
            if (r.command == coms::CMD_RESET)
                out.push_back(binary ? "binary reset" : "ascii reset");
            else if (binary && r.command == coms::CMD_BOOT_CONTROL && r.payload.size() == 4 && r.payload[2] == 0x55)
                out.push_back("hold");
        }
        return out;
    }

    qdeck::UpgradeState state;
    RecordingRunView view;
    int planned = 0;
};

// Expands to an unbraced if, so it must stand as a statement of its own; the skip message is the
// server's start error.
#define REQUIRE_FTP(server)                                                                                            \
    if (!(server).running())                                                                                           \
    GTEST_SKIP() << (server).error()

TEST_F(UpgradeRun, OldBoardGetsImageBinAndTheMainBoardGoesOverSerial)
{
    FtpServer ftp;
    REQUIRE_FTP(ftp);
    // An old boot loader and network version put all five entries in the plan.
    device_at(0x2000A, 0x60061, 0x10005, 0x60061, 0x10042);
    EXPECT_EQ(run(Via::serial, ftp.port()), 0);
    EXPECT_EQ(planned, 5);

    EXPECT_TRUE(ftp.wait_received(1, 5000));
    EXPECT_EQ(ftp.received(), std::vector<std::string>{"image.bin"});
    EXPECT_EQ(testsupport::read_bytes(ftp.root() + "/image.bin"), kEntries[board].data) << "without its tag";
    EXPECT_TRUE(memory_holds(boot, flash_layout::kBootLoaderStart));
    EXPECT_TRUE(memory_holds(dsp, flash_layout::kDspStart));
    EXPECT_TRUE(memory_holds(app, flash_layout::kApplicationStart));
    EXPECT_TRUE(memory_holds(fips, flash_layout::kFipsStart));
    EXPECT_EQ(resets(), (std::vector<std::string>{"ascii reset", "binary reset"}));
    EXPECT_EQ(state.plan.programmed, 5);
    // Six steps are taken of the seven-step range the run announced.
    EXPECT_EQ(view.total, 6);
    EXPECT_EQ(view.total_max, 7);
    ASSERT_FALSE(view.memo.empty());
    // The newest memo line must be a prefix of the second shipped text.
    EXPECT_EQ(view.memo.front(), testsupport::shipped_texts()[1].text.substr(0, view.memo.front().size()));
    EXPECT_FALSE(view.shows("Errors Occurred During the Upgrade, See Status Messages Below"));
    EXPECT_FALSE(once_file_left());
    EXPECT_FALSE(run_folders_left());
    EXPECT_FALSE(link.state.connected);
}

// At network version 0x10043 the board file goes under its own name with a four-byte tag before
// the data, and with only that entry planned the device is never reset.
TEST_F(UpgradeRun, BoardFromItsOwnNameOnVersion10043)
{
    FtpServer ftp;
    REQUIRE_FTP(ftp);
    device_at(0x30000, 0x80009, 0x10007, 0x80009, 0x10043);
    EXPECT_EQ(run(Via::serial, ftp.port()), 0);
    EXPECT_EQ(planned, 1);
    EXPECT_TRUE(ftp.wait_received(1, 5000));
    EXPECT_EQ(ftp.received(), std::vector<std::string>{"app_v0309.bin"});
    Bytes tagged{'Q', 'c', 'a', 'l'};
    tagged.insert(tagged.end(), kEntries[board].data.begin(), kEntries[board].data.end());
    EXPECT_EQ(testsupport::read_bytes(ftp.root() + "/app_v0309.bin"), tagged);
    EXPECT_TRUE(resets().empty()) << "nothing left for the boot loader";
    EXPECT_TRUE(view.shows("Programming QuorLAN Application Version 3.09"));
    EXPECT_FALSE(once_file_left());
}

TEST_F(UpgradeRun, EverythingOverTcpWithTheBoardRestartedOnItsNewVersion)
{
    FtpServer ftp;
    REQUIRE_FTP(ftp);
    device_at(0x30000, 0x60061, 0x10005, 0x60061, 0x20010);
    // The board takes its image and comes back with it; being older than
    // 2.30 it is reset and waited for.
    ftp.set_on_received([&](const std::string&) {
        device.model().with_state([](simdevice::DeviceState& s) { s.board.nic_version = 0x30009; });
    });
    EXPECT_EQ(run(Via::tcp, ftp.port()), 0);
    EXPECT_EQ(planned, 4) << "the boot loader is current";
    EXPECT_TRUE(ftp.wait_received(1, 5000));
    EXPECT_EQ(ftp.received(), std::vector<std::string>{"app_v0309.bin"});
    // The wait text may be in the memo or shown once as a label.
    EXPECT_TRUE(view.shows("Waiting for the QuorIX to Reboot") ||
                std::count(view.labels.begin(), view.labels.end(), "Waiting for the QuorIX to Reboot") == 1);
    EXPECT_TRUE(memory_holds(dsp, flash_layout::kDspStart));
    EXPECT_TRUE(memory_holds(app, flash_layout::kApplicationStart));
    EXPECT_TRUE(memory_holds(fips, flash_layout::kFipsStart));
    // The boot loader is current, so its region stays erased.
    EXPECT_TRUE(erased(flash_layout::kBootLoaderStart));
    EXPECT_EQ(resets(), (std::vector<std::string>{"binary reset", "hold", "binary reset"}))
        << "the board's reset, then the restart after programming";
    EXPECT_EQ(state.plan.programmed, 4);
    EXPECT_FALSE(once_file_left());
}

// The server rejects the login, so nothing is received and the run returns 1 before any flash is
// written.
TEST_F(UpgradeRun, RefusedFtpLoginEndsTheRunBeforeTheMainBoard)
{
    FtpServer ftp({.user = "Corvantix", .password = "other"});
    REQUIRE_FTP(ftp);
    device_at(0x2000A, 0x60061, 0x10005, 0x60061, 0x10042);
    EXPECT_EQ(run(Via::serial, ftp.port()), 1);
    EXPECT_TRUE(ftp.received().empty());
    EXPECT_TRUE(view.shows("!!! Error upgrading the QuorLAN firmware, could not connect to the IP address"));
    EXPECT_TRUE(view.shows("!!! QuorLAN Firmware Upgrade Failed !!!"));
    // The error banner stands one line below the newest memo line.
    EXPECT_EQ(view.memo.at(1), "Errors Occurred During the Upgrade, See Status Messages Below");
    EXPECT_TRUE(view.shows("No QuorDECK Firmware Files were Upgraded"));
    EXPECT_TRUE(resets().empty());
    EXPECT_TRUE(erased(flash_layout::kApplicationStart));
    EXPECT_FALSE(once_file_left()) << "a run with entries spends the once-file";
}

// The device rejects an application record after skipping two matches, so the run returns 1, the
// FIPS table is never written and the device is still reset twice.
TEST_F(UpgradeRun, NakOnAnApplicationRecordStopsBeforeTheFipsTableAndStillRestarts)
{
    device_at(0x30000, 0x60061, 0x10007, 0x60061, 0x30009);
    Fault nak;
    nak.kind = Fault::Kind::nak;
    nak.skip = 2;
    nak.text_prefix = "S2F403"; // a record of the application's first 64 KB
    device.model().inject(nak);
    // Port 0 is enough because nothing in this plan goes over FTP.
    EXPECT_EQ(run(Via::serial, 0), 1);
    EXPECT_EQ(planned, 2);
    EXPECT_TRUE(view.shows("!!! QuorDECK Application Firmware Upgrade Failed !!!"));
    EXPECT_TRUE(erased(flash_layout::kApplicationStart)) << "the head is sent last";
    EXPECT_TRUE(erased(flash_layout::kFipsStart));
    EXPECT_EQ(resets(), (std::vector<std::string>{"ascii reset", "binary reset"}));
    EXPECT_EQ(view.memo.at(1), "Errors Occurred During the Upgrade, See Status Messages Below");
    EXPECT_FALSE(run_folders_left());
}

// Plans by hand with Ethernet off: two entries are counted, the board is skipped with a note and
// only the application is programmed.
TEST_F(UpgradeRun, BoardWithoutEthernetIsSkippedAndTheMainBoardStillPrograms)
{
    device_at(0x30000, 0x60061, 0x10007, 0x80009, 0x10009);
    select(Via::serial);
    tBoardInfo& info = config::working_config().board_info.rec;
    state.upgrade_by_serial = true;
    state.upgrade_by_ethernet = false;
    qdeck::count_upgrade_entries(state.plan, state.package, info, false, false);
    ASSERT_EQ(state.plan.remaining, 2);
    EXPECT_EQ(qdeck::run_upgrade(link, state, view, {0, 0, home.path()}), 0);
    EXPECT_TRUE(view.shows("... The Ethernet port is not available, skipping QuorLAN upgrade ..."));
    EXPECT_TRUE(memory_holds(app, flash_layout::kApplicationStart));
    EXPECT_EQ(state.plan.programmed, 1);
}

// With every version current nothing is planned, no request reaches the device and the once-file
// stays.
TEST_F(UpgradeRun, NothingToProgramTouchesNothing)
{
    device_at(0x30000, 0x80009, 0x10007, 0x80009, 0x30009);
    EXPECT_EQ(run(Via::serial, 0), 0);
    EXPECT_EQ(planned, 0);
    EXPECT_TRUE(device.model().requests().empty());
    EXPECT_EQ(view.memo.front(), "No QuorDECK Firmware Files were Upgraded");
    // The opening banner sits four lines below the final message.
    EXPECT_EQ(view.memo.at(4), "... Programming the QuorDECK Firmware Files ...");
    EXPECT_TRUE(once_file_left());
}

// A zero version, a zero address or entry index 8 each make the call return 2 before anything is
// written to the memo.
TEST_F(UpgradeRun, NetworkBoardRefusesBadPreconditions)
{
    EXPECT_EQ(qdeck::upgrade_network_board(link, state, view, board, 0, home.path(), loopback()), 2);
    EXPECT_EQ(qdeck::upgrade_network_board(link, state, view, board, 0x30009, home.path(), 0), 2);
    EXPECT_EQ(qdeck::upgrade_network_board(link, state, view, 8, 0x30009, home.path(), loopback()), 2);
    EXPECT_TRUE(view.memo.empty());
}

// Extraction writes one entry into the folder and returns its length and path; a wrong data length
// makes the checksum differ, giving length 0, an empty path and an empty folder.
TEST_F(UpgradeRun, ExtractionRefusesShortEntries)
{
    fs::create_directories(home.file("tmpdat"));
    const std::string folder = home.file("tmpdat");
    auto e = qdeck::extract_upgrade_entry(state, view, app, 0x80009, "QuorDECK Application Firmware", folder);
    EXPECT_EQ(e.length, int32_t(kEntries[app].data.size()));
    EXPECT_EQ(view.memo.front(), "... Programming QuorDECK Application Firmware Version 8.09");
    fs::remove(e.path);

    state.package.entries[app].data_length = 1000; // read as such, but the checksum then differs
    e = qdeck::extract_upgrade_entry(state, view, app, 0x80009, "QuorDECK Application Firmware", folder);
    EXPECT_EQ(e.length, 0);
    EXPECT_TRUE(e.path.empty());
    EXPECT_EQ(view.memo.front(),
              "... QuorDECK Application Firmware File is Corrupt, Cannot Upgrade QuorDECK Application Firmware ...");
    EXPECT_TRUE(fs::is_empty(folder));
}

} // namespace
