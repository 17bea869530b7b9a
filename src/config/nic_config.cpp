/*
 * Maintains the network board record: a template of defaults, per-group validation of its comm,
 * network, SNTP and WAV settings, address checks, import from older database sections and the
 * site-file record unit. Each validator clamps fields into range, falling back to the template's
 * value, and the SNTP time zone is overwritten by the caller's zone; for the working record that
 * zone comes from the system record. Loading accepts section versions 1 to 3, filling the audio
 * port for version 1, and saving goes through record_family::save_record with the same validation.
 */
#include "config/nic_config.h"

#include "util/byte_order.h"
#include "config/record_family.h"
#include "config/record_text.h"
#include "config/working_config.h"

namespace nic_config {

namespace {

// An address as stored, read with its first number as the most significant byte.
uint32_t numeric(uint32_t stored)
{
    // Memory bytes 7F 00 00 01 are read as 0x7F000001, so the first byte in memory becomes the
    // most significant.
    const auto b = bytes::of(stored);
    return bytes::get_be32(b, 0);
}

constexpr uint32_t kLoopback = 0x0100007F; // 127.0.0.1 as stored
constexpr uint32_t kLoopbackNet = 0x0000007F; // 127.0.0.0

const tNicConfig& template_record()
{
    // Built once on first use; both set_defaults and the validators' fallbacks read from it.
    static const tNicConfig t = [] {
        tNicConfig r{};
        r.comm.baud_rate = 9600;
        r.comm.cap_server = 59901;
        r.comm.control_port = 59911;
        r.comm.audio_port = 59919;
        r.comm.receiver_port = 59912;
        r.comm.tcp_timeout = 30;
        r.comm.ttl = 127;
        r.comm.multicast_ttl = 32;
        r.comm.remote_port = 59909;
        r.network.mask = 0x00FFFFFF; // 255.255.255.0
        r.network.fixed12 = 1;
        r.sntp.interval = 86400;
        r.sntp.time_zone = 1; // the system record's default zone until validation sets the real one
        r.wav.sample_rate = 5500;
        r.wav.sample_size = 1;
        r.wav.volume = 410;
        return r;
    }();
    return t;
}

// Values in, values out: the records are packed, so no reference to a field.
uint32_t in_range(uint32_t v, uint32_t low, uint32_t high, uint32_t fallback)
{
    // Bounds are inclusive; example: in_range(1, 2, 255, 30) gives 30 and in_range(2, 2, 255, 30)
    // gives 2.
    return v < low || v > high ? fallback : v;
}

uint32_t acceptable_or(uint32_t address, uint32_t fallback)
{
    return is_acceptable_address(address) ? address : fallback;
}

uint32_t sntp_server(uint32_t address)
{
    return address == 0xFFFFFFFF || address == kLoopback || address == kLoopbackNet ? 0 : address;
}

} // namespace

bool is_acceptable_address(uint32_t address)
{
    return address != 0 && (numeric(address) >> 24) <= 223;
}

bool is_valid_host_address(uint32_t address, uint32_t mask)
{
    const uint32_t a = numeric(address), m = numeric(mask);
    // A mask numerically below the address is rejected as well as zero values.
    if (a == 0 || m == 0 || m < a)
        return false;
    const uint32_t host_bits = ~m;
    if (host_bits & (host_bits + 1)) // ones of the mask not contiguous from the top
        return false;
    const uint32_t network = a & m;
    return a != network && a < (network | host_bits);
}

void set_defaults(tNicConfig& rec) { rec = template_record(); }

void validate_comm(tNicComm& c)
{
    const tNicComm& d = template_record().comm;
    // Baud rate is always reset to the template value.
    c.baud_rate = d.baud_rate;
    // Only the low 16 bits are checked; below 22 the template value is restored.
    if ((c.cap_server & 0xFFFF) < 22)
        c.cap_server = d.cap_server;
    c.control_port = in_range(c.control_port, 1, 65535, d.control_port);
    c.audio_port = in_range(c.audio_port, 0, 65535, d.audio_port);
    c.receiver_port = in_range(c.receiver_port, 0, 65535, d.receiver_port);
    c.ftp_disabled = c.ftp_disabled ? 1 : 0;
    c.tcp_timeout = in_range(c.tcp_timeout, 2, 255, d.tcp_timeout);
    c.ttl = in_range(c.ttl, 1, 255, d.ttl);
    c.multicast_ttl = in_range(c.multicast_ttl, 1, 255, d.multicast_ttl);
    c.reserved36 = d.reserved36;
    record_text::set(c.reserved_text, "");
    c.remote_enabled = c.remote_enabled ? 1 : 0;
    c.remote_address = acceptable_or(c.remote_address, d.remote_address);
    // When remote_host holds more than one character, remote_address is cleared.
    if (record_text::get(c.remote_host).size() > 1)
        c.remote_address = 0;
    c.ftp_alert_files = c.ftp_alert_files ? 1 : 0;
}

void validate_network(tNicNetwork& n)
{
    const tNicNetwork& d = template_record().network;
    n.address = acceptable_or(n.address, d.address);
    // Only a zero mask is replaced; other masks are not checked here.
    if (n.mask == 0)
        n.mask = d.mask;
    n.gateway = acceptable_or(n.gateway, d.gateway);
    n.fixed12 = d.fixed12;
    record_text::set(n.reserved_text, "");
    n.dns1 = acceptable_or(n.dns1, d.dns1);
    n.dns2 = acceptable_or(n.dns2, d.dns2);
    n.reserved152 = d.reserved152;
}

void validate_sntp(tNicSntp& s, uint16_t time_zone)
{
    const tNicSntp& d = template_record().sntp;
    // The servers first, so that SNTP never stays enabled without one.
    s.primary = sntp_server(s.primary);
    s.secondary = sntp_server(s.secondary);
    // Example: enabled with both servers reduced to 0 ends disabled.
    s.enabled = (s.enabled && (s.primary || s.secondary)) ? 1 : 0;
    s.reserved4 = d.reserved4;
    // Interval must be between one hour and one week in seconds.
    s.interval = in_range(s.interval, 3600, 604800, d.interval);
    // Time zone comes from the caller whatever the record held.
    s.time_zone = time_zone;
}

void validate_wav(tNicWav& w)
{
    const tNicWav& d = template_record().wav;
    // Sample rate 5500 to 8000, sample size 1 or 2, volume 0 to 512, each with a template
    // fallback.
    w.sample_rate = in_range(w.sample_rate, 5500, 8000, d.sample_rate);
    w.sample_size = in_range(w.sample_size, 1, 2, d.sample_size);
    w.volume = in_range(w.volume, 0, 512, d.volume);
}

void validate(tNicConfig& rec, uint16_t time_zone)
{
    validate_comm(rec.comm);
    validate_network(rec.network);
    validate_sntp(rec.sntp, time_zone);
    validate_wav(rec.wav);
}

void reset_comm_tail(tNicComm& c)
{
    const tNicComm& d = template_record().comm;
    c.remote_enabled = d.remote_enabled;
    c.remote_port = d.remote_port;
    c.remote_address = d.remote_address;
    record_text::set(c.remote_host, "");
}

void load_legacy(tNicConfig& rec, uint32_t database_version, std::span<const uint8_t> qlanmain,
                    std::span<const uint8_t> digtleas, uint16_t time_zone)
{
    // Database version picks the source section; a short section returns early with template
    // defaults and skips validate, so the SNTP zone stays the template's 1.
    set_defaults(rec);
    if (database_version >= kDatabaseVersion690) {
        if (qlanmain.size() < kSizeQlanMain)
            return;
        // Copies the first kSizeQlanMain bytes raw over the record's start; validate then repairs
        // any out-of-range field.
        bytes::copy_in(bytes::of(rec), 0, qlanmain, 0, kSizeQlanMain);
    } else {
        if (digtleas.size() < kSizeDigtlEas)
            return;
        set_network_addresses(rec.network, digtleas);
        // Control port is little-endian at offset 6, and the two TTLs are single bytes at 24 and
        // 25.
        rec.comm.control_port = bytes::get_le16(digtleas, 6);
        rec.comm.ttl = digtleas[24];
        rec.comm.multicast_ttl = digtleas[25];
    }
    validate(rec, time_zone);
}

namespace {

// Read at every validation, so the result depends on the system record already in the working
// configuration.
uint16_t system_time_zone() { return config::working_config().system.rec.time_zone; }

void validate_working(tNicConfig& rec) { validate(rec, system_time_zone()); }

void load_working(const qcall_config_file::tConfigFileContext& ctx)
{
    auto& w = config::working_config().nic;
    tNicConfig fresh{};
    const uint32_t version = record_family::read_record(ctx, kSection, bytes::of(fresh));
    // Versions 1 to 3 share the layout; any other version marks the section unread and resets to
    // defaults.
    if (version >= 1 && version <= 3) {
        if (version == 1) // the audio port came later
            fresh.comm.audio_port = template_record().comm.audio_port;
        w.rec = fresh;
        w.modified = false;
        validate_working(w.rec);
    } else {
        qcall_config_file::mark_unread(ctx, version);
        set_defaults(w.rec);
    }
}

} // namespace

const RecordUnit& record_unit()
{
    static const RecordUnit unit{
        "network board", &kSection, [] { set_defaults(config::working_config().nic.rec); }, load_working,
        [](const qcall_config_file::tConfigFileContext& ctx, const std::string& file, bool update) {
            auto& w = config::working_config().nic;
            // Saves the working record with its modified flag, validating against the system time
            // zone.
            return record_family::save_record(w.rec, w.modified, ctx, file, update, kSection, validate_working);
        },
        true};
    return unit;
}

} // namespace nic_config
