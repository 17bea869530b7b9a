/*
 * Composes the location part and the full header line of an EAS message from the ticked location
 * texts, the event text and a duration.
 */
#include "ui/encoder_header.h"

#include <cstdio>

namespace qdeck {

namespace {
constexpr size_t kCodeDigits = 5;
}

std::string location_string(const std::vector<std::string>& ticked_items)
{
    std::string out;
    for (const std::string& text : ticked_items)
        if (text.size() > kCodeDigits)
            out += "-0" + text.substr(text.size() - 1 - kCodeDigits, kCodeDigits);
    return out;
}

std::string encoder_header_line(const std::string& event_text, const std::string& locations, int hours, int minutes)
{
    char duration[16];
    // % 100 keeps each field to two digits; 1 hour 30 minutes gives "+0130-".
    std::snprintf(duration, sizeof duration, "+%02d%02d-", hours % 100, minutes % 100);
    return event_text.substr(0, 3) + locations + duration;
}

} // namespace qdeck
