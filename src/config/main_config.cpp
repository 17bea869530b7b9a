/*
 * Handles the PC-side main record: defaults, validation, loading and saving it as a site-file
 * section, and importing the older MAININFO layout. Loading unscrambles the secret region with the
 * stored key before validating, so clamping sees plain text. Saving validates, then scrambles a
 * copy under a new clock-derived key, leaving the working record plain. load_legacy reads fixed
 * little-endian offsets and returns the stored format word, and record_unit binds the default,
 * load and save functions to WorkingConfig::main.
 */
#include "config/main_config.h"

#include "util/byte_order.h"
#include "config/record_family.h"
#include "config/record_text.h"
#include "util/simple_crypto.h"
#include "config/working_record_unit.h"
#include "platform/clock.h"

#include <cstring>

namespace main_config {

namespace {

constexpr char kDefaultDevice[] = "Direct to COM1";
constexpr uint16_t kMaxComPort = 32;

// Legacy "MAININFO" layout (little-endian).
constexpr size_t kLegacyFormatHigh = 0, kLegacyFormatLow = 2, kLegacyFlags = 4, kLegacyComPort = 6,
                 kLegacyModemPort = 8, kLegacyDevice = 14;
// Bit in the legacy flags byte that maps to kRememberPassword.
constexpr uint8_t kLegacyRememberBit = 0x02;

// With offset 18 and size 46 the region spans bytes 18 to 63: secret_head, password and
// secret_tail; the key at offset 16 lies outside it, so it stays readable for unscrambling.
uint8_t* secret_region(tMainConfig& rec) { return bytes::of(rec).data() + kSecretOffset; }

} // namespace

void set_defaults(tMainConfig& rec)
{
    // Zeroing first leaves password, phone number and site name empty and the modem port at 0.
    rec = tMainConfig{};
    rec.format_word = kFormatWord;
    rec.com_port = 1;
    rec.tcp_port = kDefaultTcpPort;
    record_text::set(rec.comm_device, kDefaultDevice);
}

void validate(tMainConfig& rec)
{
    rec.format_word = kFormatWord;
    // Only the remember-password bit survives.
    rec.flags &= kRememberPassword;
    // Example: com port 0 or 33 becomes 1, and modem port 33 becomes 0.
    if (rec.com_port < 1 || rec.com_port > kMaxComPort)
        rec.com_port = 1;
    if (rec.modem_port > kMaxComPort)
        rec.modem_port = 0;
    if (rec.tcp_port == 0)
        rec.tcp_port = kDefaultTcpPort;
    // In-memory records are plain, so no key is kept; save_to_site_file sets one only on the
    // stored copy.
    rec.key = 0;
    record_text::clamp(rec.password);
    record_text::clamp(rec.phone_number);
    record_text::clamp(rec.comm_device);
    record_text::clamp(rec.site_name);
}

void load_from_site_file(tMainConfig& rec, bool& changed, const qcall_config_file::tConfigFileContext& ctx)
{
    tMainConfig fresh{};
    const uint32_t version = record_family::read_record(ctx, kSection, bytes::of(fresh));
    // Only an exact version match is taken; the secret region must be unscrambled before validate
    // clamps the password.
    if (version == kSection.version) {
        simple_crypto::unscramble_buffer(fresh.key, kSecretSize, secret_region(fresh));
        rec = fresh;
        changed = false;
        validate(rec);
    } else {
        // A nonzero but wrong version clears changed, while a 0 result leaves changed as the
        // caller had it; both cases mark the section unread and fall back to defaults.
        if (version != 0)
            changed = false;
        qcall_config_file::mark_unread(ctx, version);
        set_defaults(rec);
    }
}

qcall_config_file::WriteResult save_to_site_file(tMainConfig& rec, bool& changed,
                                                 const qcall_config_file::tConfigFileContext& ctx,
                                                 const std::string& file_name, bool update)
{
    validate(rec);
    // A new key on every save; only the stored copy is scrambled.
    tMainConfig stored = rec;
    // Key is the low 16 bits of the millisecond program clock.
    stored.key = uint16_t(platform::program_clock().now_ms());
    simple_crypto::scramble_buffer(stored.key, kSecretSize, secret_region(stored));
    const auto result = record_family::write_record(ctx, file_name, update, kSection, bytes::of(stored));
    // Only a completed write clears changed.
    if (result == qcall_config_file::WriteResult::written)
        changed = false;
    return result;
}

uint32_t load_legacy(tMainConfig& rec, std::span<const uint8_t> maininfo)
{
    set_defaults(rec);
    // A span shorter than 269 bytes, including an empty one, leaves the defaults and returns 0.
    if (maininfo.size() < kLegacyMainInfoSize)
        return 0;
    // Example: bytes 08 00 09 00 give 0x0008 and 0x0009, so the format is 0x00080009.
    const uint32_t format =
        uint32_t(bytes::get_le16(maininfo, kLegacyFormatHigh)) << 16 | bytes::get_le16(maininfo, kLegacyFormatLow);
    if (maininfo[kLegacyFlags] & kLegacyRememberBit)
        rec.flags |= kRememberPassword;
    const uint16_t com = bytes::get_le16(maininfo, kLegacyComPort);
    rec.com_port = (com == 0 || com > kMaxComPort) ? 1 : com;
    // Copied raw; validate afterwards zeroes values above 32.
    rec.modem_port = bytes::get_le16(maininfo, kLegacyModemPort);
    // Device name is taken with record_text::peek over the 128 bytes starting at offset 14.
    record_text::set(rec.comm_device, record_text::peek(maininfo.subspan(kLegacyDevice, sizeof rec.comm_device)));
    // The caller needs the stored format word; validation replaces it with the current one.
    rec.format_word = format;
    validate(rec);
    return format;
}

const RecordUnit& record_unit()
{
    // Built once on first call and shared afterwards.
    static const RecordUnit unit =
        working_record_unit<tMainConfig, &config::WorkingConfig::main, set_defaults,
                            load_from_site_file, save_to_site_file>("main", kSection);
    return unit;
}

} // namespace main_config
