/*
 * Checks importing a whole older configuration database into the process-wide working
 * configuration, and the site-file path that spots such a database where a site file was expected.
 * The fixture resets the working configuration around every test and clears the importer hook
 * afterwards, so a hook set by one test never reaches another. write() places bytes in a temporary
 * folder, and snapshot() captures fifteen records as bytes, so an import can be compared with a
 * saved and reloaded site file. The site-file tests check which files end up beside the name: the
 * site file, .older copies, or .bad.
 */
#include "config/legacy_config_db.h"
#include "config/qcall_config_file.h"
#include "config/record_text.h"
#include "config/scte18_descriptor_slot.h"
#include "config/working_config.h"

#include "legacy_db_fixtures.h"
#include "record_bytes.h"
#include "section_fixture.h"
#include "support/temp_data_folder.h"
#include "util/quor_utils_file.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

using namespace qcall_config_file;
using legacydb::Bytes;
using recordtest::bytes_of;
using recordtest::val;

namespace {

// Uses lstat, so a symbolic link counts as present on its own, not through its target.
bool exists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

class LegacyImportTest : public ::testing::Test {
protected:
    void SetUp() override { config::reset_working_config(); }
    void TearDown() override
    {
        // Later tests' site-file loads must not import older databases.
        set_legacy_importer(nullptr);
        config::reset_working_config();
    }
    std::string write(const Bytes& b, const std::string& name = "older.cfg")
    {
        const std::string path = home.file(name);
        legacydb::write_file(path, b);
        return path;
    }
    // Every record of the working configuration, as bytes.
    static std::vector<Bytes> snapshot()
    {
        const auto& w = config::working_config();
        return {bytes_of(w.main.rec),    bytes_of(w.board_info.rec), bytes_of(w.system.rec), bytes_of(w.audio.rec),
                bytes_of(w.device.rec),  bytes_of(w.message_settings.rec), bytes_of(w.events.rec),
                bytes_of(w.counties.rec), bytes_of(w.users.rec), bytes_of(w.nic.rec), bytes_of(w.dvs168.rec),
                bytes_of(w.lumen.rec),   bytes_of(w.scte18.rec), bytes_of(w.snmp.rec), bytes_of(w.ipdevs.rec)};
    }
    // Saved as a site file and loaded again, the imported configuration is unchanged.
    void expect_site_file_round_trip()
    {
        const auto imported = snapshot();
        const std::string site = home.file("site.cfg");
        ASSERT_TRUE(save_site_file(site));
        // Resetting between save and load makes every loaded value come from the file.
        config::reset_working_config();
        ASSERT_TRUE(load_site_file(site));
        const auto loaded = snapshot();
        for (size_t i = 0; i < imported.size(); ++i)
            EXPECT_EQ(loaded[i], imported[i]) << "record " << i;
    }

