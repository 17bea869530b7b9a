// The paged users block of the device.
#include "util/byte_order.h"
#include "config/record_text.h"
#include "config/user_config.h"

namespace user_config {

namespace {

// Each page payload opens with 4 bytes: byte 1 holds the first index and byte 3 the number of
// entries, while bytes 0 and 2 stay zero.
constexpr size_t kPageHeader = 4;
// On the outgoing first page these 4 bytes hold the user count (byte 5), the PIN length (6) and
// the text length (7). A reply carries only these 4 bytes ahead of its entries, with no page
// header: the count is 16-bit at 0..1, then the PIN length and text length.
constexpr size_t kTableHead = 4; // first page only
// Each entry takes one 128-byte slot, and every field sits at the same offset as in tUserEntry.
constexpr size_t kSlot = sizeof(tUserEntry);
constexpr size_t kPinAt = offsetof(tUserEntry, pin), kPasswordAt = offsetof(tUserEntry, password),
                 kNameAt = offsetof(tUserEntry, name), kLocationsAt = offsetof(tUserEntry, locations),
                 kDeviceDataAt = offsetof(tUserEntry, device_data);

// A count of 32 is refused, so the whole table never fits in one page.
bool page_in_range(int first, int count) { return first >= 0 && first < kEntries && count >= 1 && count < kEntries; }

// The count is clipped to the end of the table: first 28 with count 10 gives 4 entries.
int page_entries(int first, int count) { return std::min(count, kEntries - first); }

// Numbers go out big-endian and device_data is copied raw. Reserved and key are never written, so
// they keep the zeros of the freshly built payload.
void entry_to_device(const tUserEntry& e, bytes::Out slot)
{
    bytes::put_be16(slot, 0, e.id);
    bytes::put_be16(slot, 2, e.interfaces);
    bytes::put_be16(slot, 4, e.permissions);
    bytes::put_be16(slot, 6, e.options);
    record_text::field_to_device(slot.subspan(kPinAt, sizeof e.pin), e.pin);
    record_text::field_to_device(slot.subspan(kPasswordAt, sizeof e.password), e.password);
    record_text::field_to_device(slot.subspan(kNameAt, sizeof e.name), e.name);
    for (size_t i = 0; i < kUserLocations; ++i)
        bytes::put_be32(slot, kLocationsAt + 4 * i, e.locations[i]);
    bytes::copy_in(slot, kDeviceDataAt, bytes::of(e), kDeviceDataAt, sizeof e.device_data);
}

// The entry is zeroed first, so reserved and key come back as zero. Only 8 PIN characters are
// looked at, and only the prefix that check_pin accepts is stored. An entry that validate_entry
// finds unusable is cleared whole, and its result is not reported.
void entry_from_device(tUserEntry& e, bytes::In slot)
{
    e = tUserEntry{};
    e.id = bytes::get_be16(slot, 0);
    e.interfaces = bytes::get_be16(slot, 2);
    e.permissions = bytes::get_be16(slot, 4);
    e.options = bytes::get_be16(slot, 6);
    const std::string pin = record_text::from_device(slot.subspan(kPinAt, sizeof e.pin), kPinChecked);
    record_text::set(e.pin, std::string_view(pin).substr(0, check_pin(pin)));
    record_text::field_from_device(e.password, slot.subspan(kPasswordAt, sizeof e.password));
    record_text::field_from_device(e.name, slot.subspan(kNameAt, sizeof e.name));
    for (size_t i = 0; i < kUserLocations; ++i)
        e.locations[i] = bytes::get_be32(slot, kLocationsAt + 4 * i);
    bytes::copy_in(bytes::of(e), kDeviceDataAt, slot, kDeviceDataAt, sizeof e.device_data);
    validate_entry(e);
}

} // namespace

// The table is validated, and so may be changed, before its head is written. Size example: first 0
// and count 31 give 4 + 4 + 31 × 128 = 4000 bytes; first 31 and count 5 give 4 + 128 = 132 bytes.
std::vector<uint8_t> to_device_page(int first, int count, tUserTable& table)
{
    if (!page_in_range(first, count))
        return {};
    const int n = page_entries(first, count);
    const bool first_page = first == 0;
    std::vector<uint8_t> payload(kPageHeader + (first_page ? kTableHead : 0) + size_t(n) * kSlot, 0);
    const bytes::Out out(payload);
    out[1] = uint8_t(first);
    out[3] = uint8_t(n);
    size_t at = kPageHeader;
    if (first_page) {
        validate(table);
        out[5] = table.count;
        out[6] = table.pin_length;
        out[7] = table.text_length;
        at += kTableHead;
    }
    // Entries without an id are skipped, leaving zero slots at the end.
    for (int i = first; i < first + n; ++i) {
        const tUserEntry& e = table.entries[i];
        // Only the slot pointer advances for written entries, so the kept entries pack forward.
        if (e.id < kFirstId)
            continue;
        entry_to_device(e, out.subspan(at, kSlot));
        at += kSlot;
    }
    return payload;
}

// A short reply is refused before the table is touched. Slots are overwritten in place, and the
// table head is read only when first is 0.
bool from_device_page(int first, int count, tUserTable& table, std::span<const uint8_t> reply)
{
    if (!page_in_range(first, count))
        return false;
    const int n = page_entries(first, count);
    const bool first_page = first == 0;
    const size_t head = first_page ? kTableHead : 0;
    if (reply.size() < head + size_t(n) * kSlot)
        return false;
    if (first_page) {
        // The 16-bit count is cut to its low byte.
        table.count = uint8_t(bytes::get_be16(reply, 0));
        table.pin_length = reply[2];
        table.text_length = reply[3];
    }
    for (int k = 0; k < n; ++k)
        entry_from_device(table.entries[first + k], reply.subspan(head + size_t(k) * kSlot, kSlot));
    return true;
}

} // namespace user_config
