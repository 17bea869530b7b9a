#pragma once
// Number texts, IPv4 address texts, the S-record hex checksum, and the byte
// swaps that turn PC integers into the device's big-endian fields.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QuorUtils {

// Upper-case hexadecimal digits. Width 1..8 gives exactly that many digits
// (zero-padded, keeping the low digits of a value that does not fit); any other
// width gives as few digits as the value needs.
std::string int_to_hex(uint32_t value, int width);
// The same with decimal digits; width 1..10 is exact.
std::string int_to_dec(uint32_t value, int width);
// Value of the first 8 characters as hex digits (either case); 0 when one of
// them is no hex digit or the text is empty.
uint32_t hex_to_int(std::string_view text);
// Value of one hex digit (either case); -1 for any other character.
int hex_digit(char c);
// The bytes of a text of hex pairs (either case); nothing when the length is
// odd or a character is no hex digit.
std::optional<std::vector<uint8_t>> hex_bytes(std::string_view text);
// Decimal value of the first 10 characters, optionally signed; 0 for anything
// that is not a whole number in range.
int32_t str_to_int(std::string_view text);

// IPv4 address value: the first number of the dotted text is the least
// significant byte, so the bytes in memory stand in network order. 0 when the
// text is no address.
uint32_t ip_from_text(std::string_view text);
std::string ip_to_text(uint32_t address);

// 255 minus the 8-bit sum of the hex pairs of `text`: the S-record checksum.
uint8_t hex_checksum(std::string_view text);

// a-z become A-Z; every other byte stays.
std::string upper_case(std::string_view text);
// Drops every byte below 33 at both ends.
std::string trim_text(std::string_view text);

constexpr uint16_t swap16(uint16_t v) { return uint16_t(v << 8 | v >> 8); }
constexpr uint32_t swap32(uint32_t v)
{
    return v << 24 | (v & 0xFF00u) << 8 | (v >> 8 & 0xFF00u) | v >> 24;
}

} // namespace QuorUtils