    testsupport::TempDataFolder home;
};

// Checks shared by the 6.90 and 6.35 imports.
void expect_main_board_imported()
{
    const auto& w = config::working_config();
    // The main record keeps its defaults apart from the board's port and address.
    tMainConfig defaults{};
    main_config::set_defaults(defaults);
    EXPECT_EQ(record_text::peek(w.main.rec.comm_device), record_text::peek(defaults.comm_device));
    EXPECT_EQ(val(w.main.rec.com_port), val(defaults.com_port));
    // The board information and the event work table are not imported and stay all zero.
    EXPECT_EQ(bytes_of(w.board_info.rec), Bytes(sizeof(tBoardInfo), 0));

    EXPECT_EQ(val(w.system.rec.time_zone), 2);
    EXPECT_EQ(val(w.system.rec.clock_correction), 7);
    EXPECT_EQ(record_text::peek(w.system.rec.tune_to), "1234");
    EXPECT_EQ(record_text::peek(w.system.rec.station_id), "KXYZ/FM "); // padded to 8 by validation
    EXPECT_EQ(w.system.rec.custom_messages, 1);     // from the telephone section
    EXPECT_EQ(w.device.rec.gpio.zone_routing_a, 1); // the older output switch
    EXPECT_EQ(w.device.rec.gpio.zone_routing_b, 1);
    EXPECT_EQ(w.device.rec.scg.colour, 2);
    EXPECT_EQ(w.device.rec.telco.rings, 3);
    EXPECT_EQ(w.audio.rec.speaker_source, 1);
    EXPECT_EQ(w.audio.rec.receivers[0].installed, 2);
    EXPECT_EQ(w.events.rec.entries[3].mode & 1, 1); // RWT enabled
    EXPECT_EQ(bytes_of(w.event_work), Bytes(sizeof(tEventTable), 0));

    // The county of licence moves to entry 0; the out-of-range code is dropped.
    EXPECT_EQ(val(w.counties.rec.entries[0].fips), legacydb::kLicenceCounty);
    EXPECT_EQ(val(w.counties.rec.entries[1].fips), legacydb::kFirstCounty);
    // The third slot is empty rather than holding the dropped code.
    EXPECT_EQ(val(w.counties.rec.entries[2].fips), 0u);
    EXPECT_EQ(w.users.rec.count, 3);
    EXPECT_EQ(record_text::peek(w.users.rec.entries[1].name), "Alice Smith");
    EXPECT_EQ(record_text::peek(w.users.rec.entries[1].pin), "1234");
    EXPECT_EQ(record_text::peek(w.users.rec.entries[2].name), "Bob Jones");
    // User entry 0's first location is the county of licence, which also depends on the county
    // section being present.
    EXPECT_EQ(val(w.users.rec.entries[0].locations[0]), legacydb::kLicenceCounty);
}

TEST_F(LegacyImportTest, Generation690ImportsEveryRecord)
{
    ASSERT_TRUE(import_legacy_database(write(legacydb::database_690())));
    expect_main_board_imported();
    const auto& w = config::working_config();
    // Port and address come from the network board's sections and differ per generation, unlike
    // the rest of the main record.
    EXPECT_EQ(val(w.main.rec.tcp_port), legacydb::kControlPort690);
    EXPECT_EQ(val(w.main.rec.ip_address), legacydb::kBoardAddress690);
    EXPECT_EQ(val(w.nic.rec.sntp.primary), legacydb::kSntpPrimary690);
    EXPECT_EQ(val(w.nic.rec.sntp.interval), 7200u);
    EXPECT_EQ(val(w.nic.rec.sntp.time_zone), 2u);

    EXPECT_EQ(w.dvs168.rec.count, 1u);
    EXPECT_EQ(w.dvs168.rec.entries[0].address, 0x0A02010Au);
    EXPECT_EQ(record_text::peek(w.dvs168.rec.entries[0].name), "EAC One");
    EXPECT_EQ(w.scte18.rec.count, 1u);
    EXPECT_EQ(record_text::peek(w.scte18.rec.entries[0].name), "Scte One");
    EXPECT_EQ(w.lumen.rec.devices[0].port, 6000u);
    EXPECT_EQ(record_text::peek(w.lumen.rec.devices[0].name), "Overlay One");

    tSnmpConfig snmp{};
    snmp_config::set_defaults(snmp);
    // The 6.90 fixture yields nothing for SNMP or IP switches: SNMP stays at its defaults and the
    // IP-switch list stays all zero.
    EXPECT_EQ(bytes_of(w.snmp.rec), bytes_of(snmp));
    EXPECT_EQ(bytes_of(w.ipdevs.rec), Bytes(sizeof(tIpDevList), 0));
    expect_site_file_round_trip();
}

TEST_F(LegacyImportTest, Generation635ConvertsTheOlderNetworkDevices)
{
    ASSERT_TRUE(import_legacy_database(write(legacydb::database_635())));
    expect_main_board_imported();
    const auto& w = config::working_config();
    EXPECT_EQ(val(w.main.rec.tcp_port), legacydb::kControlPort635);
    EXPECT_EQ(val(w.main.rec.ip_address), legacydb::kBoardAddress635);
    EXPECT_EQ(val(w.nic.rec.comm.ttl), 64u);
    EXPECT_EQ(val(w.nic.rec.sntp.primary), legacydb::kSntpPrimary635);
    EXPECT_EQ(val(w.nic.rec.sntp.enabled), 1u);

    // Servers: the EAC row's one device with an address, then the middleware row.
    const tDvs168List& servers = w.dvs168.rec;
    ASSERT_EQ(servers.count, 2u);
    EXPECT_TRUE(dvs168_config::is_eac_server(servers.entries[0]));
    EXPECT_EQ(servers.entries[0].address, legacydb::device_address(0));
    EXPECT_EQ(servers.entries[0].flags, dvs168_config::kFlagUseEasDuration);
    EXPECT_EQ(servers.entries[0].port, 4098u);
    EXPECT_EQ(record_text::peek(servers.entries[0].ftp_user), "ftpuser");
    EXPECT_EQ(record_text::peek(servers.entries[0].ftp_password), "secret");
    EXPECT_EQ(record_text::peek(servers.entries[0].name), "Head End");
    const uint32_t user0 = val(w.users.rec.entries[1].id);
    // Counties come first, then the id given to user entry 1.
    EXPECT_EQ(servers.entries[0].location_count, 3u);
    EXPECT_EQ((std::vector<uint32_t>(servers.entries[0].locations, servers.entries[0].locations + 3)),
              (std::vector<uint32_t>{legacydb::kFirstCounty, legacydb::kLicenceCounty, user0}));
    EXPECT_TRUE(dvs168_config::is_middleware_server(servers.entries[1]));
    EXPECT_EQ(servers.entries[1].field12, 1u);
    EXPECT_EQ(servers.entries[1].address, legacydb::device_address(1));

    // SCTE-18: devices 2 and 32 (the second mask word) of the DSG row.
    const tScte18List& scte = w.scte18.rec;
    ASSERT_EQ(scte.count, 2u);
    EXPECT_EQ(scte.entries[0].address, legacydb::device_address(2));
    // Device 32 is bit 0 of the mask's high word.
    EXPECT_EQ(scte.entries[1].address, legacydb::device_address(32));
    const tScte18Entry& e = scte.entries[0];
    EXPECT_EQ(e.transport, 2);
    EXPECT_EQ(e.port, 5000);
    EXPECT_EQ(e.pid, 0x100);
    EXPECT_EQ(e.packet_size, 1316);
    EXPECT_EQ(e.details_source_id, 11);
    EXPECT_EQ(e.audio_source_id, 12);
    EXPECT_EQ(e.details_major, 13);
    EXPECT_EQ(e.details_minor, 14);
    EXPECT_EQ(e.repeat_rate, 10);
    EXPECT_EQ(e.send_twice, 1);
    EXPECT_EQ(e.exclude_start_time, 1);
    EXPECT_EQ(e.exclude_crawl_text, 0);
    EXPECT_EQ(e.audio_duration, 1);
    EXPECT_EQ(e.group, 2);
    ASSERT_EQ(e.exception_count, 2);
    EXPECT_EQ(e.exceptions[0].kind, scte18_config::kExceptionOutOfBand);
    EXPECT_EQ(e.exceptions[0].first, 100);
    EXPECT_EQ(e.exceptions[1].kind, scte18_config::kExceptionInBand);
    EXPECT_EQ(e.exceptions[1].second, 2);
    ASSERT_EQ(e.descriptor_count, 1);
    EXPECT_EQ(scte18_config::descriptor_kind(e.descriptors[0]), scte18_config::kVendor);
    EXPECT_EQ(scte18_config::slot_fields::get16(e.descriptors[0], scte18_config::slot_fields::kVendorPid), 0x200);
    EXPECT_EQ(scte18_config::slot_fields::get32(e.descriptors[0], 4), 0x010101EFu);
    // The name runs to the end of its row: 27 characters of the 31 its length claims.
    EXPECT_EQ(record_text::peek(e.name), "ABCDEFGHIJKLMNOPQRSTUVWXYZA");
    EXPECT_EQ(e.location_count, 1);
    // Location 0, as when a device selects no county or user.
    EXPECT_EQ(e.locations[0], 0u);
    // The second SCTE-18 entry, for device 32, carries user entry 2's id instead.
    EXPECT_EQ(scte.entries[1].locations[0], val(w.users.rec.entries[2].id));

    // SNMP: the trap kinds from the raw word, the devices of both mask words.
    const tSnmpConfig& snmp = w.snmp.rec;
    EXPECT_EQ(val(snmp.enabled), 1u);
    EXPECT_EQ(val(snmp.permissions), 0xF3);
    ASSERT_EQ(val(snmp.count), 2u);
    // Destinations come out in device order, low mask word first.
    EXPECT_EQ(val(snmp.destinations[0].address), legacydb::device_address(1));
    EXPECT_EQ(val(snmp.destinations[1].address), legacydb::device_address(32));
    EXPECT_EQ(val(snmp.destinations[1].kinds), 0x7F00);
    EXPECT_EQ(val(snmp.destinations[1].port), 162);

    // IP switches: devices 2 and 33, numbered, on the default port.
    const tIpDevList& ip = w.ipdevs.rec;
    ASSERT_EQ(val(ip.count), 2u);
    EXPECT_EQ(val(ip.enabled), 1u);
    EXPECT_EQ(val(ip.entries[0].address), legacydb::device_address(2));
    EXPECT_EQ(val(ip.entries[1].address), legacydb::device_address(33));
    EXPECT_EQ(val(ip.entries[1].port), 9100u);
    EXPECT_EQ(record_text::peek(ip.entries[0].name), "IP Switch 1");
    EXPECT_EQ(record_text::peek(ip.entries[1].name), "IP Switch 2");
    EXPECT_EQ(val(ip.entries[0].code_count), 1u);
    EXPECT_EQ(val(ip.entries[0].codes[0]), 0u);

    tLumenConfig lumen{};
    lumen_config::set_defaults(lumen);
    // Nothing in the 6.35 fixture reaches the lumen record, which stays at its defaults.
    EXPECT_EQ(bytes_of(w.lumen.rec), bytes_of(lumen));
    expect_site_file_round_trip();
}

TEST_F(LegacyImportTest, VersionComesFromTheMainRecordNotTheHeader)
{
    // Header 6.35, main record 6.90: the current-layout sections are read.
    auto sections = legacydb::generation_690_sections();
    // database(sections, 6, 35) stamps 6.35 in the header while MAININFO keeps 6.90, and the 6.90
    // lists are still read.
    ASSERT_TRUE(import_legacy_database(write(legacydb::database(sections, 6, 35))));
    EXPECT_EQ(config::working_config().dvs168.rec.count, 1u);
    EXPECT_EQ(val(config::working_config().main.rec.tcp_port), legacydb::kControlPort690);

    // Header 6.90, main record 5.99: nothing more is imported.
    sections["MAININFO"] = legacydb::Row(269).le16(0, 5).le16(2, 99).b;
    config::reset_working_config();
    // The import fails and nothing lands: the server count and time zone match a freshly built
    // WorkingConfig.
    EXPECT_FALSE(import_legacy_database(write(legacydb::database(sections, 6, 90))));
    EXPECT_EQ(config::working_config().dvs168.rec.count, 0u);
    EXPECT_EQ(val(config::working_config().system.rec.time_zone), val(config::WorkingConfig().system.rec.time_zone));
}

TEST_F(LegacyImportTest, MissingOrShortSectionLeavesThatRecordAtItsDefaults)
{
    auto sections = legacydb::generation_690_sections();
    // First pass: the short system section and missing counties, plus no main record, which fails
    // the whole import.
    sections["SYSTEMRC"].resize(56);
    sections.erase("COUNTIES");
    sections.erase("MAININFO");
    ASSERT_FALSE(import_legacy_database(write(legacydb::database(sections, 6, 90)))); // no version word

    sections = legacydb::generation_690_sections();
    sections["SYSTEMRC"].resize(56);
    sections.erase("COUNTIES");
    // Second pass keeps the main record, so the import succeeds and only the short and missing
    // sections fall back.
    ASSERT_TRUE(import_legacy_database(write(legacydb::database(sections, 6, 90))));
    const config::WorkingConfig defaults;
    const auto& w = config::working_config();
    tSystemConfig system = defaults.system.rec;
    system.custom_messages = 1; // the telephone section's, still there
    EXPECT_EQ(bytes_of(w.system.rec), bytes_of(system));
    // The missing county section leaves the table zero and user 0 without a county of licence,
    // while user names still arrive.
    EXPECT_EQ(bytes_of(w.counties.rec), Bytes(sizeof(tCountyTable), 0));
    EXPECT_EQ(val(w.users.rec.entries[0].locations[0]), 0u);
    EXPECT_EQ(record_text::peek(w.users.rec.entries[1].name), "Alice Smith");
}

TEST_F(LegacyImportTest, SiteFileThatIsAnOlderDatabaseIsImportedAndKeptAside)
{
    // Lets load_site_file hand a file it cannot read as a site file to the older-database import.
    set_legacy_importer(import_legacy_site_file);
    const Bytes older = legacydb::database_690();
    const std::string site = write(older, "north.cfg");
    EXPECT_FALSE(load_site_file(site)); // not a site file, whatever it held
    // The import still ran: the 6.90 server is in the working configuration, the original bytes
    // sit at .older, and nothing is marked bad.
    EXPECT_EQ(config::working_config().dvs168.rec.count, 1u);
    EXPECT_EQ(fixture::read_file(site + ".older"), older);
    EXPECT_FALSE(exists(site + ".bad"));

    // What is there now is a site file with the imported configuration.
    const auto imported = snapshot();
    config::reset_working_config();
    // Resetting first means the loaded site file alone must reproduce the snapshot.
    ASSERT_TRUE(load_site_file(site));
    EXPECT_EQ(snapshot(), imported);

    // A second older database there is kept beside the first.
    write(legacydb::database_635(), "north.cfg");
    EXPECT_FALSE(load_site_file(site));
    EXPECT_EQ(fixture::read_file(site + ".older"), older);
    // .older is taken, so the second database goes to .older.1; its two SNMP destinations show it
    // was imported.
    EXPECT_EQ(fixture::read_file(site + ".older.1"), legacydb::database_635());
    EXPECT_EQ(val(config::working_config().snmp.rec.count), 2u);
}

// An import cut off before any of its file operations leaves the database or
// the imported site file at the name: the next load imports or loads it.
TEST_F(LegacyImportTest, AnImportCutOffAtAnyStepLeavesTheNameWithAFile)
{
    set_legacy_importer(import_legacy_site_file);
    const Bytes older = legacydb::database_690();
    const std::string site = write(older, "north.cfg");
    // Folder contents at each watched file operation, plus the final state.
    std::vector<std::map<std::string, Bytes>> kills;
    auto folder = [&] {
        std::map<std::string, Bytes> files;
        for (const auto& e : std::filesystem::directory_iterator(home.path()))
            files[e.path().filename().string()] = fixture::read_file(e.path().string());
        return files;
    };
    {
        // Before each step that makes, finishes or names a file (the writes
        // between them only grow the new file, which the site file tests cut).
        using QuorUtils::FileOp;
        // Records the whole folder at each of the four watched operations, so kills[k] is the
        // folder an import cut off just before step k would leave.
        QuorUtils::ScopedFileFaults watch([&](FileOp op) {
            if (op == FileOp::open_write || op == FileOp::fsync || op == FileOp::rename || op == FileOp::link)
                kills.push_back(folder());
            return 0;
        });
        EXPECT_FALSE(load_site_file(site));
    }
    const auto imported = snapshot();
    kills.push_back(folder());
    // Each recorded folder is restored alone and loaded into a fresh configuration. The name must
    // never be missing, and whether the load imports the database again or reads the finished site
    // file, the result must equal the completed import.
    for (size_t k = 0; k < kills.size(); ++k) {
        SCOPED_TRACE("cut off at state " + std::to_string(k));
        for (const auto& e : std::filesystem::directory_iterator(home.path()))
            std::filesystem::remove(e.path());
        for (const auto& [name, bytes] : kills[k])
            legacydb::write_file(home.file(name), bytes);
        config::reset_working_config();
        EXPECT_NE(load_site(site), LoadResult::missing);
        EXPECT_EQ(snapshot(), imported);
    }
}

TEST_F(LegacyImportTest, SiteFileLinkedToAnOlderDatabaseStaysALinkToTheImportedSiteFile)
{
    set_legacy_importer(import_legacy_site_file);
    const Bytes older = legacydb::database_690();
    const std::string shared = write(older, "shared.cfg");
    const std::string site = home.file("north.cfg");
    // north.cfg is a symbolic link to shared.cfg, which holds the older database.
    ASSERT_EQ(symlink(shared.c_str(), site.c_str()), 0);
    EXPECT_FALSE(load_site_file(site));

    // The database is kept beside the file the link names, and the imported
    // configuration is that file now, reached through the link as before.
    struct stat st {};
    ASSERT_EQ(lstat(site.c_str(), &st), 0);
    // The link itself survives; the import went through it rather than replacing it.
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(fixture::read_file(shared + ".older"), older);
    EXPECT_FALSE(exists(site + ".older"));
    const auto imported = snapshot();
    config::reset_working_config();
    ASSERT_TRUE(load_site_file(shared));
    EXPECT_EQ(snapshot(), imported);
}

TEST_F(LegacyImportTest, FileThatIsNeitherIsStillMovedAsideAsBad)
{
    set_legacy_importer(import_legacy_site_file);
    // 500 identical bytes are neither a site file nor an older database, so the file goes to .bad
    // with no .older copy.
    const std::string site = write(Bytes(500, 0x41), "south.cfg");
    EXPECT_FALSE(load_site_file(site));
    EXPECT_TRUE(exists(site + ".bad"));
    EXPECT_FALSE(exists(site + ".older"));
}

} // namespace
