// The plain-language reading of an EAS header:
// ZCZC-ORG-EEE-PSSCCC-PSSCCC+TTTT-JJJHHMM-LLLLLLLL-
#include "config/county_config.h"
#include "config/eas_config.h"
#include "config/eas_fips.h"
#include "config/endec_log.h"
#include "config/endec_log_tables.h"
#include "config/record_text.h"
#include "util/quor_utils_text.h"

#include <algorithm>
#include <optional>

namespace endec_log {

namespace {

// Anything before the first "ZCZC-" is ignored, and all offsets below count from its first 'Z'.
constexpr std::string_view kStart = "ZCZC-";
// Fewer characters than this from "ZCZC-" to the end yield an all-empty translation.
constexpr size_t kShortestHeader = 40;
// Per the format above, the originator sits at 5 to 7, the event at 9 to 11, and the locations
// start at 12 with a leading '-'.
constexpr size_t kOriginatorAt = 5, kEventAt = 9, kLocationsAt = 12, kCodeLength = 3;
constexpr size_t kLocationLength = 7; // -PSSCCC
constexpr size_t kShortestStationPart = 20;
// In "+TTTT-JJJHHMM-LLLLLLLL-" the identifier LLLLLLLL begins 14 characters after the '+'.
constexpr size_t kStationAt = 14, kStationLength = 8; // from the '+'
constexpr char kUnknownOriginator[] = "An Unknown Originator";
constexpr char kLocalAccess[] = "A Local Authority Initiated a Direct Community Access";

// Any non-digit gives nothing, and empty text gives 0.
std::optional<uint32_t> digits_value(std::string_view text)
{
    uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + uint32_t(c - '0');
    }
    return v;
}

// Gives the position of the first row with the code, or -1 when no row has it.
int event_index(std::string_view code)
{
    const auto& table = eas_config::EventDefaults;
    const auto it = std::find_if(table.begin(), table.end(), [code](const tEventDefault& e) { return e.code == code; });
    return it == table.end() ? -1 : int(it - table.begin());
}

// One location "-PSSCCC"; empty when it names no row of the FIPS tables.
std::string location_text(std::string_view location)
{
    // "-012345" has part digit 0, state "12" and code 12345. A part digit that is not a number
    // counts as 0, and 0 adds no part name.
    const unsigned part = (location[1] >= '0' && location[1] <= '9') ? unsigned(location[1] - '0') : 0;
    const auto state = digits_value(location.substr(2, 2));
    const auto code = digits_value(location.substr(2, 5));
    if (!state || !code)
        return {};
    const auto rows = eas_fips::counties();
    const size_t first = size_t(county_config::find_state(int(*state), {}));
    // The search starts at the state's first row. An index past the end is clamped to the end, so
    // the search then finds nothing.
    const auto it = std::find_if(rows.begin() + long(std::min(first, rows.size())), rows.end(),
                                 [&](const eas_fips::tFipsCounty& r) { return r.fips == *code; });
    if (it == rows.end())
        return {};
    std::string text;
    if (part > 0)
        text += std::string(county_config::part_name(part - 1)) + " ";
    // For marine states, the marine area's name for the code stands in place of the row's name.
    text += is_marine_state(it->state) ? marine_area_name(*code) : it->name;
    // GCC 12 takes the inlined insert of a literal in front of a string for an overlapping copy (GCC bug 105651).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    if (*code % 1000 != 0 && !it->code.empty())
        text += " " + std::string(it->code);
#pragma GCC diagnostic pop
    // Each location ends in ", ", which the caller turns into the sentence's end.
    return text + ", ";
}

std::string station_identifier(std::string_view rest)
{
    const size_t plus = rest.find('+');
    // Fewer than 20 characters from the '+' onward means there is no identifier.
    if (plus == std::string_view::npos || rest.size() - plus < kShortestStationPart)
        return {};
    std::string_view id = rest.substr(plus).substr(std::min(kStationAt, rest.size() - plus)).substr(0, kStationLength);
    if (!id.empty() && id.back() == '-')
        id.remove_suffix(1);
    return QuorUtils::trim_text(id);
}

} // namespace

EasTranslation translate_eas_header(const elogEAS& rec, std::string_view zone)
{
    const size_t start = rec.header.find(kStart);
    // Without "ZCZC-", or with a header too short after it, the result stays all empty.
    if (start == std::string::npos || rec.header.size() - start < kShortestHeader)
        return {};
    const std::string_view h = std::string_view(rec.header).substr(start);

    EasTranslation out;
    if (const Originator* o = find_originator(h.substr(kOriginatorAt, kCodeLength))) {
        out.originator = o->name;
        out.translation = o->article.empty() ? std::string(o->name) : std::string(o->article) + " " + std::string(o->name);
    } else {
        // An unknown originator code does not stop the translation; it names the originator "An
        // Unknown Originator".
        out.originator = out.translation = kUnknownOriginator;
    }
    out.translation += " Issued ";

    const int index = event_index(h.substr(kEventAt, kCodeLength));
    // An unknown event empties the whole result, including the originator already set.
    if (index < 0)
        return {};
    const tEventDefault& event = eas_config::EventDefaults[size_t(index)];
    out.event = event.name;
    out.translation += std::string(event.article) + " " + std::string(event.name) + " for the following Counties: ";

    std::string_view rest = h.substr(kLocationsAt);
    // Locations are taken seven characters at a time while each starts with '-', so the loop stops
    // at the '+' before the duration.
    while (rest.size() >= kLocationLength && rest[0] == '-') {
        out.translation += location_text(rest.substr(0, kLocationLength));
        rest.remove_prefix(kLocationLength);
    }

    if (index < eas_config::kFirstLocalAccess) {
        // This replaces the comma of the last ", " with a period. With no locations, the colon of
        // "Counties: " becomes the period.
        out.translation[out.translation.size() - 2] = '.';
        out.translation += " Effective Until " + record_text::peek(rec.expiration) + " " + std::string(zone) + ".";
    } else {
        // Local-access events replace the whole sentence, but out.originator and out.event keep
        // their values.
        out.translation = kLocalAccess;
    }
    // The station identifier is added in both cases when the header has one.
    if (const std::string id = station_identifier(rest); !id.empty())
        out.translation += " " + id;
    return out;
}

} // namespace endec_log
