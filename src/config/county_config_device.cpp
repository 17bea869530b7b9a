// The county block of the device, and the per-county reply of older firmware.
#include "util/byte_order.h"
#include "config/county_config.h"

#include <utility>

namespace county_config {

namespace {

// Byte offsets in the device block: the slot count is at byte 1, the licence slot index at byte 3,
// and the packed county slots start at byte 4.
constexpr size_t kCountAt = 1, kLicenceAt = 3, kSlotsAt = 4;
constexpr size_t kSlot = sizeof(tCountyEntry);
constexpr size_t kPageMinimum = 96;
constexpr size_t kFirstPageDataAt = 7;

// Writes one entry big-endian at fixed offsets: fips at 0..3, state at 4..5, parts at 6..7, value
// at 8..11, reserved12 at 12..15 and flag16 at byte 16.
void entry_to_device(const tCountyEntry& e, bytes::Out slot)
{
    bytes::put_be32(slot, 0, e.fips);
    bytes::put_be16(slot, 4, e.state);
    bytes::put_be16(slot, 6, e.parts);
    bytes::put_be32(slot, 8, e.value);
    bytes::put_be32(slot, 12, e.reserved12);
    slot[16] = e.flag16;
}

// Inverse of entry_to_device; it fills a zeroed entry from the same offsets.
tCountyEntry entry_from_device(bytes::In slot)
{
    tCountyEntry e{};
    e.fips = bytes::get_be32(slot, 0);
    e.state = bytes::get_be16(slot, 4);
    e.parts = bytes::get_be16(slot, 6);
    e.value = bytes::get_be32(slot, 8);
    e.reserved12 = bytes::get_be32(slot, 12);
    e.flag16 = slot[16];
    return e;
}

} // namespace

// Validates the table in place, then writes only the entries with a valid FIPS into consecutive
// slots, so skipped entries leave no gap. For example, valid, invalid, valid fills slots 0 and 1
// with a count of 2. The licence byte stays 0.
std::vector<uint8_t> to_device(tCountyTable& table)
{
    validate(table);
    std::vector<uint8_t> payload(kBlockSize, 0);
    const bytes::Out out(payload);
    uint8_t used = 0;
    for (const tCountyEntry& e : table.entries) {
        if (!valid_fips(e.fips))
            continue;
        entry_to_device(e, out.subspan(kSlotsAt + used * kSlot, kSlot));
        ++used;
    }
    // An empty table still reports a count of 1, pointing at an all-zero slot.
    out[kCountAt] = used ? used : 1;
    return payload;
}

bool from_device(tCountyTable& table, std::span<const uint8_t> reply)
{
    // A short reply returns false and leaves the table untouched.
    if (reply.size() < kBlockSize)
        return false;
    table = tCountyTable{};
    // The licence index names a reply slot; the used slots are stored packed.
    int packed_of_slot[kEntries];
    int used = 0;
    for (int slot = 0; slot < kEntries; ++slot) {
        const tCountyEntry e = entry_from_device(reply.subspan(kSlotsAt + size_t(slot) * kSlot, kSlot));
        // -1 marks a reply slot that holds no valid county.
        packed_of_slot[slot] = -1;
        if (!valid_fips(e.fips))
            continue;
        packed_of_slot[slot] = used;
        table.entries[used++] = e;
    }
    const int licence = reply[kLicenceAt];
    // The licence byte indexes raw reply slots, so it is mapped to its packed position first. For
    // example, with slot 0 invalid and slots 1 and 2 valid, licence 2 maps to packed 1, and
    // entries 0 and 1 are swapped. A licence whose county is already packed first changes nothing.
    if (licence > 0 && licence < kEntries && packed_of_slot[licence] > 0)
        std::swap(table.entries[0], table.entries[packed_of_slot[licence]]);
    validate(table);
    return true;
}

// Reads one per-county page of older firmware. Page 0 carries 7 leading bytes before its data.
// Only fips, parts, flag16 and value are read, so state and reserved12 stay zero.
bool from_device_page(int index, std::span<const uint8_t> reply, tCountyTable& table)
{
    if (index < 0 || index >= kEntries || reply.size() < kPageMinimum)
        return false;
    const auto data = reply.subspan(index == 0 ? kFirstPageDataAt : 0);
    tCountyEntry& e = table.entries[index];
    e = tCountyEntry{};
    e.fips = bytes::get_be32(data, 0);
    e.parts = bytes::get_be16(data, 8);
    e.flag16 = data[52];
    // The value arrives as two 16-bit halves, low half first: 0x0001 at 54 and 0x0002 at 56 give 1
    // + 65536 × 2 = 131073.
    e.value = bytes::get_be16(data, 54) + 65536u * bytes::get_be16(data, 56);
    validate(table, index);
    return true;
}

} // namespace county_config
