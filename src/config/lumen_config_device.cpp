// The overlay devices' device block: 864 bytes per device, four a page, each
// carrying the shared display settings.
#include "util/byte_order.h"
#include "config/list_rules.h"
#include "config/lumen_config.h"
#include "config/paged_list.h"
#include "config/record_text.h"

#include <algorithm>
#include <bit>
#include <memory>

namespace lumen_config {

namespace {

// Texts of the block: offset, width on the wire, characters taken back.
struct Text {
    // Start of the text in the block; encode_block and decode_block use the same offset for the
    // block and for the wire entry.
    size_t offset;
    size_t width;
    // Most characters decode_block keeps from the device text; the last text keeps 123 although
    // its field is 128 bytes wide.
    size_t capacity;
};
// Word loops skip any 4-byte offset that falls inside one of these ranges; the texts are converted
// afterwards through record_text instead.
constexpr Text kTexts[] = {
    {offsetof(tLumenBlock, name), 32, 31},
    {offsetof(tLumenBlock, text_188), 128, 127},
    {offsetof(tLumenBlock, text_316), 128, 127},
    {offsetof(tLumenBlock, text_444), 128, 127},
    {offsetof(tLumenBlock, text_608), 128, 123},
};

// Chooses how each non-text 4-byte word is converted: address keeps little-endian order, colour is
// rotated by one byte and sent big-endian, speed is scaled and number is just sent big-endian.
enum class Word { number, address, colour, speed };

// Half-open test per text, so a text at offset o with width 32 covers o through o + 31 and o + 32
// is outside.
bool in_text(size_t offset)
{
    return std::any_of(std::begin(kTexts), std::end(kTexts),
                       [&](const Text& t) { return offset >= t.offset && offset < t.offset + t.width; });
}

bool in_range(size_t offset, size_t first, size_t bytes) { return offset >= first && offset < first + bytes; }

// Address and speed match only at their exact start offsets, while the two colour arrays match at
// every offset inside them, so each 4-byte colour entry gets the colour treatment; anything
// unmatched is a plain number.
Word word_kind(size_t offset)
{
    if (offset == offsetof(tLumenBlock, address) || offset == offsetof(tLumenBlock, address_copy))
        return Word::address;
    if (offset == offsetof(tLumenBlock, screen_colour) ||
        in_range(offset, offsetof(tLumenBlock, static_colours), sizeof(tLumenBlock::static_colours)) ||
        in_range(offset, offsetof(tLumenBlock, crawl_colours), sizeof(tLumenBlock::crawl_colours)))
        return Word::colour;
    if (offset == offsetof(tLumenBlock, crawl_speed))
        return Word::speed;
    return Word::number;
}

// The crawl speed travels in the device's own unit, by its resolution.
uint32_t speed_factor(uint32_t resolution)
{
    // Example: resolution 2 gives 60, so a stored speed of 3 goes out as 180 and decode_block
    // turns 180 back into 3.
    switch (resolution) {
    case 2:
        return 60;
    case 3:
        return 90;
    default: // 1, and anything a device should not report
        return 30;
    }
}

// The device's block with the display settings laid over it.
tLumenBlock merged(const tLumenDevice& device, const tLumenDisplay& display)
{
    // Starts from a copy of the device and keeps only its stream-audio bit, taking the bits under
    // kDisplayFlagMask from the display settings instead.
    tLumenBlock b = device;
    b.flags = (device.flags & kFlagStreamAudio) | (display.flags & kDisplayFlagMask);
    b.display_600 = display.display_600;
    b.show_static_text = display.show_static_text;
    // Every byte from display_740 up to, but not including, show_alert_image comes from the
    // display record at the same offsets, so the two records must share their layout over that
    // range.
    const size_t from = offsetof(tLumenBlock, display_740);
    const size_t to = offsetof(tLumenBlock, show_alert_image);
    bytes::copy_in(bytes::of(b), from, bytes::of(display), from, to - from);
    return b;
}

// Visits offsets 0, 4, 8 and so on below kBlockSize; out must hold a whole block, and the skipped
// text words are filled afterwards by field_to_device.
void encode_block(const tLumenBlock& b, std::span<uint8_t> out)
{
    const auto in = bytes::of(b);
    for (size_t off = 0; off < kBlockSize; off += 4) {
        if (in_text(off))
            continue;
        const uint32_t v = bytes::get_le32(in, off);
        switch (word_kind(off)) {
        case Word::address:
            bytes::put_le32(out, off, v);
            break;
        case Word::colour:
            // Example: 0x11223344 rotated right by 8 is 0x44112233, written as bytes 44 11 22 33;
            // decode_block undoes this with a big-endian read and a left rotation.
            bytes::put_be32(out, off, std::rotr(v, 8));
            break;
        case Word::speed:
            // The factor comes from the resolution in this same block, which decode_block has also
            // read back by the time it divides.
            bytes::put_be32(out, off, v * speed_factor(b.resolution));
            break;
        case Word::number:
            bytes::put_be32(out, off, v);
            break;
        }
    }
    for (const auto& t : kTexts)
        record_text::field_to_device(out.subspan(t.offset, t.width), in.subspan(t.offset, t.width));
}

// Fills `b` (zeroed) from one device entry; false when it names no device.
bool decode_block(std::span<const uint8_t> in, tLumenBlock& b)
{
    // Address is read little-endian and port big-endian, matching the encoding, and both are
    // checked before anything is written, so a rejected entry leaves b as the caller's zeroed
    // record.
    const uint32_t address = bytes::get_le32(in, offsetof(tLumenBlock, address));
    const uint32_t port = bytes::get_be32(in, offsetof(tLumenBlock, port));
    if (!list_rules::valid_address(address) || !list_rules::valid_port(port))
        return false;
    const auto out = bytes::of(b);
    for (size_t off = 0; off < kBlockSize; off += 4) {
        if (in_text(off))
            continue;
        switch (word_kind(off)) {
        case Word::address:
            bytes::put_le32(out, off, bytes::get_le32(in, off));
            break;
        case Word::colour:
            bytes::put_le32(out, off, std::rotl(bytes::get_be32(in, off), 8));
            break;
        case Word::number:
        // Speed is copied unscaled here because the resolution word may not have been written yet;
        // it is divided after the loop.
        case Word::speed: // once the resolution is known
            bytes::put_le32(out, off, bytes::get_be32(in, off));
            break;
        }
    }
    const uint32_t factor = speed_factor(b.resolution);
    // Reverses the encode scaling, but any raw value below the factor, including 0, becomes 2;
    // with resolution 1 (factor 30), 90 gives 3 and 29 gives 2.
    b.crawl_speed = b.crawl_speed < factor ? 2 : b.crawl_speed / factor;
    for (const auto& t : kTexts) {
        const auto field = out.subspan(t.offset, t.width);
        // Each text is read back as at most t.capacity characters and stored through
        // record_text::set.
        record_text::set(field, record_text::from_device(in.subspan(t.offset, t.width), t.capacity));
    }
    return true;
}

} // namespace

// Works on a validated and compacted copy held on the heap, so rec itself is left unchanged;
// paged_list::page clips the requested window to kDevices.
std::vector<uint8_t> to_device(int first, int devices, const tLumenConfig& rec)
{
    if (first < 0 || devices < 0)
        return {};
    auto packed = std::make_unique<tLumenConfig>(rec);
    validate(*packed);
    compact(*packed);
    const paged_list::Page page = paged_list::page(uint32_t(first), uint32_t(devices), kDevices);
    // A page with no devices that starts at device 0 still builds a message with an empty body; an
    // empty page anywhere else gives an empty vector.
    if (page.count == 0 && page.first != 0)
        return {}; // nothing to send
    // Blocks lie back to back, block i at i × kBlockSize, so with 864-byte blocks the third starts
    // at 1728.
    std::vector<uint8_t> body(size_t(page.count) * kBlockSize, 0);
    for (uint32_t i = 0; i < page.count; ++i)
        encode_block(merged(packed->devices[page.first + i], packed->display),
                     std::span(body).subspan(size_t(i) * kBlockSize, kBlockSize));
    // Enabled flag and device count come from the compacted copy, not from rec.
    return paged_list::build_program_page(page, kBlockSize, {packed->enabled, packed->count}, body);
}

// Negative arguments are clamped to 0 here, whereas to_device and from_device reject them.
std::vector<uint8_t> request(int first, int devices)
{
    return paged_list::build_query_page({uint32_t(std::max(first, 0)), uint32_t(std::max(devices, 0))}, kBlockSize);
}

// Each slot in the window is cleared before decoding, so an entry that fails decode_block leaves
// an empty device, and the loop still goes on to the next entry.
bool from_device(int first, int devices, std::span<const uint8_t> reply, tLumenConfig& rec)
{
    if (first < 0 || devices < 0)
        return false;
    const auto split = paged_list::parse_reply(reply, {uint32_t(first), uint32_t(devices)}, kBlockSize);
    if (!split)
        return false;
    // With a head in the reply, bytes 3 and 7 give the enabled flag and the device count, the
    // count capped at kDevices.
    if (split->head) {
        rec.enabled = reply[3];
        rec.count = std::min<uint32_t>(reply[7], kDevices);
    }
    // Entries past kDevices are ignored even when devices asks for more.
    for (int i = 0; i < devices && first + i < kDevices; ++i) {
        tLumenDevice& d = rec.devices[first + i];
        d = tLumenDevice{};
        if (!decode_block(split->entries.subspan(size_t(i) * kBlockSize, kBlockSize), d))
            continue;
        if (first + i == 0) {
            // The display settings come with the first device; an empty slot
            // carries none worth taking.
            rec.display = d;
            // Display settings take only the bits under kDisplayFlagMask, and their address and
            // port are zeroed since these belong to device 0.
            rec.display.flags = d.flags & kDisplayFlagMask;
            rec.display.address = 0;
            rec.display.port = 0;
        }
        // The inverse of merged: the device keeps only its stream-audio bit.
        d.flags &= kFlagStreamAudio; // the display flags belong to the display settings
    }
    return true;
}

} // namespace lumen_config
