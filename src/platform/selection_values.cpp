/*
 * Builds and parses the values of the selection dialogs, "COM<n>" and "Direct to COM<n>". Both
 * parsers share one digit reader that yields 0 for anything that is not a plain number fitting 16
 * bits.
 */
#include "platform/selection_values.h"

namespace platform {

namespace {

constexpr const char kCom[] = "COM";
constexpr const char kDirectToCom[] = "Direct to COM";

// Digits must run to the end of the text: "COM12" gives 12, while "COM1a" and "COM" give 0.
// Reading stops once n reaches 10000, so "COM123456" leaves a digit unread and gives 0, and
// "COM70000" exceeds 0xFFFF and gives 0.
uint16_t number_from(const std::string& text, size_t pos)
{
    uint32_t n = 0;
    size_t i = pos;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && n < 10000; ++i)
        n = n * 10 + uint32_t(text[i] - '0');
    return i == pos || i != text.size() || n > 0xFFFF ? 0 : uint16_t(n);
}

} // namespace

std::string com_entry(int com_number) { return kCom + std::to_string(com_number); }

std::string direct_com_entry(int com_number) { return kDirectToCom + std::to_string(com_number); }

uint16_t com_number_of(const std::string& entry)
{
    return entry.compare(0, 3, kCom) == 0 ? number_from(entry, 3) : 0;
}

DeviceChoice parse_device_choice(const std::string& value)
{
    DeviceChoice c;
    c.device_name = value;
    if (const size_t at = value.find(kDirectToCom); at != std::string::npos) {
        c.kind = kSelectDirectCom;
        // sizeof counts the terminating null, hence the -1. The prefix may sit anywhere in the
        // value, but the digits after it must end the value.
        c.com_number = number_from(value, at + sizeof kDirectToCom - 1);
    }
    return c;
}

} // namespace platform
