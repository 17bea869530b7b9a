// The SCTE-18 recipients' device block: 972-byte entries, two a page.
#include "util/byte_order.h"
#include "config/list_rules.h"
#include "config/paged_list.h"
#include "config/record_text.h"
#include "config/scte18_config.h"

#include <algorithm>
#include <memory>

namespace scte18_config {

namespace {

// Device entry offsets.
constexpr size_t kWord0 = 0;
// The fields follow word 0 at 4-byte steps. The 32 location words end at 176, the 48 five-byte
// exception items end at 456, and the 512 descriptor bytes end at 972, the entry size.
constexpr size_t kAddress = 4;
constexpr size_t kPort = 8;
constexpr size_t kName = 12;
constexpr size_t kNameWidth = 32;
constexpr size_t kLocationCount = 44;
constexpr size_t kLocations = 48;
constexpr size_t kAudioDuration = 176;
constexpr size_t kPid = 180;
constexpr size_t kDiscontinuity = 184;
constexpr size_t kSendTwice = 188;
constexpr size_t kRepeatRate = 192;
constexpr size_t kPacketSize = 196;
constexpr size_t kTransport = 200;
constexpr size_t kChannels = 204;
constexpr size_t kExceptionCount = 212;
constexpr size_t kExceptionItems = 216;
constexpr size_t kExceptionItemSize = 5;
constexpr size_t kDescriptorCount = 456;
constexpr size_t kDescriptorBytes = 460;

// Word 0.
constexpr int kGroupShift = 27;
// Word 0 holds the group in bits 27 and up, vendor and abort flags in bits 5 and 6 where the
// record keeps them, repeats in bits 2..4, crawl in bit 1 and start time in bit 0. Example: group
// 3, 5 repeats and crawl give 0x18000016.
constexpr int kRepeatsShift = 2;
constexpr uint32_t kRepeatsMask = 0x7;
constexpr uint32_t kExcludeCrawl = 1u << 1;
constexpr uint32_t kExcludeStart = 1u << 0;
constexpr uint32_t kFlagBits = kFlagVendorDescriptor | kFlagDisableAbort;

// Example: major channel 12 goes out as 0xFC0C, and decoding masks it back to 12.
constexpr uint16_t kChannelReserved = 0xFC00; // six reserved one-bits above a 10-bit channel
constexpr uint16_t kChannelMask = 0x03FF;
// decode_entry looks only at the first byte of an item: 0xFF means in-band and any other value
// means out-of-band.
constexpr uint8_t kInBandMark = 0xFF;
constexpr uint8_t kOutOfBandMark[] = {0x7F, 0xFF, 0xFF};
// Off is sent as 1, and only the value 2 decodes as on.
constexpr uint32_t kAudioDurationOn = 2;

uint16_t to_u16(uint32_t v) { return v > 0xFFFF ? 0 : uint16_t(v); } // out of range: validation's default
// Values above 0xFF are held at 0xFF instead of being cut to their low byte.
uint8_t to_u8(uint32_t v) { return v > 0xFF ? 0xFF : uint8_t(v); }

void encode_entry(const tScte18Entry& e, std::span<uint8_t> out)
{
    uint32_t w0 = uint32_t(e.group) << kGroupShift | (e.flags & kFlagBits) |
                  (uint32_t(e.initial_repeats) & kRepeatsMask) << kRepeatsShift;
    if (e.exclude_crawl_text)
        w0 |= kExcludeCrawl;
    if (e.exclude_start_time)
        w0 |= kExcludeStart;
    bytes::put_be32(out, kWord0, w0);
    // Written low byte first, and decode_entry reads it back the same way, so the stored byte
    // order survives the round trip.
    bytes::put_le32(out, kAddress, e.address);
    bytes::put_be32(out, kPort, e.port);
    record_text::field_to_device(out.subspan(kName, kNameWidth), e.name);
    bytes::put_be32(out, kLocationCount, e.location_count);
    for (size_t i = 0; i < list_rules::kLocationSlots; ++i)
        bytes::put_be32(out, kLocations + 4 * i, e.locations[i]);
    bytes::put_be32(out, kAudioDuration, e.audio_duration ? kAudioDurationOn : 1);
    bytes::put_be32(out, kPid, e.pid);
    bytes::put_be32(out, kDiscontinuity, e.discontinuity ? 1 : 0);
    bytes::put_be32(out, kSendTwice, e.send_twice ? 1 : 0);
    bytes::put_be32(out, kRepeatRate, e.repeat_rate);
    bytes::put_be32(out, kPacketSize, e.packet_size);
    bytes::put_be32(out, kTransport, e.transport);
    bytes::put_be16(out, kChannels, e.details_source_id);
    bytes::put_be16(out, kChannels + 2, uint16_t(kChannelReserved | (e.details_major & kChannelMask)));
    bytes::put_be16(out, kChannels + 4, uint16_t(kChannelReserved | (e.details_minor & kChannelMask)));
    bytes::put_be16(out, kChannels + 6, e.audio_source_id);
    // The exception items go packed.
    uint32_t sent = 0;
    // All 48 slots are scanned, not just exception_count. Items of kind 1 or 2 are written back to
    // back, and other kinds leave no gap.
    for (const auto& x : e.exceptions) {
        const size_t at = kExceptionItems + kExceptionItemSize * sent;
        if (x.kind == kExceptionInBand) {
            out[at] = kInBandMark;
            bytes::put_be16(out, at + 1, uint16_t(kChannelReserved | (x.first & kChannelMask)));
            bytes::put_be16(out, at + 3, uint16_t(kChannelReserved | (x.second & kChannelMask)));
        } else if (x.kind == kExceptionOutOfBand) {
            std::copy(std::begin(kOutOfBandMark), std::end(kOutOfBandMark), out.begin() + long(at));
            bytes::put_be16(out, at + 3, x.first);
        } else {
            continue;
        }
        ++sent;
    }
    bytes::put_be32(out, kExceptionCount, sent);
    uint32_t descriptor_bytes = 0;
    descriptors_to_device(e, out.subspan(kDescriptorBytes).first<kMaxDescriptorBytes>(), descriptor_bytes);
    // This word holds the number of descriptor bytes, not the number of descriptors.
    bytes::put_be32(out, kDescriptorCount, descriptor_bytes);
}

void decode_entry(std::span<const uint8_t> in, tScte18Entry& e)
{
    // The entry is zeroed first. Word 0 is decoded before the address check, so an entry with an
    // invalid address or port keeps its group, repeats and flags and nothing else.
    e = tScte18Entry{};
    const uint32_t w0 = bytes::get_be32(in, kWord0);
    e.group = uint8_t(w0 >> kGroupShift);
    e.initial_repeats = uint8_t((w0 >> kRepeatsShift) & kRepeatsMask);
    e.flags = uint8_t(w0 & kFlagBits); // "Disable Abort Messages" comes back too
    e.exclude_start_time = (w0 & kExcludeStart) ? 1 : 0;
    e.exclude_crawl_text = (w0 & kExcludeCrawl) ? 1 : 0;
    const uint32_t address = bytes::get_le32(in, kAddress);
    const uint32_t port = bytes::get_be32(in, kPort);
    if (!list_rules::valid_address(address) || !list_rules::valid_port(port))
        return;
    e.address = address;
    e.port = uint16_t(port);
    record_text::field_from_device(e.name, in.subspan(kName, kNameWidth));
    e.location_count = to_u8(bytes::get_be32(in, kLocationCount));
    for (size_t i = 0; i < list_rules::kLocationSlots; ++i)
        e.locations[i] = bytes::get_be32(in, kLocations + 4 * i);
    e.audio_duration = bytes::get_be32(in, kAudioDuration) == kAudioDurationOn ? 1 : 0;
    e.pid = to_u16(bytes::get_be32(in, kPid));
    e.discontinuity = bytes::get_be32(in, kDiscontinuity) ? 1 : 0;
    e.send_twice = bytes::get_be32(in, kSendTwice) ? 1 : 0;
    e.repeat_rate = to_u8(bytes::get_be32(in, kRepeatRate));
    e.packet_size = to_u16(bytes::get_be32(in, kPacketSize));
    e.transport = to_u8(bytes::get_be32(in, kTransport));
    e.details_source_id = bytes::get_be16(in, kChannels);
    e.details_major = bytes::get_be16(in, kChannels + 2) & kChannelMask;
    e.details_minor = bytes::get_be16(in, kChannels + 4) & kChannelMask;
    e.audio_source_id = bytes::get_be16(in, kChannels + 6);
    // A count above the 48 places is cut to them.
    const uint32_t exceptions = std::min<uint32_t>(bytes::get_be32(in, kExceptionCount), kExceptions);
    for (uint32_t i = 0; i < exceptions; ++i) {
        const size_t at = kExceptionItems + kExceptionItemSize * i;
        tScte18Exception& x = e.exceptions[i];
        if (in[at] == kInBandMark) {
            x.kind = kExceptionInBand;
            x.first = bytes::get_be16(in, at + 1) & kChannelMask;
            x.second = bytes::get_be16(in, at + 3) & kChannelMask;
        } else {
            // The minor channel of an out-of-band item stays 0, as the entry layout expects.
            x.kind = kExceptionOutOfBand;
            x.first = bytes::get_be16(in, at + 3);
        }
    }
    e.exception_count = uint16_t(exceptions);
    descriptors_from_device(bytes::get_be32(in, kDescriptorCount), in.subspan(kDescriptorBytes, kMaxDescriptorBytes),
                            e);
}

} // namespace

std::vector<uint8_t> to_device(int first, int entries, const tScte18List& rec)
{
    if (first < 0 || entries < 0)
        return {};
    // Validation and compaction work on a copy on the heap, so `rec` is left unchanged and the
    // 100616-byte list does not go on the stack.
    auto packed = std::make_unique<tScte18List>(rec);
    validate(*packed);
    compact(*packed);
    const paged_list::Page page = paged_list::page(uint32_t(first), uint32_t(entries), kEntries);
    if (page.count == 0 && page.first != 0)
        return {}; // nothing to send
    std::vector<uint8_t> body(size_t(page.count) * kEntrySize, 0);
    // Entry i of the page fills body bytes i*972 to i*972+971. Example: first 2 with 2 entries
    // encodes packed entries 2 and 3.
    for (uint32_t i = 0; i < page.count; ++i)
        encode_entry(packed->entries[page.first + i], std::span(body).subspan(size_t(i) * kEntrySize, kEntrySize));
    return paged_list::build_program_page(page, kEntrySize, {packed->enabled, packed->count}, body);
}

std::vector<uint8_t> request(int first, int entries)
{
    // Negative arguments are raised to 0.
    return paged_list::build_query_page({uint32_t(std::max(first, 0)), uint32_t(std::max(entries, 0))}, kEntrySize);
}

bool from_device(int first, int entries, std::span<const uint8_t> reply, tScte18List& rec)
{
    if (first < 0 || entries < 0)
        return false;
    const auto split = paged_list::parse_reply(reply, {uint32_t(first), uint32_t(entries)}, kEntrySize);
    if (!split)
        return false;
    if (split->head) {
        // The list head, when the reply carries one, is taken from reply bytes 3 and 7, with the
        // count capped at 64.
        rec.enabled = reply[3];
        rec.count = std::min<uint32_t>(reply[7], kEntries);
    }
    // Entries are decoded into the slots they occupy in the device list; requested slots past 63
    // are ignored.
    for (int i = 0; i < entries && first + i < kEntries; ++i)
        decode_entry(split->entries.subspan(size_t(i) * kEntrySize, kEntrySize), rec.entries[first + i]);
    return true;
}

} // namespace scte18_config
