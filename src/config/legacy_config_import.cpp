// The import of a whole older configuration database into the working
// configuration, record by record in the order the older program's sections
// depend on each other.
#include "config/legacy_config_db.h"

#include "config/legacy_dvs_config.h"
#include "config/working_config.h"

namespace qcall_config_file {

namespace {

// Sizes of the older sections read here; the units convert the bytes.
constexpr size_t kSystemRcSize = 57, kEasCnfgSize = 33;
constexpr size_t kAudioDatSize = 18, kExpAudioSize = 16;
constexpr size_t kCharGenSize = 5, kTelephoneSize = 10;
constexpr size_t kTelUsersSize = 1728;
constexpr size_t kDigitalEasSize = nic_config::kSizeDigtlEas;

class OpenDatabase {
public:
    explicit OpenDatabase(const std::string& name) { open_legacy_database(name, ctx); }
    ~OpenDatabase() { close(ctx); }
    OpenDatabase(const OpenDatabase&) = delete;
    OpenDatabase& operator=(const OpenDatabase&) = delete;
    std::vector<uint8_t> section(std::string_view name, size_t size) { return legacy_section_bytes(name, size, ctx); }

    tConfigFileContext ctx;
};

} // namespace

bool import_legacy_database(const std::string& file_name)
{
    OpenDatabase db(file_name);
    if (!db.ctx.is_open())
        return false;
    auto& w = config::working_config();

    // The main record's conversion gives the version word that gates the rest.
    const uint32_t version = main_config::load_legacy(w.main.rec, db.section("MAININFO", main_config::kLegacyMainInfoSize));
    if (version < kLegacyFirstVersion)
        return false;
    w.board_info.rec = tBoardInfo{};
    // The older main record holds the older PC's own ports and devices, which
    // mean nothing on this machine: it is read for its version word above and
    // then set to the defaults, as the older program's import did.
    main_config::set_defaults(w.main.rec);

    uint8_t output_flag = 0;
    system_config::load_legacy(w.system.rec, output_flag, db.section("SYSTEMRC", kSystemRcSize),
                               db.section("EAS CNFG", kEasCnfgSize));
    audio_config::load_legacy(w.audio.rec, w.audio.modified, db.section("AUDIODAT", kAudioDatSize),
                              db.section("EXPAUDIO", kExpAudioSize));
    uint8_t custom_messages = 0;
    device_config::load_legacy(w.device.rec, custom_messages, db.section("CHARGENR", kCharGenSize),
                               db.section("Quor TEL", kTelephoneSize));
    w.system.rec.custom_messages = custom_messages;
    w.device.rec.gpio.zone_routing_a = output_flag;
    w.device.rec.gpio.zone_routing_b = output_flag;
    device_config::message_set_defaults(w.message_settings.rec);

    eas_config::load_legacy(w.events.rec, db.section("EVENTSDB", eas_config::kLegacySectionSize));
    eas_config::clear_work_buffer(w.event_work);

    std::array<uint32_t, county_config::kEntries> county_codes{};
    county_config::load_legacy(w.counties.rec, county_codes,
                               db.section("COUNTIES", county_config::kLegacySectionSize));
    std::array<uint32_t, user_config::kEntries> user_codes{};
    user_config::load_legacy(w.users.rec, user_codes, db.section("TELUSERS", kTelUsersSize));
    w.users.rec.entries[0].locations[0] = w.counties.rec.entries[0].fips;

    const uint16_t time_zone = w.system.rec.time_zone;
    nic_config::load_legacy(w.nic.rec, version,
                            version >= kLegacyVersion690 ? db.section("QLANMAIN", nic_config::kSizeQlanMain)
                                                          : std::vector<uint8_t>{},
                            version >= kLegacyVersion690 ? std::vector<uint8_t>{}
                                                          : db.section("DIGTLEAS", kDigitalEasSize),
                            time_zone);
    w.main.rec.tcp_port = uint16_t(w.nic.rec.comm.control_port);
    w.main.rec.ip_address = w.nic.rec.network.address;

    if (version >= kLegacyVersion690) {
        dvs168_config::load_legacy(w.dvs168.rec, db.section("DVS-168", dvs168_config::kLegacySectionSize));
        scte18_config::load_legacy(w.scte18.rec, db.section("SCTE-18", scte18_config::kLegacySectionSize));
        lumen_config::load_legacy(w.lumen.rec, db.section("LUMN DSP", lumen_config::kLegacyDisplaySize),
                                  db.section("LMN DEVS", lumen_config::kLegacyDevicesSize));
        snmp_config::set_defaults(w.snmp.rec);
        ipdev_config::set_defaults(w.ipdevs.rec);
    } else {
        legacy_dvs_config::load_legacy(std::span<const uint32_t, county_config::kEntries>(county_codes),
                                       std::span<const uint32_t, user_config::kEntries>(user_codes), db.ctx);
        lumen_config::set_defaults(w.lumen.rec);
    }
    return true;
}

bool import_legacy_site_file(const std::string& file_name)
{
    if (!import_legacy_database(file_name))
        return false;
    // The imported configuration becomes the site file and the database is
    // kept aside under a name that says what it is, so nothing later reads,
    // replaces or moves it as a damaged site file. A save that fails leaves the
    // database at its name, to be imported again.
    // Through a link, the file it names is replaced and the link stays.
    save_site_file(file_name, ".older");
    return true;
}

} // namespace qcall_config_file
