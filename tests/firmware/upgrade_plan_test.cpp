/*
 * Tests how qdeck plans firmware upgrades. It covers the choice among the five kinds (boot loader,
 * application, DSP, FIPS table and board) from a package directory and the device's versions, the
 * text listing and ticking of planned versions, the rule for serial or Ethernet access, version
 * conversions, and the search for a package file. Package directories are built in memory with no
 * file behind them. As `entry_version` shows, an entry's 0x0809 becomes the device form 0x80009,
 * with the major number in the high half.
 */
#include "firmware/upgrade_connection.h"
#include "firmware/upgrade_package_search.h"
#include "firmware/upgrade_plan.h"
#include "support/package_writer.h"
#include "support/temp_data_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using qdeck::EntryKind;
using qdeck::UpgradePlan;
using miSeFileSupport::UpgradePackage;

// A directory of the given records (tag, version), no file behind it.
UpgradePackage directory(std::initializer_list<std::pair<const char*, uint16_t>> records)
{
    // Records fill slots from the first in the given order, and later slots stay default.
    UpgradePackage p;
    size_t slot = 0;
    for (const auto& [tag, version] : records) {
        auto& e = p.entries[slot++];
        // Exactly four characters are copied, with no terminator.
        std::copy_n(tag, 4, e.tag.begin());
        e.version = version;
        e.format = miSeFileSupport::kEntryFormat;
    }
    return p;
}

// The board's version goes into `nic_version`.
tBoardInfo device(uint32_t boot, uint32_t app, uint32_t dsp, uint32_t fips, uint32_t board)
{
    tBoardInfo d{};
    d.boot_version = boot;
    d.main_version = app;
    d.dsp_version = dsp;
    d.fips_version = fips;
    d.nic_version = board;
    return d;
}

const UpgradePackage kShipped =
    directory({{"FLdr", 0x0300}, {"Qdk+", 0x0809}, {"DSPe", 0x0107}, {"fIpS", 0x0809}, {"Qcal", 0x0309}});
// After conversion every version equals the shipped one, so nothing is planned unless forced.
const tBoardInfo kCurrent = device(0x30000, 0x80009, 0x10007, 0x80009, 0x30009);

