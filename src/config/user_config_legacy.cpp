// Users of older firmware and of the older configuration database.
#include "util/byte_order.h"
#include "util/quor_utils_text.h"
#include "config/record_text.h"
#include "config/user_config.h"

namespace user_config {

namespace {

constexpr uint16_t kLegacyInterfaces = 12; // modem and telephone
constexpr uint16_t kLegacyPermissions = 224;
constexpr uint16_t kLegacyOptions = 15;
// These are offsets inside one 72-byte legacy record. entry_from_legacy reads the location
// big-endian, while load_legacy reads it little-endian.
constexpr size_t kLegacyLocationAt = 8, kLegacyNameAt = 40, kLegacyNameField = 32;
constexpr size_t kLegacyNumberAt = 4;
// load_legacy skips a record whose name is shorter than 2 characters.
constexpr size_t kLegacyMinName = 2;

// The PIN doubles as the password. Both callers pass an entry inside the table, and it is cleared
// before next_free_id reads the table, so the slot's earlier id plays no part in picking the new
// one.
void fill_legacy(tUserEntry& e, const tUserTable& table, std::string_view pin, std::string_view name,
                 uint32_t location)
{
    e = tUserEntry{};
    record_text::set(e.pin, pin);
    record_text::set(e.password, pin);
    record_text::set(e.name, name);
    e.id = next_free_id(table);
    e.interfaces = kLegacyInterfaces;
    e.permissions = kLegacyPermissions;
    e.options = kLegacyOptions;
    e.locations[0] = location;
}

} // namespace

// Record k fills entries[k + 1]. Once the range checks pass, the slot is cleared first, so a
// refused record leaves that slot empty. The PIN is the first 4 record bytes as text, and the name
// is read from byte 40 to the end of the record.
bool entry_from_legacy(int k, tUserTable& table, std::span<const uint8_t> record)
{
    if (k < 0 || k >= kLegacyRecords || record.size() < kLegacyRecordSize)
        return false;
    tUserEntry& e = table.entries[k + 1];
    e = tUserEntry{};
    const std::string_view pin(reinterpret_cast<const char*>(record.data()), kMinText);
    if (check_pin(pin) < kMinText)
        return false;
    fill_legacy(e, table, pin, record_text::from_device(record.subspan(kLegacyNameAt), kTextChecked),
                bytes::get_be32(record, kLegacyLocationAt));
    return validate_entry(e);
}

// An input shorter than 24 × 72 = 1728 bytes leaves the defaults in place with every id 0. Records
// are taken only when the number at byte 4 is 1..24.
void load_legacy(tUserTable& table, std::array<uint32_t, kEntries>& ids, std::span<const uint8_t> telusers)
{
    set_defaults(table);
    ids.fill(0);
    if (telusers.size() < kLegacyRecordSize * kLegacyRecords)
        return;
    for (int k = 0; k < kLegacyRecords; ++k) {
        const auto record = telusers.subspan(size_t(k) * kLegacyRecordSize, kLegacyRecordSize);
        const uint32_t number = bytes::get_le32(record, kLegacyNumberAt);
        const std::string name = record_text::peek(record.subspan(kLegacyNameAt, kLegacyNameField));
        if (number < 1 || number > uint32_t(kLegacyRecords) || name.size() < kLegacyMinName)
            continue;
        // The PIN text comes from the first little-endian word shifted right by 3 bits.
        const std::string pin = QuorUtils::int_to_dec(bytes::get_le32(record, 0) >> 3, int(kMinText));
        tUserEntry& e = table.entries[k + 1];
        fill_legacy(e, table, pin, name, bytes::get_le32(record, kLegacyLocationAt));
        // A user that validation drops hands back no id: its id may go to the next user.
        const uint16_t id = e.id;
        // The id is copied before validation, because an entry that is dropped is cleared whole,
        // and its id goes with it.
        if (validate_entry(e))
            ids[size_t(k)] = id;
    }
    // The whole table is validated once more after every record is in.
    validate(table);
}

} // namespace user_config
