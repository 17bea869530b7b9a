// The system, event, network-board, SNMP and IP switch records together in
// the whole-file operations.
#include "config/qcall_config_file.h"
#include "config/record_text.h"
#include "config/working_config.h"
#include "support/temp_data_folder.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Compares the raw bytes of two records, so every field and any padding must match.
template <class T>
bool same(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Changes at least one field in each record the tests cover, including the event work buffer, so a
// test can tell whether an operation reached that record.
void edit_everything(config::WorkingConfig& w)
{
    w.system.rec.time_zone = 6;
    record_text::set(w.system.rec.station_id, "KABC    ");
    w.events.rec.entries[10].priority = 3;
    w.event_work.entries[0].mode = 3;
    w.nic.rec.comm.control_port = 4444;
    w.snmp.rec.enabled = 1;
    w.snmp.rec.destinations[0].address = 0x0100000A;
    w.ipdevs.rec.entries[0].address = 0x0200000A;
    w.ipdevs.rec.entries[0].port = 80;
}

} // namespace

TEST(SystemNetworkRecords, DefaultsRestoreTheInitialContent)
{
    config::reset_working_config();
    // `initial` is a copy taken right after the reset, while `w` refers to the live working
    // configuration that `set_all_defaults` rewrites in place.
    const config::WorkingConfig initial = config::working_config();
    config::WorkingConfig& w = config::working_config();
    edit_everything(w);
    qcall_config_file::set_all_defaults();
    EXPECT_TRUE(same(w.system.rec, initial.system.rec));
    EXPECT_TRUE(same(w.events.rec, initial.events.rec));
    EXPECT_TRUE(same(w.event_work, initial.event_work));
    EXPECT_TRUE(same(w.nic.rec, initial.nic.rec));
    EXPECT_TRUE(same(w.snmp.rec, initial.snmp.rec));
    EXPECT_TRUE(same(w.ipdevs.rec, initial.ipdevs.rec));
}

TEST(SystemNetworkRecords, FullSaveAndLoad)
{
    testsupport::TempDataFolder dir;
    const std::string path = dir.file("site.cfg");
    config::reset_working_config();
    config::WorkingConfig& w = config::working_config();
    edit_everything(w);
    ASSERT_TRUE(qcall_config_file::save_site_file(path));
    // The loaded records are compared with this copy, not with the values `edit_everything` wrote.
    const config::WorkingConfig saved = w; // validated by the save

    config::reset_working_config();
    ASSERT_TRUE(qcall_config_file::load_site_file(path));
    EXPECT_TRUE(same(w.system.rec, saved.system.rec));
    EXPECT_TRUE(same(w.events.rec, saved.events.rec));
    EXPECT_TRUE(same(w.nic.rec, saved.nic.rec));
    EXPECT_TRUE(same(w.snmp.rec, saved.snmp.rec));
    EXPECT_TRUE(same(w.ipdevs.rec, saved.ipdevs.rec));
    // The SNTP time zone was never set directly; it matches the 6 written to the system record, so
    // the save or the load carries that value into the network-board record.
    EXPECT_EQ(int(w.nic.rec.sntp.time_zone), 6);
    EXPECT_EQ(w.event_work.entries[0].mode, 0); // the work buffer starts empty after a load
}
