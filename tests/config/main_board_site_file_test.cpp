// A full save and load of the site file carries every record of the main board.
#include "config/record_text.h"
#include "config/working_config.h"
#include "platform/clock.h"
#include "record_bytes.h"
#include "support/temp_data_folder.h"

#include <gtest/gtest.h>

using namespace recordtest;

namespace {

// Raw bytes of the six records a full save must carry, compared whole after the reload.
struct Snapshot {
    Bytes main, board, audio, device, counties, users;
};

Snapshot take(const config::WorkingConfig& w)
{
    return {bytes_of(w.main.rec),   bytes_of(w.board_info.rec), bytes_of(w.audio.rec),
            bytes_of(w.device.rec), bytes_of(w.counties.rec),   bytes_of(w.users.rec)};
}

} // namespace

// A fake clock fixed at 777 is installed for the save. Every record is given a non-default value,
// and the device and users records are made valid first.
TEST(MainBoardSiteFile, FullSaveAndLoadCarryEveryRecord)
{
    testsupport::TempDataFolder dir;
    platform::FakeClock clock{777};
    platform::ScopedClock scoped{clock};
    config::reset_working_config();
    auto& w = config::working_config();

    record_text::set(w.main.rec.password, "pw-1234");
    record_text::set(w.main.rec.site_name, "Relay Site 4");
    w.main.rec.com_port = 4;
    w.board_info.rec.main_version = 0x60060;
    w.board_info.rec.expansion = 2;
    w.audio.rec.level = 30;
    device_config::set_defaults(w.device.rec);
    w.device.rec.scg.colour = 1;
    w.counties.rec.entries[0].fips = 51059;
    w.counties.rec.entries[0].state = 51;
    w.users.rec.entries[1].id = 640;
    record_text::set(w.users.rec.entries[1].pin, "2468");
    record_text::set(w.users.rec.entries[1].password, "word");
    record_text::set(w.users.rec.entries[1].name, "Second");
    user_config::validate(w.users.rec);
    w.message_settings.rec.mode = 1;
    // The snapshot is taken after validation, so the comparison checks only what the file carried.
    const Snapshot saved = take(w);

    const std::string path = dir.file("full.cfg");
    ASSERT_TRUE(qcall_config_file::save_site_file(path));
    // Header, then a header and the record for each of the 14 sections of a full save.
    EXPECT_EQ(read_file(path).size(), 140548u);

    // The reset clears every record, so anything the load does not restore stays at its reset
    // value.
    config::reset_working_config();
    ASSERT_TRUE(qcall_config_file::load_site_file(path));
    const Snapshot loaded = take(w);
    EXPECT_EQ(loaded.main, saved.main);
    EXPECT_EQ(loaded.board, saved.board);
    EXPECT_EQ(loaded.audio, saved.audio);
    EXPECT_EQ(loaded.device, saved.device);
    EXPECT_EQ(loaded.counties, saved.counties);
    EXPECT_EQ(loaded.users, saved.users);
    EXPECT_EQ(w.message_settings.rec.mode, 0); // never part of a full save
}
