// Private descriptors of an SCTE-18 recipient and the exception channels they
// carry, as the record holds them.
#include "util/byte_order.h"
#include "config/list_rules.h"
#include "config/scte18_config.h"
#include "config/scte18_descriptor_slot.h"

#include <algorithm>
#include <cstring>

namespace scte18_config {

using namespace slot_fields;

namespace {

// Removes the item at `index` by sliding every later item up one place, zeroing the slot that
// falls free at the end and lowering the count. An index outside 0..count-1 leaves the slot
// untouched. Example: with items A, B, C and index 0, B and C move to rows 0 and 1, row 2 is
// zeroed and the count becomes 2.
void delete_item(tScte18Descriptor& s, const ItemList& l, int index)
{
    const int count = item_count(s, l);
    if (index < 0 || index >= count)
        return;
    std::memmove(item_at(s, l, index), item_at(s, l, index + 1), size_t(count - 1 - index) * l.item_size);
    std::memset(item_at(s, l, count - 1), 0, l.item_size);
    set_item_count(s, l, count - 1);
}

// Items are compared as raw stored bytes, so callers must encode an item exactly as the list holds
// it. Example: the list is A, B, C and row 0 is edited to C. C is found at row 2, row 0 is deleted
// so the list becomes B, C, and the call returns 1.
int add_item(tScte18Descriptor& s, const ItemList& l, const uint8_t* item, int index)
{
    const int count = item_count(s, l);
    const bool editing = index >= 0 && index < count;
    for (int p = 0; p < count; ++p) {
        if (std::memcmp(item_at(s, l, p), item, l.item_size) != 0)
            continue;
        if (editing && index != p) {
            delete_item(s, l, index);
            if (index < p)
                --p; // the listed item moved up into the gap
        }
        return p;
    }
    // An edit that matches no listed item overwrites its row in place, so it succeeds even when
    // the list is at its maximum.
    if (editing) {
        std::memcpy(item_at(s, l, index), item, l.item_size);
        return index;
    }
    // Only a new item can fail: at l.max items the list is left as it was and -1 is returned.
    if (count >= l.max)
        return -1;
    std::memcpy(item_at(s, l, count), item, l.item_size);
    set_item_count(s, l, count + 1);
    return count;
}

// Forces the in-band identifier, turns any nonzero on byte into 1 and writes the item count back
// through set_item_count. It then resets to 0 every RF channel above kMaxRfChannel, both the
// details channel and each listed item. The program numbers are not checked.
void validate_inband(tScte18Descriptor& s)
{
    s.identifier = kInBandId;
    byte_at(s, kInBandOn) = byte_at(s, kInBandOn) ? 1 : 0;
    const int count = item_count(s, kInBandList);
    set_item_count(s, kInBandList, count);
    if (get16(s, kInBandRf) > kMaxRfChannel)
        put16(s, kInBandRf, 0);
    for (int i = 0; i < count; ++i) {
        const size_t rf = kInBandItems + size_t(i) * kInBandItemSize;
        if (get16(s, rf) > kMaxRfChannel)
            put16(s, rf, 0);
    }
}

// Only the identifier and the stored count are rewritten; the network, transport stream and
// service IDs are kept as they are.
void validate_nds(tScte18Descriptor& s)
{
    s.identifier = kNdsId;
    const int count = item_count(s, kNdsList);
    set_item_count(s, kNdsList, count);
}

// The length is fixed at 20. A selector outside 0..2 becomes 0, a PID outside 16..8190 becomes 16,
// a UDP port below 256 becomes 256, a GigE port other than 1 or 2 becomes 1, and program 0 becomes
// 1.
void validate_vendor(tScte18Descriptor& s)
{
    s.identifier = kVendorId;
    s.length = 20;
    const int32_t selector = int32_t(get32(s, kVendorSelector));
    if (selector < 0 || selector > 2)
        put32(s, kVendorSelector, 0);
    const uint16_t pid = get16(s, kVendorPid);
    if (pid < 16 || pid > 8190)
        put16(s, kVendorPid, 16);
    if (get16(s, kVendorUdpPort) < 256)
        put16(s, kVendorUdpPort, 256);
    const uint16_t gige = get16(s, kVendorGigePort);
    if (gige < 1 || gige > 2)
        put16(s, kVendorGigePort, 1);
    if (get16(s, kVendorProgram) == 0)
        put16(s, kVendorProgram, 1);
}

// The kind comes from the identifier and a minimum length. A slot that matches no kind is zeroed
// completely, so no leftover data bytes stay behind it.
void validate_slot(tScte18Descriptor& s)
{
    switch (descriptor_kind(s)) {
    case kRaw:
        s.identifier = kRawId;
        // A raw descriptor keeps at most 255 data bytes.
        s.length = std::min<uint16_t>(s.length, 255);
        break;
    case kInBand:
        validate_inband(s);
        break;
    case kNds:
        validate_nds(s);
        break;
    case kVendor:
        validate_vendor(s);
        break;
    case kEmpty:
        s = tScte18Descriptor{};
        break;
    }
}

} // namespace

// Each identifier needs a minimum length. Example: identifier kInBandId with length 5 is reported
// as kEmpty.
DescriptorKind descriptor_kind(const tScte18Descriptor& s)
{
    if (s.identifier == kInBandId && s.length >= 6)
        return kInBand;
    if (s.identifier == kNdsId && s.length >= 14)
        return kNds;
    if (s.identifier == kVendorId && s.length >= 20)
        return kVendor;
    if (s.identifier == kRawId && s.length >= 2)
        return kRaw;
    return kEmpty;
}

size_t descriptors_length(int count, std::span<const tScte18Descriptor, 4> slots)
{
    size_t total = 0;
    // The first empty slot ends the sum, so a gap hides the slots after it. Slots should be packed
    // before their length is measured.
    for (int i = 0; i < std::min(count, kDescriptorSlots); ++i) {
        if (descriptor_kind(slots[size_t(i)]) == kEmpty)
            break;
        total += 4 + size_t(slots[size_t(i)].length);
    }
    return total;
}

int pack_descriptors(std::span<tScte18Descriptor, 4> slots)
{
    const auto used = [](const tScte18Descriptor& s) { return descriptor_kind(s) != kEmpty; };
    // Keeps the slots that descriptor_kind reports as non-empty, using the lambda to zero slots.
    // The return value counts the non-empty slots after compaction.
    list_rules::compact(std::span<tScte18Descriptor>(slots), used,
                        [](tScte18Descriptor& s) { s = tScte18Descriptor{}; });
    return int(std::count_if(slots.begin(), slots.end(), used));
}

// Every slot is validated first. A running total of 4 + length is then kept, and any slot that
// pushes the total past 512 bytes is emptied. The total still includes the emptied slot, so every
// later non-empty slot is emptied too. Example: two raw slots of 255 bytes give 259 + 259 = 518,
// and the second one goes.
int validate_descriptors(std::span<tScte18Descriptor, 4> slots)
{
    size_t total = 0;
    for (auto& s : slots) {
        validate_slot(s);
        if (descriptor_kind(s) == kEmpty)
            continue;
        total += 4 + size_t(s.length);
        if (total > kMaxDescriptorBytes)
            s = tScte18Descriptor{};
    }
    return pack_descriptors(slots);
}

void flag_vendor_descriptor(tScte18Entry& e)
{
    // Only slot 0 decides the flag; a vendor descriptor in any later slot leaves the bit cleared.
    if (descriptor_kind(e.descriptors[0]) == kVendor)
        e.flags |= kFlagVendorDescriptor;
    else
        e.flags &= uint8_t(~kFlagVendorDescriptor);
}

void clear_raw_descriptor(tScte18Descriptor& s)
{
    // The length stays 0, below the raw minimum of 2, so descriptor_kind reports this slot as
    // kEmpty until a length is set.
    s = tScte18Descriptor{};
    s.identifier = kRawId;
}

void clear_inband_descriptor(tScte18Descriptor& s)
{
    s = tScte18Descriptor{};
    s.identifier = kInBandId;
    // 6 is the smallest length descriptor_kind accepts as in-band.
    s.length = 6;
}

void clear_nds_descriptor(tScte18Descriptor& s)
{
    s = tScte18Descriptor{};
    s.identifier = kNdsId;
    // 14 is the smallest length descriptor_kind accepts as NDS.
    s.length = 14;
}

// Writes the defaults and validates them, then stores the selector that was asked for. A selector
// outside 0..2 is stored as -1, not as the 0 that validate_vendor would give.
void clear_vendor_descriptor(tScte18Descriptor& s, int32_t selector)
{
    s = tScte18Descriptor{};
    s.identifier = kVendorId;
    s.length = 20;
    put32(s, kVendorSelector, uint32_t(selector));
    put16(s, kVendorPid, 16);
    put16(s, kVendorUdpPort, 256);
    put16(s, kVendorGigePort, 1);
    put16(s, kVendorProgram, 1);
    validate_vendor(s);
    put32(s, kVendorSelector, uint32_t(selector >= 0 && selector <= 2 ? selector : -1));
}

int inband_exception_count(const tScte18Descriptor& s) { return item_count(s, kInBandList); }

InBandException inband_exception(const tScte18Descriptor& s, int index)
{
    // The index is not checked against the count here.
    const size_t off = kInBandItems + size_t(index) * kInBandItemSize;
    return {get16(s, off), get16(s, off + 2)};
}

int nds_exception_count(const tScte18Descriptor& s) { return item_count(s, kNdsList); }

NdsException nds_exception(const tScte18Descriptor& s, int index)
{
    const size_t off = kNdsItems + size_t(index) * kNdsItemSize;
    return {get16(s, off), get16(s, off + 2), get16(s, off + 4)};
}

void delete_inband_exception(tScte18Descriptor& s, int index) { delete_item(s, kInBandList, index); }
void delete_nds_exception(tScte18Descriptor& s, int index) { delete_item(s, kNdsList, index); }

int add_inband_exception(tScte18Descriptor& s, const InBandException& item, int index)
{
    // The item is written little-endian, in the stored layout, so add_item's byte comparison
    // matches items already in the list.
    uint8_t raw[kInBandItemSize];
    bytes::put_le16(raw, 0, item.rf_channel);
    bytes::put_le16(raw, 2, item.program_number);
    return add_item(s, kInBandList, raw, index);
}

int add_nds_exception(tScte18Descriptor& s, const NdsException& item, int index)
{
    uint8_t raw[kNdsItemSize];
    bytes::put_le16(raw, 0, item.network_id);
    bytes::put_le16(raw, 2, item.transport_stream_id);
    bytes::put_le16(raw, 4, item.service_id);
    return add_item(s, kNdsList, raw, index);
}

} // namespace scte18_config
