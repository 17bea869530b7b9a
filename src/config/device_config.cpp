/*
 * Gives the device record's four sub-records (GPIO, character generator, telephone, COM port)
 * their defaults and field ranges, and loads and saves the record in the site file. set_defaults
 * and validate both run the per-sub-record functions in that order. A load accepts only a section
 * of the current version; any other version is marked unread and the record falls back to
 * defaults. record_unit binds these functions once, in a static unit, to the working
 * configuration's device member.
 */
#include "config/device_config.h"

#include "config/record_family.h"
#include "config/record_text.h"
#include "config/working_record_unit.h"

#include <algorithm>
#include <cstring>

namespace device_config {

namespace {

// Per-line defaults, also used index by index as the fallback when gpio_validate finds a line
// option above 7.
constexpr uint8_t kLineDefaults[14] = {2, 3, 5, 5, 4, 4, 4, 6, 7, 7, 4, 4, 4, 7};
constexpr uint8_t kComFixed = 5;
constexpr uint8_t kBaudDefault = 5; // 9600

// v outside lo..hi becomes fallback.
void keep_within(uint8_t& v, uint8_t lo, uint8_t hi, uint8_t fallback)
{
    if (v < lo || v > hi)
        v = fallback;
}

template <class T>
void zero(T& field)
{
    std::memset(&field, 0, sizeof field);
}

// Only these two protocols keep the begin and end tags; all others have them cleared.
bool carries_tags(uint16_t protocol) { return protocol == kProtocolLogText || protocol == kProtocolNewsFeed; }

} // namespace

void gpio_set_defaults(tGpioConfig& rec)
{
    rec = tGpioConfig{};
    std::memcpy(rec.line_options, kLineDefaults, sizeof kLineDefaults);
}

void scg_set_defaults(tScgConfig& rec)
{
    rec = tScgConfig{};
    rec.enable = 1;
    rec.colour = 3;
    rec.text_line = 2;
    rec.repeat = 1;
    rec.tune_line = 1;
    rec.tune_repeat = 1;
    rec.option = 2;
}

void telco_set_defaults(tTelcoConfig& rec)
{
    rec = tTelcoConfig{};
    rec.phone_timeout = 120;
    rec.modem_timeout = 5;
    rec.rings = 1;
}

void com_set_defaults(tComConfig& rec)
{
    rec = tComConfig{};
    rec.fixed = kComFixed;
    rec.baud = kBaudDefault;
}

void set_defaults(tDeviceConfig& rec)
{
    gpio_set_defaults(rec.gpio);
    scg_set_defaults(rec.scg);
    telco_set_defaults(rec.telco);
    com_set_defaults(rec.com);
}

// Defaults with COM zeroed, so fixed and baud are 0 until validate restores them.
tDeviceConfig initial_record()
{
    tDeviceConfig rec{};
    set_defaults(rec);
    zero(rec.com);
    return rec;
}

void gpio_validate(tGpioConfig& rec)
{
    // The reserved fields and the text are cleared on every validation.
    rec.reserved0 = rec.reserved2 = rec.reserved18 = 0;
    rec.reserved23 = 0;
    rec.reserved24 = rec.reserved32 = 0;
    zero(rec.reserved28);
    zero(rec.text);
    for (size_t i = 0; i < std::size(rec.line_options); ++i)
        keep_within(rec.line_options[i], 0, 7, kLineDefaults[i]);
    // With the range 1..1 and fallback 0, only 1 survives, and any other value becomes 0.
    keep_within(rec.virtual_controller, 1, 1, 0);
    keep_within(rec.zone_routing_a, 0, 2, 0);
    keep_within(rec.zone_routing_b, 0, 2, 0);
    // Zone routing needs both values.
    if (rec.zone_routing_a == 0 || rec.zone_routing_b == 0)
        rec.zone_routing_a = rec.zone_routing_b = 0;
    for (uint8_t& option : rec.options)
        keep_within(option, 0, 7, 0);
}

void scg_validate(tScgConfig& rec)
{
    // Keeps only the two enable bits.
    rec.enable &= 3;
    keep_within(rec.mode, 0, 2, 0);
    keep_within(rec.colour, 0, 4, 3);
    keep_within(rec.text_line, 1, 11, 2);
    keep_within(rec.repeat, 1, 9, 1);
    keep_within(rec.tune_line, 1, 11, 1);
    keep_within(rec.tune_repeat, 1, 9, 1);
    keep_within(rec.option, 1, 9, 2);
    rec.reserved8 = 0;
    zero(rec.text);
}

void telco_validate(tTelcoConfig& rec)
{
    keep_within(rec.phone_timeout, 30, 240, 120);
    // Rounds down to a multiple of 5 after clamping, for example 127 to 125. The bounds are
    // multiples of 5, so the result stays in range.
    rec.phone_timeout -= rec.phone_timeout % 5;
    keep_within(rec.modem_timeout, 1, 30, 5);
    keep_within(rec.rings, 1, 9, 1);
    zero(rec.text);
}

void com_validate(tComConfig& rec)
{
    if (rec.protocol > 8)
        rec.protocol = 0;
    rec.fixed = kComFixed;
    keep_within(rec.baud, 2, 7, kBaudDefault);
    // The tags are kept, clamped to capacity, only for protocols 6 and 7. Otherwise the tags and
    // the reserved bytes are zeroed.
    if (carries_tags(rec.protocol)) {
        record_text::clamp(rec.begin_tag);
        record_text::clamp(rec.end_tag);
    } else {
        zero(rec.begin_tag);
        zero(rec.end_tag);
        zero(rec.reserved);
    }
}

void validate(tDeviceConfig& rec)
{
    gpio_validate(rec.gpio);
    scg_validate(rec.scg);
    telco_validate(rec.telco);
    com_validate(rec.com);
}

void load_from_site_file(tDeviceConfig& rec, bool& changed, const qcall_config_file::tConfigFileContext& ctx)
{
    // Reads into a temporary, so rec is only replaced by a section of the current version.
    tDeviceConfig fresh{};
    const uint32_t version = record_family::read_record(ctx, kSection, bytes::of(fresh));
    // A nonzero version returned by the read clears the changed flag; a zero version leaves it as
    // it was.
    if (version != 0)
        changed = false;
    if (version == kSection.version) {
        rec = fresh;
        validate(rec);
    } else {
        // Older versions are not converted.
        qcall_config_file::mark_unread(ctx, version);
        set_defaults(rec);
    }
}

qcall_config_file::WriteResult save_to_site_file(tDeviceConfig& rec, bool& changed,
                                                 const qcall_config_file::tConfigFileContext& ctx,
                                                 const std::string& file_name, bool update)
{
    // The record is passed to the shared saver with validate as its checking step.
    return record_family::save_record(rec, changed, ctx, file_name, update, kSection, validate);
}

const RecordUnit& record_unit()
{
    static const RecordUnit unit =
        working_record_unit<tDeviceConfig, &config::WorkingConfig::device, set_defaults,
                            load_from_site_file, save_to_site_file>("device", kSection);
    return unit;
}

} // namespace device_config
