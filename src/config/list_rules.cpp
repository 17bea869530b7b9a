/*
 * Packs the little-endian code lists of device records in place, inside the record's own bytes.
 */
#include "config/list_rules.h"

namespace list_rules {

uint32_t pack_codes(std::span<uint8_t> codes, uint32_t empty, bool (*valid)(uint32_t))
{
    const size_t slots = codes.size() / 4;
    uint32_t count = 0;
    for (size_t i = 0; i < slots; ++i) {
        // Slot i is read before slot count is written, and count never exceeds i, so no code is
        // overwritten before it is read.
        const uint32_t code = bytes::get_le32(codes, 4 * i);
        if (valid(code))
            bytes::put_le32(codes, 4 * count++, code);
    }
    for (size_t i = count; i < slots; ++i)
        bytes::put_le32(codes, 4 * i, empty);
    return count;
}

uint32_t pack_locations(std::span<uint8_t> codes, uint32_t empty)
{
    if (codes.size() < 4)
        return 0;
    // Example: the codes {0, 600, ...} are taken as unrestricted without any check. Every place is
    // set to `empty`, then the first code is set back to 0, and the count is 1.
    const bool unrestricted = bytes::get_le32(codes, 0) == 0;
    const uint32_t count = unrestricted ? 0 : pack_codes(codes, empty, valid_location);
    if (count > 0)
        return count;
    pack_codes(codes, empty, [](uint32_t) { return false; });
    bytes::put_le32(codes, 0, 0);
    return 1;
}

} // namespace list_rules
