#pragma once
// The EAS header the encoder panel composes: the event code, the ticked
// locations and the duration.

#include <string>
#include <vector>

namespace qdeck {

inline constexpr int kMaxEncodeLocations = 31;
inline constexpr char kMaxCountiesTitle[] = "Maximum Counties";
inline constexpr char kMaxCountiesText[] = "A Maximum of 31 Counties are Allowed.";

// "-0" and the five digits before the last character of each item text
// ("Name (51059)"), in order; a text too short to hold a code adds nothing.
std::string location_string(const std::vector<std::string>& ticked_items);

// The code (first three characters of the event text), the locations, "+",
// the duration as HHMM and "-".
std::string encoder_header_line(const std::string& event_text, const std::string& locations, int hours, int minutes);

} // namespace qdeck
