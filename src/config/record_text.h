#pragma once
// Texts inside records. On the PC a text is length-prefixed: one length byte,
// then `capacity` characters. Towards the device it is its characters alone,
// zero-filled to the field's width; from the device it runs up to the first
// byte outside 32..126.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace record_text {

// The field is the whole length-prefixed area: 1 + capacity bytes.
// Clamps the length byte to the capacity (in place) and returns the text.
std::string get(std::span<uint8_t> field);
// Read-only variant: the text with the length clamped, the field untouched.
std::string peek(std::span<const uint8_t> field);
// Stores `text` cut to the capacity; the bytes behind it are zeroed.
void set(std::span<uint8_t> field, std::string_view text);
// Clamps the length byte to the capacity; returns the clamped length.
uint8_t clamp(std::span<uint8_t> field);

// The characters a device text may hold; any other byte of a text goes to the
// device as kStandIn, so the text keeps its length and the device never sees
// a control character or a byte above 126.
inline bool is_device_char(uint8_t c) { return c >= 32 && c <= 126; }
inline constexpr uint8_t kStandIn = '?';

// Device side: writes the characters (no length byte) into `dst`, cut to its
// width, zero-filling the rest.
void to_device(std::span<uint8_t> dst, std::string_view text);
// Device side: reads characters while each is in 32..126, at most `capacity`.
std::string from_device(std::span<const uint8_t> src, size_t capacity);

// Device text of a length-prefixed field (through the clamp) into a payload field.
void field_to_device(std::span<uint8_t> dst, std::span<const uint8_t> lp_field);
// Device text into a length-prefixed field.
void field_from_device(std::span<uint8_t> lp_field, std::span<const uint8_t> src);

} // namespace record_text
