/*
 * Checks the layout of a whole-file save of the site configuration, and what failed saves leave
 * behind. The first test walks the sections of the saved file. The others make a chosen file
 * operation fail with EIO through ScopedFileFaults, either while each registered record unit saves
 * alone or during the whole save, and check that every changed flag stays set and the earlier file
 * stays as it was. kFlags ties each unit's name to its flag in the shared working config, so
 * flag_of throws for a unit that is not listed there.
 */
#include "util/byte_order.h"
#include "util/quor_utils_file.h"
#include "config/qcall_config_file.h"
#include "config/record_unit.h"
#include "config/working_config.h"
#include "section_fixture.h"
#include "support/temp_data_folder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

// A full save writes one section per record except the message settings, in
// file order, behind a header that always says 17.
TEST(FullSave, WritesFourteenSectionsInFileOrder)
{
    testsupport::TempDataFolder dir;
    config::reset_working_config();
    const std::string path = dir.file("Configs/full.cfg");
    std::filesystem::create_directories(dir.file("Configs"));
    ASSERT_TRUE(qcall_config_file::save_site_file(path));

    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(f), {}};
    struct Section {
        uint32_t magic_a, magic_b, version, size;
    };
    const Section expected[] = {
        {0x436F6E46, 0x4D61694E, 1, 256},    {0x64496E46, 0x624F6152, 1, 60},     {0x456D2B49, 0x53597374, 3, 176},
        {0x6F634647, 0x41754449, 1, 64},     {0x56496365, 0x512B6465, 2, 176},    {0x56656E54, 0x65417345, 1, 1536},
        {0x54694573, 0x436F556E, 1, 1536},   {0x61635453, 0x70704C45, 1, 4100},   {0x434F6E66, 0x514C616E, 2, 436},
        {0x73313638, 0x53614476, 1, 8584},   {0x4F6E4367, 0x4C754D6E, 1, 13832},  {0x652D3138, 0x69534374, 2, 100616},
        {0x436F6E46, 0x734E4D70, 1, 112},    {0x4F644576, 0x49704770, 1, 8808},
    };
    // The file header is 32 bytes, with the section count as a little-endian word at offset 28.
    // Each section is a 16-byte head (two magic words, version, size) followed by size bytes. So
    // 32 + 14 × 16 + 140292 payload bytes = 140548.
    ASSERT_EQ(file.size(), 140548u);
    EXPECT_EQ(bytes::get_le32(file, 28), 17u);
    size_t pos = 32;
    for (const Section& s : expected) {
        EXPECT_EQ(bytes::get_le32(file, pos), s.magic_a) << pos;
        EXPECT_EQ(bytes::get_le32(file, pos + 4), s.magic_b) << pos;
        EXPECT_EQ(bytes::get_le32(file, pos + 8), s.version) << pos;
        EXPECT_EQ(bytes::get_le32(file, pos + 12), s.size) << pos;
        pos += 16 + s.size;
    }
    // The walk must end exactly at the file's end, so nothing follows the last section.
    EXPECT_EQ(pos, file.size());
}

namespace {

using QuorUtils::FileOp;
using qcall_config_file::WriteResult;

// The changed flag of each registered unit, by the unit's name.
struct UnitFlag {
    const char* unit;
    bool& (*flag)(config::WorkingConfig&);
};
const UnitFlag kFlags[] = {
    {"main", [](config::WorkingConfig& w) -> bool& { return w.main.modified; }},
    {"device information", [](config::WorkingConfig& w) -> bool& { return w.board_info.modified; }},
    {"system", [](config::WorkingConfig& w) -> bool& { return w.system.modified; }},
    {"audio", [](config::WorkingConfig& w) -> bool& { return w.audio.modified; }},
    {"device", [](config::WorkingConfig& w) -> bool& { return w.device.modified; }},
    {"message settings", [](config::WorkingConfig& w) -> bool& { return w.message_settings.modified; }},
    {"events", [](config::WorkingConfig& w) -> bool& { return w.events.modified; }},
    {"counties", [](config::WorkingConfig& w) -> bool& { return w.counties.modified; }},
    {"users", [](config::WorkingConfig& w) -> bool& { return w.users.modified; }},
    {"network board", [](config::WorkingConfig& w) -> bool& { return w.nic.modified; }},
    {"DVS-168 servers", [](config::WorkingConfig& w) -> bool& { return w.dvs168.modified; }},
    {"video overlay", [](config::WorkingConfig& w) -> bool& { return w.lumen.modified; }},
    {"SCTE-18 recipients", [](config::WorkingConfig& w) -> bool& { return w.scte18.modified; }},
    {"SNMP", [](config::WorkingConfig& w) -> bool& { return w.snmp.modified; }},
    {"IP switch devices", [](config::WorkingConfig& w) -> bool& { return w.ipdevs.modified; }},
};

// Finds the unit by name and returns a reference into the current working config, so assigning
// through it sets the flag that the unit's save checks and clears.
bool& flag_of(const RecordUnit& u)
{
    for (const UnitFlag& f : kFlags)
        if (std::strcmp(f.unit, u.name) == 0)
            return f.flag(config::working_config());
    throw std::runtime_error(std::string("no flag for the unit ") + u.name);
}

// The operations failed in single-unit saves; rename is added only for the whole-file save.
const FileOp kFailures[] = {FileOp::write, FileOp::fsync, FileOp::close};

} // namespace

