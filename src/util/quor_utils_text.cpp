/*
 * Fixed-width number texts, hex parsing, IPv4 dotted texts and the S-record checksum. One digit
 * writer serves both int_to_hex and int_to_dec. hex_digit underlies both hex_bytes and hex_to_int.
 * ip_from_text parses each number with str_to_int, and ip_to_text writes each with int_to_dec.
 */
#include "util/quor_utils_text.h"

#include <algorithm>

namespace QuorUtils {

namespace {

// max_digits is the digit count of the largest uint32 in that base: 8 hex digits, 10 decimal.
struct Radix {
    uint32_t base;
    int max_digits;
};
constexpr Radix hex_radix{16, 8};
constexpr Radix dec_radix{10, 10};

// Digits are produced from the lowest up and then reversed. An exact width keeps only the low
// digits, so int_to_hex(0x12345, 4) gives "2345". The do-while still gives "0" for value 0 at
// width 0.
std::string digits(uint32_t value, int width, Radix r)
{
    static constexpr char symbols[] = "0123456789ABCDEF";
    const bool exact = width >= 1 && width <= r.max_digits;
    std::string out;
    do {
        out += symbols[value % r.base];
        value /= r.base;
    } while (exact ? int(out.size()) < width : value != 0);
    std::reverse(out.begin(), out.end());
    return out;
}

} // namespace

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::optional<std::vector<uint8_t>> hex_bytes(std::string_view text)
{
    if (text.size() % 2)
        return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = hex_digit(text[i]), low = hex_digit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // The first character of each pair is the high nibble: "A5" gives 0xA5.
        out.push_back(uint8_t(high << 4 | low));
    }
    return out;
}

std::string int_to_hex(uint32_t value, int width) { return digits(value, width, hex_radix); }

std::string int_to_dec(uint32_t value, int width) { return digits(value, width, dec_radix); }

uint32_t hex_to_int(std::string_view text)
{
    uint32_t value = 0;
    // Only the first 8 characters count. "123456789" gives 0x12345678, and a bad character beyond
    // the eighth is never looked at.
    for (char c : text.substr(0, 8)) {
        const int d = hex_digit(c);
        if (d < 0)
            return 0;
        value = value << 4 | uint32_t(d);
    }
    return value;
}

int32_t str_to_int(std::string_view text)
{
    // The sign is cut along with the digits, so it counts among the 10 characters. "-2147483648"
    // becomes "-214748364". At most 10 digits fit an int64 with no overflow.
    text = text.substr(0, 10);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return 0;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return 0;
    return int32_t(value);
}

uint32_t ip_from_text(std::string_view text)
{
    // The first three numbers end at a dot that stands at the 2nd to 4th
    // character of the rest; after the first two dots two more characters
    // must follow, after the third one.
    static constexpr size_t min_following[3] = {2, 2, 1};
    uint32_t address = 0;
    for (int octet = 0; octet < 4; ++octet) {
        std::string_view part = text;
        if (octet < 3) {
            const size_t dot = text.find('.');
            if (dot == std::string_view::npos || dot < 1 || dot > 3
                || text.size() - dot - 1 < min_following[octet])
                return 0;
            part = text.substr(0, dot);
            text.remove_prefix(dot + 1);
        }
        // A negative part such as "-1" converts to 0xFFFFFFFF and is refused by the 255 check.
        // Trailing junk makes str_to_int return 0, which is a valid octet.
        const uint32_t value = uint32_t(str_to_int(part));
        if (value > 255)
            return 0;
        address |= value << (8 * octet);
    }
    return address;
}

std::string ip_to_text(uint32_t address)
{
    std::string text;
    for (int octet = 0; octet < 4; ++octet) {
        if (octet)
            text += '.';
        text += int_to_dec(address >> (8 * octet) & 0xFF, 0);
    }
    return text;
}

uint8_t hex_checksum(std::string_view text)
{
    uint8_t sum = 0;
    // Each step adds one pair. A lone last character counts as a single digit, and a pair that is
    // not hex adds 0. "0300" sums to 3 and gives 252.
    for (size_t i = 0; i < text.size(); i += 2)
        sum = uint8_t(sum + hex_to_int(text.substr(i, 2)));
    return uint8_t(255 - sum);
}

std::string upper_case(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return out;
}

std::string trim_text(std::string_view text)
{
    // The test is on the unsigned byte, so space and control characters are dropped, while bytes
    // of 128 and above stay.
    auto blank = [](char c) { return static_cast<unsigned char>(c) < 33; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

} // namespace QuorUtils
