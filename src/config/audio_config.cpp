/*
 * Keeps the 64-byte audio record within its allowed values and moves it between defaults, the site
 * file, the older database and device payloads. Each path that reads data in ends in validate,
 * which replaces out-of-range fields with fallbacks instead of rejecting the record. to_device
 * also validates before copying the bytes out, so it changes the caller's record. Older two-part
 * replies are copied in and then patched: prompt, phone and level fall back to defaults and the
 * reserved bytes are cleared.
 */
#include "config/audio_config.h"

#include "config/record_family.h"
#include "config/working_record_unit.h"

#include <algorithm>
#include <cstring>

namespace audio_config {

namespace {

constexpr size_t kLegacyAudioSize = 18;
constexpr size_t kLegacyReceiverSize = 16;
constexpr uint8_t kReceiverFixed = 4;

// Highest channel index of each band: AM, FM, weather (162.400..162.550 MHz).
constexpr uint8_t kBandLastChannel[] = {120, 205, 6};

// Built once into kDefaults, so set_defaults and the fallbacks in validate read one shared copy.
tAudioConfig make_defaults()
{
    tAudioConfig d{};
    d.speaker_source = 15;
    d.output_source = 15;
    d.speaker_volume = 9;
    d.output_volume = 9;
    d.level_853 = 28;
    d.level_960 = 28;
    d.level_1562 = 48;
    d.level_2083 = 48;
    d.prompt_volume = 13;
    d.phone_volume = 9;
    d.level = 24;
    for (auto& r : d.receivers)
        r.fixed = kReceiverFixed;
    return d;
}

const tAudioConfig kDefaults = make_defaults();

void limit(uint8_t& v, uint8_t highest, uint8_t fallback)
{
    if (v > highest)
        v = fallback;
}

void validate_receiver(tReceiverEntry& r)
{
    limit(r.installed, 2, 0);
    limit(r.band, 2, 0);
    // Must follow the band check: it indexes kBandLastChannel by band, which the line before has
    // limited to 0..2. For example, FM allows channels up to 205, and weather only up to 6.
    limit(r.channel, kBandLastChannel[r.band], 0);
    r.fixed = kReceiverFixed;
}

// The second part of an older reply (or "EXPAUDIO"): four bytes per receiver.
void receivers_from_legacy(tAudioConfig& rec, std::span<const uint8_t> second)
{
    // The caller has already checked that there are 16 bytes. Each entry is zeroed first, so only
    // the first four bytes (installed, band, channel, fixed) come from the reply, and validate
    // later forces fixed back to 4.
    for (size_t k = 0; k < 4; ++k) {
        tReceiverEntry& r = rec.receivers[k];
        r = tReceiverEntry{};
        std::memcpy(&r, second.data() + 4 * k, 4);
    }
}

} // namespace

void set_defaults(tAudioConfig& rec) { rec = kDefaults; }

void validate(tAudioConfig& rec)
{
    // Only 0..5, 7 and 15 survive; 6 and everything above 7 become 15, so 15 passes through
    // unchanged.
    if (rec.speaker_source == 6 || rec.speaker_source > 7)
        rec.speaker_source = 15;
    limit(rec.output_source, 7, 15);
    // Bit 7 is dropped before the range check: 0x85 becomes 5 and is kept, while 0xC0 becomes 64,
    // which is over 31 and turns into 9.
    for (uint8_t* volume : {&rec.speaker_volume, &rec.output_volume}) {
        *volume &= 0x7F;
        limit(*volume, 31, 9);
    }
    for (uint8_t* tone : {&rec.level_853, &rec.level_960, &rec.level_1562, &rec.level_2083})
        *tone &= 0x7F;
    limit(rec.prompt_volume, 31, kDefaults.prompt_volume);
    limit(rec.phone_volume, 31, kDefaults.phone_volume);
    limit(rec.level, 48, kDefaults.level);
    for (auto& r : rec.receivers)
        validate_receiver(r);
}

void load_from_site_file(tAudioConfig& rec, bool& changed, const qcall_config_file::tConfigFileContext& ctx)
{
    record_family::load_record(rec, changed, ctx, kSection, set_defaults, validate);
}

qcall_config_file::WriteResult save_to_site_file(tAudioConfig& rec, bool& changed,
                                                 const qcall_config_file::tConfigFileContext& ctx,
                                                 const std::string& file_name, bool update)
{
    return record_family::save_record(rec, changed, ctx, file_name, update, kSection, validate);
}

std::vector<uint8_t> to_device(tAudioConfig& rec, bool keep_audio, bool keep_receivers)
{
    if (keep_audio && keep_receivers)
        return {};
    // Validation happens only when something is sent, and it is applied to the caller's record,
    // not to a copy.
    validate(rec);
    const auto b = bytes::of(rec);
    std::vector<uint8_t> payload(b.begin(), b.end());
    if (keep_audio)
        payload[0] = kKeepUnchanged;
    if (keep_receivers)
        payload[offsetof(tAudioConfig, receivers)] = kKeepUnchanged;
    return payload;
}

bool from_device(tAudioConfig& rec, std::span<const uint8_t> reply)
{
    if (reply.size() < sizeof(tAudioConfig))
        return false;
    // Only the first 64 bytes are used; any longer tail is ignored.
    std::memcpy(&rec, reply.data(), sizeof(tAudioConfig));
    validate(rec);
    return true;
}

bool from_device_legacy(tAudioConfig& rec, std::span<const uint8_t> first, std::span<const uint8_t> second)
{
    if (first.size() < kLegacyAudioSize || second.size() < kLegacyReceiverSize)
        return false;
    std::memcpy(&rec, first.data(), kLegacyAudioSize);
    // Bytes 8..10 of the older audio part are overwritten with defaults, so of the 18 bytes copied
    // only the first eight survive.
    rec.prompt_volume = kDefaults.prompt_volume;
    rec.phone_volume = kDefaults.phone_volume;
    rec.level = kDefaults.level;
    // Every reserved byte is cleared, the last one included.
    std::fill(std::begin(rec.reserved), std::end(rec.reserved), uint8_t(0));
    receivers_from_legacy(rec, second);
    validate(rec);
    return true;
}

void load_legacy(tAudioConfig& rec, bool& changed, std::span<const uint8_t> audiodat,
                 std::span<const uint8_t> expaudio)
{
    set_defaults(rec);
    if (from_device_legacy(rec, audiodat, expaudio)) {
        // The database kept the prompt and telephone volumes the device reply lacks.
        rec.prompt_volume = audiodat[16];
        rec.phone_volume = audiodat[17];
        validate(rec);
    }
    // Cleared whether or not the older sections were usable.
    changed = false;
}

const RecordUnit& record_unit()
{
    static const RecordUnit unit =
        working_record_unit<tAudioConfig, &config::WorkingConfig::audio, set_defaults,
                            load_from_site_file, save_to_site_file>("audio", kSection);
    return unit;
}

} // namespace audio_config
