/*
 * Reads the boot loader's version text after its first 'V' as a major number of one or two digits,
 * a point, and a minor number of one or two digits. It returns major * 65536 + minor, or nothing
 * when the text does not fit.
 */
#include "firmware/boot_version.h"

namespace boot_version {
namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::optional<uint32_t> from_reply(std::string_view reply)
{
    if (reply.size() > 5)
        reply = reply.substr(0, reply.find('\0'));
    const size_t v = reply.find('V');
    if (v == std::string_view::npos)
        return std::nullopt;
    const std::string_view text = reply.substr(v + 1);
    // point is 1 or 2, so the major number has one or two digits; 0 marks a text with no point in
    // either place.
    const size_t point = text.size() > 1 && text[1] == '.' ? 1 : text.size() > 2 && text[2] == '.' ? 2 : 0;
    // A point with nothing after it fails; "V3." gives point 1 and a text of size 2.
    if (point == 0 || point + 1 >= text.size())
        return std::nullopt;
    uint32_t major = 0;
    for (const char c : text.substr(0, point)) {
        if (!digit(c))
            return std::nullopt;
        major = major * 10 + uint32_t(c - '0');
    }
    uint32_t minor = 0;
    size_t digits = 0;
    for (; digits < 2 && point + 1 + digits < text.size() && digit(text[point + 1 + digits]); ++digits)
        minor = minor * 10 + uint32_t(text[point + 1 + digits] - '0');
    if (digits == 0)
        return std::nullopt;
    // Traced: "V3.09" gives point 1, major 3 and minor 9, so 3 * 65536 + 9 = 0x30009; "V12.5"
    // gives 0xC0005.
    return major * 65536 + minor;
}

} // namespace boot_version