TEST(UpgradePlan, Planning)
{
    struct Row {
        const char* name;
        UpgradePackage package;
        tBoardInfo device;
        bool forced, ethernet;
        std::array<uint32_t, 5> planned; // boot, application, DSP, FIPS, board
        int count;
    };
    // Each planned entry holds the device-form version of a chosen kind, or 0 for a kind not
    // chosen. Without Ethernet, board 1.09 is planned and 1.08 is not, while with Ethernet 1.08 is
    // planned too.
    const Row rows[] = {
        {"all current", kShipped, kCurrent, false, true, {}, 0},
        {"all older", kShipped, device(0x2000A, 0x60061, 0x10005, 0x60061, 0x30008), false, true,
         {0x30000, 0x80009, 0x10007, 0x80009, 0x30009}, 5},
        {"boot loader reading 0", kShipped, device(0, 0x80009, 0x10007, 0x80009, 0x30009), false, true,
         {0x30000, 0, 0, 0, 0}, 1},
        {"forced: application and board at equal versions", kShipped, kCurrent, true, true,
         {0, 0x80009, 0, 0, 0x30009}, 2},
        {"forced without Ethernet: the board within reach", kShipped, kCurrent, true, false,
         {0, 0x80009, 0, 0, 0x30009}, 2},
        {"without Ethernet: a board two majors behind", kShipped, device(0x30000, 0x80009, 0x10007, 0x80009, 0x10009),
         false, false, {0, 0, 0, 0, 0x30009}, 1},
        {"without Ethernet: a board more than two majors behind", kShipped,
         device(0x30000, 0x80009, 0x10007, 0x80009, 0x10008), false, false, {}, 0},
        {"with Ethernet: any older board", kShipped, device(0x30000, 0x80009, 0x10007, 0x80009, 0x10008), false, true,
         {0, 0, 0, 0, 0x30009}, 1},
        {"without Ethernet: board major 0", directory({{"Qcal", 0x0009}}), device(0, 0, 0, 0, 0x00001), false, false,
         {}, 0},
        {"the sixth record is never planned",
         directory({{"FLdr", 0x0300}, {"ABCD", 0x0101}, {"EFGH", 0x0101}, {"IJKL", 0x0101}, {"MNOP", 0x0101},
                    {"Qdk+", 0x0909}}),
         kCurrent, false, true, {}, 0},
        {"two records of one kind count once", directory({{"DSPe", 0x0108}, {"DSPe", 0x0109}}), kCurrent, false,
         true, {0, 0, 0x10009, 0, 0}, 1},
        {"minor numbers compare as numbers", directory({{"Qdk+", 0x080A}}), kCurrent, false, true,
         {0, 0x8000A, 0, 0, 0}, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        UpgradePlan plan;
        plan.programmed = 3; // a search clears what an earlier run left
        EXPECT_EQ(qdeck::count_upgrade_entries(plan, r.package, r.device, r.forced, r.ethernet), r.count);
        EXPECT_EQ(plan.remaining, r.count);
        // `programmed` was set to 3 above and must come back as 0.
        EXPECT_EQ(plan.programmed, 0);
        EXPECT_EQ(plan.version, r.planned);
    }
}

TEST(UpgradePlan, IndexesOfTheFirstFiveRecords)
{
    // FLdr sits in slot 3, Qdk+ in slot 4, fIpS in slot 1 and Qcal in slot 0. DSPe is sixth, so
    // its index is -1. Four of the first five records are of a known kind, and XXXX is not.
    const UpgradePackage p = directory({{"Qcal", 0x0309}, {"fIpS", 0x0809}, {"XXXX", 0x0100}, {"FLdr", 0x0300},
                                        {"Qdk+", 0x0809}, {"DSPe", 0x0107}});
    UpgradePlan plan;
    qdeck::count_upgrade_entries(plan, p, kCurrent, false, true);
    EXPECT_EQ(plan.index, (std::array<int, 5>{3, 4, -1, 1, 0}));
    EXPECT_EQ(plan.records_read, 4);
}

TEST(UpgradePlan, VersionListAndChoice)
{
    UpgradePlan plan;
    // With every device version older, all five kinds are listed, each line indented four spaces
    // and followed by a blank line.
    qdeck::count_upgrade_entries(plan, kShipped, device(0x2000A, 0x60061, 0x10005, 0x60061, 0x30008), false, true);
    EXPECT_EQ(qdeck::list_upgrade_versions(plan),
              "    Boot Loader Version 3.00\r\n\r\n    Application Firmware Version 8.09\r\n\r\n    DSP Firmware "
              "Version 1.07\r\n\r\n    FIPS Codes Table Version 8.09\r\n\r\n    QuorLAN Firmware Version 3.09\r\n\r\n");

    // Unticking removes a kind; ticking one the package lacks plans nothing.
    UpgradePackage without_dsp = directory({{"FLdr", 0x0300}, {"Qdk+", 0x0809}});
    // Against kCurrent only the application is older, so boot is not planned even though the
    // package has it.
    qdeck::count_upgrade_entries(plan, without_dsp, kCurrent, false, true);
    qdeck::choose_upgrade_entries(plan, without_dsp, {false, true, true, false, false});
    EXPECT_EQ(plan.version, (std::array<uint32_t, 5>{0, 0x80009, 0, 0, 0}));
    EXPECT_EQ(plan.remaining, 1);
    EXPECT_EQ(qdeck::list_upgrade_versions(plan), "    Application Firmware Version 8.09\r\n\r\n");

    // With no kind ticked, the list returns the up-to-date message, which has no trailing line
    // end.
    qdeck::choose_upgrade_entries(plan, without_dsp, {});
    EXPECT_EQ(plan.remaining, 0);
    EXPECT_EQ(qdeck::list_upgrade_versions(plan),
              "\r\nAll Selected QuorDECK firmware files are up to date\r\n\r\nThere are no selected files that need "
              "to be upgraded");
}

TEST(UpgradePlan, AccessRule)
{
    struct Row {
        uint32_t boot, board;
        bool tcp;
        uint8_t expansion;
        bool serial, ethernet;
    };
    // Boot 0x30000 with board 0x20000 gives Ethernet only, and boot 0x2FFFF gives serial only. An
    // old board gets Ethernet as well once tcp is set, or with expansion 2 or 3.
    const Row rows[] = {
        {0x30000, 0x20000, false, 0, false, true}, // never asks for a COM port
        {0x30009, 0x30010, true, 2, false, true},
        {0x2FFFF, 0x20000, false, 0, true, false},
        {0x30000, 0x1FFFF, false, 1, true, false},
        {0x30000, 0x1FFFF, true, 0, true, true},
        {0x20000, 0x10043, false, 2, true, true},
        {0, 0, false, 3, true, true},
    };
    for (const Row& r : rows) {
        const auto a = qdeck::upgrade_access(r.boot, r.board, r.tcp, r.expansion);
        EXPECT_EQ(a.by_serial, r.serial) << std::hex << r.boot << " " << r.board;
        EXPECT_EQ(a.by_ethernet, r.ethernet) << std::hex << r.boot << " " << r.board;
    }
}

TEST(UpgradePlan, BoardVersionReplyAndVersionText)
{
    // A three-byte reply gives no version, while {9, 3, 9, 9} gives 0x30009.
    EXPECT_EQ(qdeck::board_version_from_reply(std::vector<uint8_t>{0, 3, 0}), std::nullopt);
    EXPECT_EQ(qdeck::board_version_from_reply(std::vector<uint8_t>{9, 3, 9, 9}), 0x30009u);
    EXPECT_EQ(qdeck::version_text(0x30009), "3.09");
    // The minor number prints in decimal with two digits, so 0x0A shows as "10".
    EXPECT_EQ(qdeck::version_text(0x8000A), "8.10");
    EXPECT_EQ(qdeck::entry_version(0x0809), 0x80009u);
}

class PackageSearch : public ::testing::Test {
protected:
    testsupport::TempDataFolder home;
    std::string program = home.file("quordeck");
    qdeck::UpgradeState state;

    // With a prefix, the package is appended to it the way it would be to a program file.
    void write_package(const char* name, const testsupport::Bytes& prefix = {})
    {
        testsupport::write_bytes(home.file(name),
                                 testsupport::build_package(testsupport::shipped_texts(),
                                                            testsupport::shipped_entries(), prefix)
                                     .bytes);
    }
    int find() { return qdeck::find_upgrade_package(state, home.path(), program); }
};

TEST_F(PackageSearch, FilesInTheirOrderThenTheProgram)
{
    // Both misses return -1, whereas a package file that is present but corrupt returns 0.
    EXPECT_EQ(find(), -1) << "no program file";
    testsupport::write_bytes(program, testsupport::pattern_bytes(5000));
    EXPECT_EQ(find(), -1) << "a program without a package carries none";

    write_package("quordeck", testsupport::pattern_bytes(5000));
    EXPECT_EQ(find(), 5);
    EXPECT_EQ(state.package.file, program);

    // The _app file is chosen over the program and marks the upgrade as forced.
    write_package("quordeck_upgrade_app.dat");
    EXPECT_EQ(find(), 5);
    EXPECT_TRUE(state.upgrade_forced);

    // The corrupt file is chosen over the valid _app file, so the search stops at the first file
    // it finds. Its failure also clears `upgrade_forced` and the planned count.
    testsupport::write_bytes(home.file("quordeck_upgrade.dat"), testsupport::pattern_bytes(500));
    state.plan.remaining = 4;
    EXPECT_EQ(find(), 0) << "a corrupt package";
    EXPECT_FALSE(state.upgrade_forced);
    EXPECT_EQ(state.plan.remaining, 0);

    // The once file is read even though the corrupt file is still there, so it comes first in the
    // search order.
    write_package("quordeck_upgrade_once.dat");
    EXPECT_EQ(find(), 5);
    EXPECT_TRUE(qdeck::package_is_once_file(state, home.path()));
}

} // namespace
