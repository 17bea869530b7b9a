/*
 * Reads and writes little-endian integers of up to 8 bytes at a field's offset, sign-extending on
 * read when the field is signed.
 */
#include "ui/bind/field_row.h"

namespace binding {

int64_t get_number(std::span<const uint8_t> record, const Field& f)
{
    uint64_t u = 0;
    for (size_t i = 0; i < f.size && i < 8; ++i)
        u |= uint64_t(record[f.offset + i]) << (8 * i);
    // Example: a signed 2-byte field holding FE FF has bit 15 set, so the upper bits fill with
    // ones, giving -2.
    if (f.is_signed && f.size < 8 && (u >> (8 * f.size - 1) & 1))
        u |= ~uint64_t(0) << (8 * f.size);
    return int64_t(u);
}

void put_number(std::span<uint8_t> record, const Field& f, int64_t value)
{
    const uint64_t u = uint64_t(value);
    for (size_t i = 0; i < f.size && i < 8; ++i)
        record[f.offset + i] = uint8_t(u >> (8 * i));
}

} // namespace binding
