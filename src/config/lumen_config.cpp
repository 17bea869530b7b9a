/*
 * Keeps the video overlay record: defaults taken from one template block, repair of each device
 * and of the display settings, loading and saving as a site-file section, store, delete and
 * compaction over the first 8 device slots, and import from the older database's two sections.
 * Every reset of a device copies block_template(), so an empty device and the default display
 * share one layout. After validation, storing or deleting, enabled follows the count of devices.
 */
#include "config/lumen_config.h"

#include "util/byte_order.h"
#include "config/list_rules.h"
#include "config/record_family.h"
#include "config/record_text.h"
#include "config/working_record_unit.h"

#include <algorithm>
#include <cstring>

namespace lumen_config {

namespace {

constexpr char kFixedText[] = "velkorn";
constexpr uint32_t kOpaque = 0xFF; // low byte of a colour word

// For example, colour_word(0x123456) gives 0x123456FF: the colour sits in the upper three bytes
// and the low byte is kOpaque.
constexpr uint32_t colour_word(uint32_t colour) { return colour << 8 | kOpaque; }

// Numbers kept within a range; anything else takes the default.
struct Range {
    uint32_t tLumenBlock::*field;
    uint32_t lowest;
    uint32_t highest;
    uint32_t fallback;
};

// Each fallback is also the template's default. validate_device applies these only after the
// address and port pass.
constexpr Range kDeviceRanges[] = {
    {&tLumenBlock::port, 1, 65535, 59901},
    {&tLumenBlock::stream_port, 1, 65535, 59902},
    {&tLumenBlock::input_trigger, 0, 1, 0},
    {&tLumenBlock::holdoff_input, 0, 1, 0},
    {&tLumenBlock::full_screen, 0, 1, 0},
    {&tLumenBlock::resolution, 1, 3, 1},
    {&tLumenBlock::show_alert_image, 0, 1, 0},
    {&tLumenBlock::image_x, 1, 850, 10},
    {&tLumenBlock::image_y, 1, 479, 10},
    {&tLumenBlock::show_logo, 0, 1, 0},
    {&tLumenBlock::logo_x, 1, 850, 10},
    {&tLumenBlock::logo_y, 1, 479, 400},
};

// validate_display checks these on the display block. The template carries the same defaults in
// every device block too.
constexpr Range kDisplayRanges[] = {
    {&tLumenBlock::static_position, 1, 479, 400},
    {&tLumenBlock::crawl_position, 1, 478, 440},
    {&tLumenBlock::crawl_speed, 1, 10, 2},
    {&tLumenBlock::crawl_repeats, 1, 99, 1},
    {&tLumenBlock::static_font, 1, 3, 2},
    {&tLumenBlock::static_size, 8, 40, 30},
    {&tLumenBlock::crawl_font, 1, 3, 2},
    {&tLumenBlock::crawl_size, 8, 80, 30},
};

// Words the device expects to hold one value.
struct Fixed {
    uint32_t tLumenBlock::*field;
    uint32_t value;
};
// These values are forced on every validated device and on the template, whatever was read.
constexpr Fixed kDeviceFixed[] = {
    {&tLumenBlock::fixed_8000, 8000}, {&tLumenBlock::fixed_572, 1}, {&tLumenBlock::fixed_596, 0},
    {&tLumenBlock::fixed_736, 1}};
constexpr Fixed kDisplayFixed[] = {
    {&tLumenBlock::display_600, 0}, {&tLumenBlock::display_740, 1}, {&tLumenBlock::display_756, 0}};

template <size_t N>
void apply(tLumenBlock& b, const Range (&ranges)[N])
{
    // A value outside lowest..highest becomes the fallback. For example, crawl_speed 0 or 11
    // becomes 2, while 5 stays.
    for (const auto& r : ranges)
        if (b.*r.field < r.lowest || b.*r.field > r.highest)
            b.*r.field = r.fallback;
}

template <size_t N>
void apply(tLumenBlock& b, const Fixed (&fixed)[N])
{
    for (const auto& f : fixed)
        b.*f.field = f.value;
}

template <size_t N>
void apply_defaults(tLumenBlock& b, const Range (&ranges)[N])
{
    for (const auto& r : ranges)
        b.*r.field = r.fallback;
}

void set_fixed_texts(tLumenBlock& b)
{
    record_text::set(b.text_188, kFixedText);
    record_text::set(b.text_316, kFixedText);
    record_text::set(b.text_444, "");
    record_text::set(b.text_608, "");
}

// The template is built once with every default, unrestricted locations (count 1, first code 0,
// rest empty), the fixed texts and the default colours.
tLumenBlock make_template()
{
    tLumenBlock b{};
    apply_defaults(b, kDeviceRanges);
    apply_defaults(b, kDisplayRanges);
    apply(b, kDeviceFixed);
    apply(b, kDisplayFixed);
    b.location_count = 1;
    std::fill(std::begin(b.locations), std::end(b.locations), list_rules::kNoLocation);
    b.locations[0] = 0;
    set_fixed_texts(b);
    const uint32_t text = 0xDDDDDD, edge = 0x101010;
    const uint32_t static_colours[] = {text, 0xD01010, edge};
    for (size_t i = 0; i < 3; ++i)
        b.static_colours[i] = colour_word(static_colours[i]);
    const uint32_t crawl_backgrounds[] = {0x10D010, 0x1010D0, 0xD01010, 0x1010D0};
    // The four crawl colour sets share the text and edge colours and differ only in background.
    for (size_t k = 0; k < 4; ++k) {
        b.crawl_colours[k][0] = colour_word(text);
        b.crawl_colours[k][1] = colour_word(crawl_backgrounds[k]);
        b.crawl_colours[k][2] = colour_word(edge);
    }
    return b;
}

// Counts the first 8 slots that have a nonzero address, port and location count. enabled is 1 when
// at least one counts.
void recount(tLumenConfig& rec)
{
    rec.count = uint32_t(std::count_if(std::begin(rec.devices), std::begin(rec.devices) + kDevices,
                                       [](const tLumenDevice& d) {
                                           return d.address != 0 && d.port != 0 && d.location_count != 0;
                                       }));
    rec.enabled = rec.count >= 1 ? 1 : 0;
}

// Only the 8 slots in use, so store, compact and delete never touch slots 8 to 14.
std::span<tLumenDevice> used_slots(tLumenConfig& rec) { return std::span(rec.devices).first(kDevices); }

} // namespace

const tLumenBlock& block_template()
{
    // Built on the first call and then shared by every reset.
    static const tLumenBlock block = make_template();
    return block;
}

void set_defaults(tLumenConfig& rec)
{
    rec.enabled = 0;
    rec.count = 0;
    // All 15 slots take the template, not only the 8 in use.
    std::fill(std::begin(rec.devices), std::end(rec.devices), block_template());
    rec.display = block_template();
}

void validate_device(tLumenDevice& d)
{
    // A device without a valid address and port is replaced by the template rather than repaired
    // field by field.
    if (!list_rules::valid_address(d.address) || !list_rules::valid_port(d.port)) {
        d = block_template();
        return;
    }
    // Only bits 0 to 3 survive.
    d.flags &= kDeviceFlagMask;
    if (d.stream_port == 0 || d.stream_port > 65535)
        d.stream_port = 59902;
    d.address_copy = d.address;
    apply(d, kDeviceFixed);
    // The locations are packed through the record's bytes. For example, {100, 600, 700, empty,
    // ...} becomes {600, 700, empty, ...} with count 2, because 100 is below 500.
    d.location_count =
        list_rules::pack_locations(list_rules::location_bytes<offsetof(tLumenBlock, locations)>(d), list_rules::kNoLocation);
    set_fixed_texts(d);
    record_text::clamp(d.name);
    apply(d, kDeviceRanges);
    // The range table has already forced full_screen to 0 or 1. The low byte becomes 0xFF with
    // full screen and 0 without.
    d.screen_colour = (d.screen_colour & ~kOpaque) | (d.full_screen ? kOpaque : 0);
}

void validate_display(tLumenDisplay& d)
{
    // The display keeps bits 1 to 3 only; bit 0 is a device flag.
    d.flags &= kDisplayFlagMask;
    apply(d, kDisplayFixed);
    apply(d, kDisplayRanges);
}

void validate(tLumenConfig& rec)
{
    validate_display(rec.display);
    // All 15 slots are validated, but only the first 8 are counted.
    for (auto& d : rec.devices)
        validate_device(d);
    rec.count = uint32_t(std::count_if(std::begin(rec.devices), std::begin(rec.devices) + kDevices, is_used));
    rec.enabled = rec.count >= 1 ? 1 : 0;
}

void load_from_site_file(tLumenConfig& rec, bool& changed, const qcall_config_file::tConfigFileContext& ctx)
{
    record_family::load_record(rec, changed, ctx, kSection, set_defaults, validate);
}

qcall_config_file::WriteResult save_to_site_file(tLumenConfig& rec, bool& changed,
                                                 const qcall_config_file::tConfigFileContext& ctx,
                                                 const std::string& file_name, bool update)
{
    return record_family::save_record(rec, changed, ctx, file_name, update, kSection, validate);
}

bool is_used(const tLumenDevice& d) { return list_rules::valid_address(d.address) && d.port != 0; }

// An invalid address never matches, so an empty slot is never reported as a duplicate.
int find_duplicate_address(uint32_t address, const tLumenConfig& rec, int skip)
{
    if (!list_rules::valid_address(address))
        return -1;
    for (int i = 0; i < kDevices; ++i)
        if (i != skip && rec.devices[i].address == address)
            return i;
    return -1;
}

int store_device(tLumenConfig& rec, const tLumenDevice& device, int slot)
{
    if (!is_used(device))
        return -1;
    // A slot from 0 to 7 wins. Otherwise a device with the same address is overwritten, and
    // failing that the first slot with address 0 is used.
    int at = slot >= 0 && slot < kDevices ? slot : find_duplicate_address(device.address, rec, -1);
    if (at < 0) {
        const auto slots = used_slots(rec);
        const auto free =
            std::find_if(slots.begin(), slots.end(), [](const tLumenDevice& d) { return d.address == 0; });
        if (free == slots.end())
            return -1;
        at = int(free - slots.begin());
    }
    // The device is stored as given. Only recount updates count and enabled.
    rec.devices[at] = device;
    recount(rec);
    return at;
}

void compact(tLumenConfig& rec)
{
    // Freed slots go back to the template rather than to zero.
    list_rules::compact(used_slots(rec), is_used, [](tLumenDevice& d) { d = block_template(); });
}

int delete_device(tLumenConfig& rec, uint32_t address, int slot)
{
    // Broadcast resets the whole record and returns 0, not a slot.
    if (address == list_rules::kBroadcast) {
        set_defaults(rec);
        return 0;
    }
    int result = -1;
    // A slot in range is cleared whatever it holds. Otherwise every slot with the address is
    // cleared and the last such index is returned.
    if (slot >= 0 && slot < kDevices) {
        rec.devices[slot] = block_template();
        result = slot;
    } else {
        // Address 0 would match every empty slot, so it is refused when no slot is given.
        if (address == 0)
            return -1;
        for (int i = 0; i < kDevices; ++i) {
            if (rec.devices[i].address == address) {
                rec.devices[i] = block_template();
                result = i;
            }
        }
    }
    // Compaction moves later devices down, so the returned index may afterwards hold another
    // device.
    compact(rec);
    recount(rec);
    return result;
}

void load_legacy(tLumenConfig& rec, std::span<const uint8_t> display_in, std::span<const uint8_t> devices)
{
    constexpr size_t kRowSize = 564;
    constexpr size_t kDisplayFlags = 136;
    constexpr size_t kDisplayPart = 596; // the older display settings fill the block from here
    set_defaults(rec);
    // If either section is short, the record stays at its defaults.
    if (display_in.size() < kLegacyDisplaySize || devices.size() < kLegacyDevicesSize)
        return;
    std::vector<uint8_t> display(display_in.begin(), display_in.begin() + kLegacyDisplaySize);
    const uint32_t display_flags = bytes::get_le32(display, kDisplayFlags);
    // The flags word is cleared in the copy so it is not spread into the blocks with the other
    // display bytes. It is ORed into each device's flags and stored as rec.display.flags.
    bytes::put_le32(display, kDisplayFlags, 0);
    for (size_t i = 0; i < size_t(kDevices); ++i) {
        const auto row = devices.subspan(i * kRowSize, kRowSize);
        tLumenDevice& d = rec.devices[i];
        const auto out = bytes::of(d);
        d.flags = bytes::get_le32(row, 0) | display_flags;
        d.address = bytes::get_le32(row, 4);
        d.port = bytes::get_le32(row, 8);
        record_text::set(d.name, record_text::peek(row.subspan(380, sizeof d.name)));
        // Row bytes 12 to 27 fill stream_port, address_copy, fixed_8000 and location_count.
        bytes::copy_in(out, offsetof(tLumenBlock, stream_port), row, 12, 16);
        bytes::copy_in(out, offsetof(tLumenBlock, locations), row, 28, sizeof d.locations);
        record_text::set(d.text_188, record_text::peek(row.subspan(156, sizeof d.text_188)));
        record_text::set(d.text_316, record_text::peek(row.subspan(284, sizeof d.text_316)));
        record_text::set(d.text_444, record_text::peek(row.subspan(412, sizeof d.text_444)));
        // These 24 bytes run from fixed_572 up to resolution, ending just before fixed_596.
        bytes::copy_in(out, offsetof(tLumenBlock, fixed_572), row, 540, 24);
        // Block bytes 596 to 863 of every device take the older display settings (596 + 268 = 864,
        // the block's end).
        bytes::copy_in(out, kDisplayPart, display, 0, kLegacyDisplaySize);
    }
    bytes::copy_in(bytes::of(rec.display), kDisplayPart, display, 0, kLegacyDisplaySize);
    // The display flags travelled with every device; the display settings now hold them.
    rec.display.flags = display_flags;
    // Validation runs last, so a row with a bad address or port ends up as the template.
    validate(rec);
}

const RecordUnit& record_unit()
{
    static const RecordUnit unit =
        working_record_unit<tLumenConfig, &config::WorkingConfig::lumen, set_defaults,
                            load_from_site_file, save_to_site_file>("video overlay", kSection);
    return unit;
}

} // namespace lumen_config
