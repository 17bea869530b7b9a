/*
 * Reads and writes the length-prefixed text fields of records and converts them to and from device
 * text. get clamps the length byte in place and then reads through peek, while peek clamps only
 * its local copy. set cuts the text to the capacity and zero-fills the rest. field_to_device
 * chains peek into to_device, and field_from_device chains from_device into set.
 */
#include "config/record_text.h"

#include <algorithm>
#include <cstring>

namespace record_text {

uint8_t clamp(std::span<uint8_t> field)
{
    if (field.empty())
        return 0;
    // The capacity is the field size less its length byte. In a 9-byte field the capacity is 8, so
    // a stored length of 12 is rewritten as 8.
    const size_t capacity = field.size() - 1;
    if (field[0] > capacity)
        field[0] = uint8_t(capacity);
    return field[0];
}

std::string peek(std::span<const uint8_t> field)
{
    if (field.empty())
        return {};
    // The length is limited here without writing, so a read-only field whose length byte is too
    // large still yields at most size-1 characters.
    const size_t n = std::min<size_t>(field[0], field.size() - 1);
    return std::string(reinterpret_cast<const char*>(field.data() + 1), n);
}

std::string get(std::span<uint8_t> field)
{
    clamp(field);
    return peek(field);
}

void set(std::span<uint8_t> field, std::string_view text)
{
    if (field.empty())
        return;
    const size_t n = std::min(text.size(), field.size() - 1);
    field[0] = uint8_t(n);
    std::memcpy(field.data() + 1, text.data(), n);
    // The tail is zeroed so that bytes of a longer earlier text do not stay behind the new one.
    std::fill(field.begin() + 1 + long(n), field.end(), uint8_t(0));
}

void to_device(std::span<uint8_t> dst, std::string_view text)
{
    const size_t n = std::min(text.size(), dst.size());
    for (size_t i = 0; i < n; ++i)
        dst[i] = is_device_char(uint8_t(text[i])) ? uint8_t(text[i]) : kStandIn;
    std::fill(dst.begin() + long(n), dst.end(), uint8_t(0));
}

std::string from_device(std::span<const uint8_t> src, size_t capacity)
{
    std::string out;
    // Reading stops at the first byte outside 32..126. This includes the zero fill that to_device
    // writes, so that fill ends the text.
    for (size_t i = 0; i < src.size() && i < capacity; ++i) {
        if (!is_device_char(src[i]))
            break;
        out.push_back(char(src[i]));
    }
    return out;
}

void field_to_device(std::span<uint8_t> dst, std::span<const uint8_t> lp_field)
{
    to_device(dst, peek(lp_field));
}

void field_from_device(std::span<uint8_t> lp_field, std::span<const uint8_t> src)
{
    // The limit passed is the field's capacity, so set never has to cut the text again.
    if (lp_field.empty())
        return;
    set(lp_field, from_device(src, lp_field.size() - 1));
}

} // namespace record_text