TEST(FullSave, FailedSaveOfEveryUnitKeepsItsFlag)
{
    testsupport::TempDataFolder dir;
    config::reset_working_config();
    const std::string path = dir.file("units.cfg");
    // Saves the whole file first, so each unit save updates an existing file and its bytes can be
    // compared.
    ASSERT_TRUE(qcall_config_file::save_site_file(path));
    for (const RecordUnit& u : record_units()) {
        SCOPED_TRACE(u.name);
        bool& flag = flag_of(u);
        for (const FileOp op : kFailures) {
            SCOPED_TRACE(int(op));
            const auto before = fixture::read_file(path);
            flag = true;
            {
                // While faults is alive, every call of the chosen operation fails with EIO and all
                // other operations succeed.
                QuorUtils::ScopedFileFaults faults([op](FileOp o) { return o == op ? EIO : 0; });
                // An empty context makes the unit open and close the file itself.
                EXPECT_NE(u.save(qcall_config_file::tConfigFileContext{}, path, true), WriteResult::written);
            }
            EXPECT_TRUE(flag);
            if (op == FileOp::write) {
                EXPECT_EQ(fixture::read_file(path), before) << "the failed write was undone";
            }
            // Through a context the caller opened.
            qcall_config_file::tConfigFileContext ctx;
            qcall_config_file::open_for_update(path, ctx);
            ASSERT_TRUE(ctx.is_open());
            if (op == FileOp::write) {
                // Only write fails here, so the context opened above can still be closed
                // afterwards.
                QuorUtils::ScopedFileFaults faults([](FileOp o) { return o == FileOp::write ? EIO : 0; });
                EXPECT_EQ(u.save(ctx, path, true), WriteResult::failed);
                EXPECT_TRUE(flag);
            }
            qcall_config_file::close(ctx);
        }
        // With no errors injected, the same save now succeeds.
        EXPECT_EQ(u.save(qcall_config_file::tConfigFileContext{}, path, true), WriteResult::written);
        // The users' flag belongs to the users page alone; every other save clears its own.
        EXPECT_EQ(flag, std::strcmp(u.name, "users") == 0);
    }
    config::reset_working_config();
}

TEST(FullSave, FailedFullSaveKeepsEveryFlagAndTheOldFile)
{
    testsupport::TempDataFolder dir;
    config::reset_working_config();
    const std::string path = dir.file("units.cfg");
    ASSERT_TRUE(qcall_config_file::save_site_file(path));
    const auto before = fixture::read_file(path);
    // For every failing step, the old file must remain byte for byte, and no '.new' file may be
    // left behind.
    for (const FileOp op : {FileOp::write, FileOp::fsync, FileOp::close, FileOp::rename}) {
        SCOPED_TRACE(int(op));
        for (const RecordUnit& u : record_units())
            flag_of(u) = true;
        {
            QuorUtils::ScopedFileFaults faults([op](FileOp o) { return o == op ? EIO : 0; });
            EXPECT_FALSE(qcall_config_file::save_site_file(path));
        }
        for (const RecordUnit& u : record_units())
            EXPECT_TRUE(flag_of(u)) << u.name;
        EXPECT_EQ(fixture::read_file(path), before);
        EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    }
    // Resets the config, so later tests do not inherit the flags set here.
    config::reset_working_config();
}
