/*
 * Builds the test data for the configuration transfer tests and compares configurations after a
 * round trip. fill_rich_config runs one filler per record. Each filler starts from that record's
 * defaults, sets non-default values with deliberate holes in the lists, and then calls the
 * record's validate. canonical copies a configuration and reshapes it into the form the download
 * is expected to produce: validated, lists packed to the front, overlay display settings merged
 * into the devices, and servers regrouped by kind. The comparison helpers work on the raw bytes of
 * each record and map records to transfer::Record bits, so a test can check a chosen set of
 * records or learn which ones differ.
 */
#include "transfer_fixture.h"

#include "config/record_text.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

namespace linktest {

namespace {

// Takes the field as an array reference, so N is the field's full size and record_text::set sees
// the whole buffer rather than a decayed pointer.
template <size_t N>
void text(uint8_t (&field)[N], std::string_view value)
{
    record_text::set(std::span<uint8_t>(field, N), value);
}

// Every filler follows the same order: set_defaults first, so unnamed fields keep default values,
// then the overrides, then validate last, so the record holds whatever validation leaves of these
// values.
void rich_system(tSystemConfig& s)
{
    system_config::set_defaults(s);
    s.time_zone = 2;
    s.clock_correction = -4;
    s.log_flags = 3;
    s.printer_mode = 80;
    s.short_rwt_text = 0;
    s.rwt_all_counties = 1;
    s.rwt_mode = 2;
    s.rwt_first_day = 2;
    s.rwt_last_day = 6;
    s.rwt_first_hour = 8;
    s.rwt_last_hour = 17;
    s.playback_delay = 3;
    s.custom_messages = 1;
    s.language = 3;
    s.cap_alerts = 1;
    s.ean_audio_channel = 4;
    s.ean_filter_ignores = 1;
    text(s.tune_to, "12");
    text(s.originator, "CIV");
    text(s.station_id, "WXYZ-FM ");
    system_config::validate(s);
}

void rich_audio(tAudioConfig& a)
{
    audio_config::set_defaults(a);
    a.speaker_source = 3;
    a.output_source = 6;
    a.speaker_volume = 5;
    a.output_volume = 7;
    a.level_853 = 30;
    a.level_960 = 31;
    a.level_1562 = 40;
    a.level_2083 = 41;
    a.prompt_volume = 11;
    a.phone_volume = 8;
    a.level = 20;
    // Each receiver is set by aggregate initialisation in member order; the trailing {}
    // value-initialises the last member.
    a.receivers[0] = {2, 1, 17, 4, {}};
    a.receivers[1] = {2, 2, 5, 4, {}};
    a.receivers[2] = {1, 0, 0, 4, {}};
    audio_config::validate(a);
}

void rich_device(tDeviceConfig& d)
{
    device_config::set_defaults(d);
    // (i * 3 + 1) % 8 gives 1, 4, 7, 2, 5, 0, 3, 6 and then repeats, so neighbouring lines get
    // different options; the bound is the array's size in bytes.
    for (size_t i = 0; i < sizeof d.gpio.line_options; ++i)
        d.gpio.line_options[i] = uint8_t((i * 3 + 1) % 8);
    d.gpio.virtual_controller = 1;
    d.gpio.zone_routing_a = 2;
    d.gpio.zone_routing_b = 1;
    d.gpio.options[0] = 5;
    d.gpio.options[3] = 6;
    text(d.gpio.text, "Relay bank");
    d.scg.enable = 3;
    d.scg.mode = 2;
    d.scg.colour = 4;
    d.scg.text_line = 9;
    d.scg.repeat = 4;
    d.scg.tune_line = 10;
    d.scg.tune_repeat = 2;
    d.scg.option = 7;
    text(d.scg.text, "CG text");
    d.telco.phone_enabled = 1;
    d.telco.modem_enabled = 1;
    d.telco.phone_timeout = 95;
    d.telco.modem_timeout = 12;
    d.telco.rings = 6;
    text(d.telco.text, "Telco");
    d.com.protocol = 6;
    d.com.baud = 4;
    text(d.com.begin_tag, "<begin>");
    text(d.com.end_tag, "<end>");
    device_config::validate(d);
}

void rich_events(tEventTable& t)
{
    eas_config::set_all_defaults(t);
    for (int i = 0; i < eas_config::kEventCount; ++i) {
        tEventEntry& e = t.entries[i];
        // Every third event (i = 0, 3, 6, ...) gets mode 3 and the rest get 2; alert_type shifts
        // the default by i modulo 4, and priority (i * 7) % 16 gives, for example, 5 for i = 3.
        e.mode = (i % 3 == 0) ? 3 : 2;
        e.alert_type = uint8_t((e.alert_type + i) % 4);
        e.display_mode = uint8_t(i % 2);
        e.option = uint8_t(i % 16);
        e.priority = uint8_t((i * 7) % 16);
    }
    // Entry 60 alone gets its own code and the custom flag.
    text(t.entries[60].code, "ZZA");
    t.entries[60].custom = 1;
    eas_config::validate(t);
}

// Counties with holes: every third slot stays empty.
void rich_counties(tCountyTable& t)
{
    county_config::clear(t);
    // Forty-one codes; the last, 10000, is the only one divisible by 1000.
    const uint32_t codes[] = {51059, 51107, 51153, 11001, 24031, 24033, 51013, 51510, 51600, 51610,
                              24021, 24027, 51061, 51047, 51177, 51179, 51630, 51683, 51685, 24017,
                              24009, 24037, 51099, 51033, 51057, 51085, 51087, 51760, 51041, 51145,
                              51075, 51109, 51137, 51113, 51157, 51171, 51187, 51043, 51069, 51840, 10000};
    int slot = 0;
    for (const uint32_t code : codes) {
        // Stops once slot reaches kEntries, so surplus codes are dropped instead of written past
        // the table.
        if (slot >= county_config::kEntries)
            break;
        // Slots with slot % 3 == 2 (2, 5, 8, ...) are skipped, and slot is already advanced when
        // the later lines read it. The first code lands in slot 0 with parts 2, value 1001 and
        // flag16 1; the third skips slot 2 and lands in slot 3 with parts 5 and value 1004.
        if (slot % 3 == 2)
            ++slot; // a hole
        tCountyEntry& e = t.entries[slot++];
        e.fips = code;
        // state is the code's thousands part, so 51059 gives 51; a code ending in 000, here 10000,
        // gets kAllParts instead of a computed part count.
        e.state = uint16_t(code / 1000);
        e.parts = code % 1000 == 0 ? county_config::kAllParts : uint16_t(1 + slot % 200);
        e.value = 1000u + uint32_t(slot);
        e.flag16 = uint8_t(slot % 2);
    }
    county_config::validate(t);
}

void rich_users(tUserTable& t)
{
    user_config::set_defaults(t);
    t.pin_length = 6;
    t.text_length = 8;
    // Index 0 stays as set_defaults made it; the loop starts at 1 and skips i % 7 == 3 (3, 10, 17,
    // ...), leaving holes that pack_user_pages closes in canonical.
    for (int i = 1; i < user_config::kEntries; ++i) {
        if (i % 7 == 3)
            continue; // a hole
        tUserEntry& e = t.entries[i];
        e.id = uint16_t(600 + i);
        e.interfaces = uint16_t(1 + i % 31);
        e.permissions = uint16_t((i * 37) & 0xFF);
        e.options = uint16_t(i % 32);
        // The PIN is the first six digits of 100000 + i * 1111, so i = 2 gives "102222";
        // permissions wrap through & 0xFF, so i = 7 gives 259 & 255 = 3.
        const std::string n = std::to_string(100000 + i * 1111);
        text(e.pin, n.substr(0, 6));
        text(e.password, "Pass" + std::to_string(i) + "word");
        text(e.name, "Operator " + std::to_string(i));
        e.locations[0] = 51059;
        // Odd indices get a second location; even ones leave it 0.
        e.locations[1] = uint32_t(i % 2 ? 24031 : 0);
    }
    user_config::validate(t);
}

void rich_nic(tNicConfig& n, uint16_t time_zone)
{
    nic_config::set_defaults(n);
    n.comm.baud_rate = 19200;
    // Bits 31 and 28 are set in the same word that holds 8080 in its low bits.
    n.comm.cap_server = (1u << 31) | (1u << 28) | 8080;
    n.comm.control_port = 61000;
    n.comm.audio_port = 61001;
    n.comm.receiver_port = 61002;
    n.comm.ftp_disabled = 1;
    n.comm.tcp_timeout = 45;
    n.comm.ttl = 64;
    n.comm.multicast_ttl = 16;
    n.comm.ftp_alert_files = 1;
    // ip() puts the first number in the lowest byte, matching how the records store addresses.
    n.network.address = ip(192, 168, 10, 50);
    n.network.mask = ip(255, 255, 255, 0);
    n.network.gateway = ip(192, 168, 10, 1);
    n.network.dns1 = ip(192, 168, 10, 2);
    n.network.dns2 = ip(8, 8, 4, 4);
    n.sntp.enabled = 1;
    n.sntp.primary = ip(192, 168, 10, 3);
    n.sntp.secondary = ip(192, 168, 10, 4);
    n.sntp.interval = 3600;
    n.wav.sample_rate = 11025;
    n.wav.sample_size = 2;
    n.wav.volume = 300;
    // validate takes the system time zone as a second input, so fill_rich_config must run
    // rich_system first.
    nic_config::validate(n, time_zone);
}

// Six devices, a hole between them.
void rich_lumen(tLumenConfig& l)
{
    lumen_config::set_defaults(l);
    l.enabled = 1;
    // Indices 0 to 6 without 2 give six devices. Each is a copy of block_template with its own
    // address 10.1.2.(20 + i), port 5000 + i and name.
    for (int i = 0; i < 7; ++i) {
        if (i == 2)
            continue;
        tLumenDevice d = lumen_config::block_template();
        d.flags = uint32_t(i % 2);
        d.address = ip(10, 1, 2, uint8_t(20 + i));
        d.port = uint32_t(5000 + i);
        text(d.name, "Overlay " + std::to_string(i));
        d.location_count = 2;
        d.locations[0] = 51059;
        d.locations[1] = 51107;
        l.devices[i] = d;
    }
    l.display.flags = lumen_config::kFlagBoldText;
    l.display.crawl_speed = 3;
    l.display.crawl_repeats = 2;
    l.display.static_position = 1;
    lumen_config::validate(l);
}

tDvs168Entry server(uint32_t flags, uint8_t host, uint32_t port, const std::string& name)
{
    tDvs168Entry e = dvs168_config::empty_entry();
    e.flags = flags;
    e.address = ip(172, 16, 0, host);
    e.port = port;
    // field12 is 3 only when the flags include kFlagMiddleware; the FTP fields are derived from
    // host, so every entry differs from the others.
    e.field12 = (flags & dvs168_config::kFlagMiddleware) ? 3 : 0;
    text(e.name, name);
    text(e.ftp_user, "user" + std::to_string(host));
    text(e.ftp_password, "secret" + std::to_string(host));
    e.location_count = 2;
    e.locations[0] = 51059;
    e.locations[1] = 24031;
    return e;
}

// Ten EAC servers (two beyond what the board takes), three splicers and two
// middleware servers, with a hole.
void rich_servers(tDvs168List& l)
{
    dvs168_config::set_defaults(l);
    int slot = 0;
    // EAC servers fill slots 0 to 9, slot 10 stays empty, splicers take 11 to 13 and middleware
    // servers take 14 and 15.
    for (int i = 0; i < 10; ++i)
        l.entries[slot++] = server(dvs168_config::kFlagUseEasDuration, uint8_t(10 + i), 4100u + uint32_t(i),
                                   "EAC " + std::to_string(i));
    ++slot; // a hole
    for (int i = 0; i < 3; ++i)
        l.entries[slot++] = server(dvs168_config::kFlagDcmSplicer | dvs168_config::kFlagTextWithEan,
                                   uint8_t(40 + i), 4200u + uint32_t(i), "Splicer " + std::to_string(i));
    for (int i = 0; i < 2; ++i)
        l.entries[slot++] = server(dvs168_config::kFlagMiddleware, uint8_t(60 + i), 4300u + uint32_t(i),
                                   "Middleware " + std::to_string(i));
    dvs168_config::validate(l);
}

// 61 recipients in 64 entries.
void rich_scte18(tScte18List& l)
{
    scte18_config::set_defaults(l);
    for (int i = 0; i < scte18_config::kEntries; ++i) {
        if (i == 5 || i == 30 || i == 62)
            continue;
        tScte18Entry& e = l.entries[i];
        e.flags = uint8_t(i % 2 ? scte18_config::kFlagDisableAbort : 0);
        e.address = ip(10, 20, uint8_t(i / 100), uint8_t(1 + i));
        e.port = uint16_t(6000 + i);
        e.pid = uint16_t(0x100 + i);
        e.packet_size = 188;
        e.transport = uint8_t(i % 3);
        e.repeat_rate = uint8_t(1 + i % 5);
        e.details_source_id = uint16_t(i);
        e.details_major = uint16_t(2 + i % 50);
        e.details_minor = uint16_t(1 + i % 9);
        e.audio_source_id = uint16_t(300 + i);
        e.discontinuity = uint8_t(i % 2);
        e.send_twice = uint8_t((i / 2) % 2);
        e.initial_repeats = uint8_t(i % 8);
        e.group = uint8_t(i % 32);
        e.location_count = 1;
        e.locations[0] = 51059;
        // Each entry gets one in-band and one out-of-band exception, and exception_count matches
        // the two set here.
        e.exceptions[0] = {scte18_config::kExceptionInBand, uint16_t(3 + i % 20), uint16_t(1 + i % 4)};
        e.exceptions[1] = {scte18_config::kExceptionOutOfBand, uint16_t(900 + i), 0};
        e.exception_count = 2;
        text(e.name, "Headend " + std::to_string(i));
    }
    scte18_config::validate(l);
}

void rich_snmp(tSnmpConfig& s)
{
    snmp_config::set_defaults(s);
    s.enabled = 1;
    s.permissions = 0x31;
    for (int i = 0; i < snmp_config::kDestinations; ++i) {
        if (i == 3)
            continue;
        // kinds shifts 0x0100 left by i % 7, so i = 0 gives 0x0100, i = 6 gives 0x4000 and i = 7
        // starts over; destination 3 keeps its defaults.
        s.destinations[i].kinds = uint16_t(0x0100u << (i % 7));
        s.destinations[i].address = ip(10, 9, 8, uint8_t(1 + i));
        s.destinations[i].port = uint16_t(1620 + i);
    }
    snmp_config::validate(s);
}

// 47 switches in 50 entries.
void rich_ip_switches(tIpDevList& l)
{
    ipdev_config::set_defaults(l);
    for (int i = 0; i < ipdev_config::kEntries; ++i) {
        // Indices 0, 25 and 44 are left empty, so the list even begins with a hole.
        if (i == 0 || i == 25 || i == 44)
            continue;
        tIpDevEntry& e = l.entries[i];
        e.address = ip(10, 30, 0, uint8_t(1 + i));
        e.port = uint32_t(7000 + i);
        text(e.name, "Switch " + std::to_string(i));
        e.code_count = 2;
        e.codes[0] = 51059;
        e.codes[1] = 24031;
    }
    ipdev_config::validate(l);
}

// The county block carries the used entries one after the other.
void pack_counties(tCountyTable& t)
{
    // The target is value-initialised, so the used entries land at the front in their original
    // order and every later slot stays zeroed. With the rich counties, slots 0, 1, 3 and 4 move to
    // 0, 1, 2 and 3.
    tCountyTable packed{};
    int n = 0;
    for (const tCountyEntry& e : t.entries)
        if (e.fips != 0)
            packed.entries[n++] = e;
    t = packed;
}

// Each page of user accounts carries its accounts one after the other.
void pack_user_pages(tUserTable& t)
{
    // Two pages of 16 start at index 0 and 16. Within a page, entries whose id is at least
    // kFirstId keep their order and move to the front, and the rest of the page becomes zero;
    // entries from index 32 on are left untouched.
    for (const int first : {0, 16}) {
        tUserEntry page[16]{};
        int n = 0;
        for (int i = first; i < first + 16; ++i)
            if (t.entries[i].id >= user_config::kFirstId)
                page[n++] = t.entries[i];
        std::copy(std::begin(page), std::end(page), t.entries + first);
    }
}

// Every device carries the display settings, and the first brings them back.
void merge_overlay_display(tLumenConfig& l)
{
    // Takes a copy first, because the devices are overwritten in the loop and l.display is
    // replaced afterwards.
    const tLumenDisplay display = l.display;
    constexpr size_t from = offsetof(tLumenBlock, display_740), to = offsetof(tLumenBlock, show_alert_image);
    // Only the first l.count devices are changed; in canonical that count is whatever the
    // preceding validate and compact calls left.
    for (uint32_t i = 0; i < l.count; ++i) {
        tLumenDevice& d = l.devices[i];
        d.display_600 = display.display_600;
        d.show_static_text = display.show_static_text;
        // The raw byte range from display_740 up to show_alert_image is copied. The offsets are
        // taken in tLumenBlock and applied to both the device and the display record.
        std::memcpy(reinterpret_cast<uint8_t*>(&d) + from, reinterpret_cast<const uint8_t*>(&display) + from,
                    to - from);
    }
    // With no devices, the display stays as it was. Otherwise it is rebuilt from device 0, which
    // now holds the merged settings, with its flags cut to kDisplayFlagMask and its address and
    // port cleared.
    if (l.count > 0) {
        l.display = l.devices[0];
        l.display.flags = display.flags & lumen_config::kDisplayFlagMask;
        l.display.address = 0;
        l.display.port = 0;
    }
}

template <class T>
bool same(const T& a, const T& b)
{
    // Compares every byte of the object, padding included.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class T>
void expect_same(const char* name, const T& expected, const T& actual)
{
    const auto* a = reinterpret_cast<const uint8_t*>(&expected);
    const auto* b = reinterpret_cast<const uint8_t*>(&actual);
    // Stops at the first differing byte, so each record adds at most one non-fatal failure.
    for (size_t i = 0; i < sizeof(T); ++i) {
        if (a[i] != b[i]) {
            ADD_FAILURE() << name << " differs first at offset " << i << ": expected " << int(a[i]) << ", got "
                          << int(b[i]);
            return;
        }
    }
}

} // namespace

// Each record is filled by its own function; rich_nic comes after rich_system because it reads the
// time zone just set there.
void fill_rich_config(config::WorkingConfig& cfg)
{
    rich_system(cfg.system.rec);
    rich_audio(cfg.audio.rec);
    rich_device(cfg.device.rec);
    rich_events(cfg.events.rec);
    rich_counties(cfg.counties.rec);
    rich_users(cfg.users.rec);
    rich_nic(cfg.nic.rec, cfg.system.rec.time_zone);
    rich_lumen(cfg.lumen.rec);
    rich_servers(cfg.dvs168.rec);
    rich_scte18(cfg.scte18.rec);
    rich_snmp(cfg.snmp.rec);
    rich_ip_switches(cfg.ipdevs.rec);
}

std::unique_ptr<config::WorkingConfig> canonical(const config::WorkingConfig& cfg)
{
    // Works on a heap copy and leaves cfg untouched; each record is validated before any packing
    // or compaction.
    auto c = std::make_unique<config::WorkingConfig>(cfg);
    system_config::validate(c->system.rec);
    audio_config::validate(c->audio.rec);
    device_config::validate(c->device.rec);
    eas_config::validate(c->events.rec);
    county_config::validate(c->counties.rec);
    pack_counties(c->counties.rec);
    user_config::validate(c->users.rec);
    pack_user_pages(c->users.rec);
    nic_config::validate(c->nic.rec, c->system.rec.time_zone);
    nic_config::reset_comm_tail(c->nic.rec.comm);
    lumen_config::validate(c->lumen.rec);
    // The overlay record is validated, compacted, merged and validated again, so the merged form
    // also passes the record's checks.
    lumen_config::compact(c->lumen.rec);
    merge_overlay_display(c->lumen.rec);
    lumen_config::validate(c->lumen.rec);
    scte18_config::validate(c->scte18.rec);
    scte18_config::compact(c->scte18.rec);
    snmp_config::validate(c->snmp.rec);
    snmp_config::compact(c->snmp.rec);
    ipdev_config::validate(c->ipdevs.rec);
    ipdev_config::compact(c->ipdevs.rec);

    // Servers: EAC, then splicers, then middleware, each at most 8, in 16 slots.
    tDvs168List& servers = c->dvs168.rec;
    dvs168_config::validate(servers);
    // The new list starts from set_defaults, so any slot not filled below keeps a default entry.
    auto ordered = std::make_unique<tDvs168List>();
    dvs168_config::set_defaults(*ordered);
    int slot = 0;
    // Server indices come in three groups: EAC first, then splicers, then middleware. Once slot
    // reaches kSlots, every later index is dropped.
    for (const auto& list : {dvs168_config::list_eac_servers(servers), dvs168_config::list_dcm_splicers(servers),
                             dvs168_config::list_middleware_servers(servers)})
        for (const int s : list)
            if (slot < dvs168_config::kSlots)
                ordered->entries[slot++] = servers.entries[s];
    // Middleware servers travel without the FTP account.
    for (tDvs168Entry& e : ordered->entries)
        if (dvs168_config::is_middleware_server(e)) {
            // Middleware entries are found after reordering, and their FTP user and password are
            // set to empty strings.
            record_text::set(std::span<uint8_t>(e.ftp_user), "");
            record_text::set(std::span<uint8_t>(e.ftp_password), "");
        }
    dvs168_config::validate(*ordered);
    // servers is overwritten only after the ordered copy has been validated.
    servers = *ordered;
    return c;
}

void expect_same_records(uint32_t records, const config::WorkingConfig& e, const config::WorkingConfig& a)
{
    using namespace transfer;
    // Each bit is checked on its own; a record whose bit is absent is not compared at all.
    if (records & rec_system)
        expect_same("system", e.system.rec, a.system.rec);
    if (records & rec_audio)
        expect_same("audio", e.audio.rec, a.audio.rec);
    if (records & rec_device)
        expect_same("device", e.device.rec, a.device.rec);
    if (records & rec_events)
        expect_same("events", e.events.rec, a.events.rec);
    if (records & rec_counties)
        expect_same("counties", e.counties.rec, a.counties.rec);
    if (records & rec_users)
        expect_same("users", e.users.rec, a.users.rec);
    if (records & rec_nic)
        expect_same("network board", e.nic.rec, a.nic.rec);
    if (records & rec_lumen)
        expect_same("video overlay", e.lumen.rec, a.lumen.rec);
    if (records & rec_servers)
        expect_same("servers", e.dvs168.rec, a.dvs168.rec);
    if (records & rec_scte18)
        expect_same("SCTE-18", e.scte18.rec, a.scte18.rec);
    if (records & rec_snmp)
        expect_same("SNMP", e.snmp.rec, a.snmp.rec);
    if (records & rec_ipdevs)
        expect_same("IP switches", e.ipdevs.rec, a.ipdevs.rec);
}

uint32_t differing_records(const config::WorkingConfig& a, const config::WorkingConfig& b)
{
    using namespace transfer;
    // Each record is compared with same and paired with its bit; if only audio and SNMP differ,
    // the result is rec_audio | rec_snmp.
    const std::pair<uint32_t, bool> diffs[] = {
        {rec_system, !same(a.system.rec, b.system.rec)},   {rec_audio, !same(a.audio.rec, b.audio.rec)},
        {rec_device, !same(a.device.rec, b.device.rec)},   {rec_events, !same(a.events.rec, b.events.rec)},
        {rec_counties, !same(a.counties.rec, b.counties.rec)}, {rec_users, !same(a.users.rec, b.users.rec)},
        {rec_nic, !same(a.nic.rec, b.nic.rec)},            {rec_lumen, !same(a.lumen.rec, b.lumen.rec)},
        {rec_servers, !same(a.dvs168.rec, b.dvs168.rec)},  {rec_scte18, !same(a.scte18.rec, b.scte18.rec)},
        {rec_snmp, !same(a.snmp.rec, b.snmp.rec)},         {rec_ipdevs, !same(a.ipdevs.rec, b.ipdevs.rec)},
    };
    uint32_t out = 0;
    for (const auto& [bit, differs] : diffs)
        out |= differs ? bit : 0;
    return out;
}

uint32_t modified_records(const config::WorkingConfig& c)
{
    using namespace transfer;
    // Same mapping as differing_records, but it reads each record's modified flag instead of
    // comparing bytes.
    const std::pair<uint32_t, bool> flags[] = {
        {rec_system, c.system.modified}, {rec_audio, c.audio.modified},       {rec_device, c.device.modified},
        {rec_events, c.events.modified}, {rec_counties, c.counties.modified}, {rec_users, c.users.modified},
        {rec_nic, c.nic.modified},       {rec_lumen, c.lumen.modified},       {rec_servers, c.dvs168.modified},
        {rec_scte18, c.scte18.modified}, {rec_snmp, c.snmp.modified},         {rec_ipdevs, c.ipdevs.modified},
    };
    uint32_t out = 0;
    for (const auto& [bit, set] : flags)
        out |= set ? bit : 0;
    return out;
}

std::string hex_words(const std::vector<uint32_t>& words)
{
    std::string out;
    char buf[16];
    for (const uint32_t w : words) {
        // buf fits a space, eight hex digits and the terminator. Words print in lowercase hex
        // without a prefix, separated by single spaces, so {0xd000c, 1} gives "d000c 1".
        std::snprintf(buf, sizeof buf, "%s%x", out.empty() ? "" : " ", w);
        out += buf;
    }
    return out;
}

} // namespace linktest
