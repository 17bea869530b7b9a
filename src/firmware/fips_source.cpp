/*
 * Writes the built-in FIPS county and state tables as assembler source lines and saves each set
 * under a fixed file name in a folder. Every row is a few data lines followed by an .org that
 * places the next row at the table label plus row size times the next index. County rows follow
 * the table's own order. State rows cover the numbers 0 to 99, each pointing at its first county
 * row by that row's index in the county table.
 */
#include "firmware/fips_source.h"

#include "firmware/srecord_text.h"

#include <algorithm>
#include <filesystem>

namespace fips_source {
namespace {

constexpr const char* kWord = "\t\t\t\t.data.w\t\t";
constexpr const char* kLong = "\t\t\t\t.data.l\t\t";
constexpr const char* kText = "\t\t\t\t.sdata\t\t";
constexpr const char* kOrg = "\t\t\t\t\t.org\t";
constexpr int kStateNumbers = 100;
constexpr uint32_t kLastFips = 99999;

// The quoted text of a row: its state code (or two zero bytes) and its name,
// ended by a zero byte when the name leaves room for one.
std::string text_part(std::string_view code, std::string_view name)
{
    // Traced: code "AL" and name "Autauga" give "ALAutauga" in quotes followed by ",<0>". A name
    // of 40 characters or more is cut to 40 and gets no terminating zero.
    const std::string cut(name.substr(0, kNameWidth));
    std::string out;
    if (code.empty())
        out = "<0>,<0>,\"";
    else
        out.append(1, '"').append(code);
    out.append(cut).append(1, '"');
    if (cut.size() < kNameWidth)
        out += ",<0>";
    return out;
}

// Returns the character to put before a state's name for the listed state numbers, or 0 for none.
char name_prefix(int number)
{
    static constexpr int blank[] = {57, 58, 59, 61, 65, 73, 75, 77, 91, 92, 93, 94, 96, 97, 98};
    static constexpr int underscore[] = {60, 64, 66, 68, 69, 70, 72, 74, 78};
    if (std::find(std::begin(blank), std::end(blank), number) != std::end(blank))
        return ' ';
    if (std::find(std::begin(underscore), std::end(underscore), number) != std::end(underscore))
        return '_';
    return 0;
}

QuorUtils::SaveResult save(const std::string& folder, const char* name, const std::vector<std::string>& lines)
{
    return srecord::write_lines((std::filesystem::path(folder) / name).string(), QuorUtils::Named::by_program, lines);
}

} // namespace

std::vector<std::string> county_lines(std::span<const eas_fips::tFipsCounty> counties)
{
    std::vector<std::string> lines;
    for (size_t row = 0; row < counties.size(); ++row) {
        const auto& c = counties[row];
        // A skipped row still advances row, so each .org keeps the table index: if row 0 is
        // skipped, row 1 is still placed at fpsSIZ * 2.
        if (c.fips < 1 || c.fips > kLastFips)
            continue;
        lines.push_back(kWord + std::to_string(c.state));
        lines.push_back(kLong + std::to_string(c.fips));
        lines.push_back(kText + text_part(c.code, c.name));
        lines.push_back(std::string(kOrg) + "_dbFIPS + (fpsSIZ * " + std::to_string(row + 1) + ")");
    }
    return lines;
}

std::vector<std::string> state_lines(std::span<const eas_fips::tFipsState> states,
                                     std::span<const eas_fips::tFipsCounty> counties)
{
    std::vector<std::string> lines;
    for (int number = 0; number < kStateNumbers; ++number) {
        std::string code, name;
        for (const auto& s : states)
            if (s.number == number) {
                code = s.code;
                name = s.name;
                break;
            }
        // The prefix is added before text_part cuts the name, so it counts toward the 40
        // characters.
        if (const char prefix = name_prefix(number))
            name.insert(name.begin(), prefix);
        // Only the first run of consecutive rows with this state number is counted; rows of the
        // same state further down the table are not included.
        const auto first = std::find_if(counties.begin(), counties.end(),
                                        [&](const eas_fips::tFipsCounty& c) { return c.state == uint32_t(number); });
        const auto past = std::find_if(first, counties.end(),
                                       [&](const eas_fips::tFipsCounty& c) { return c.state != uint32_t(number); });
        const auto count = past - first;
        lines.push_back(kWord + std::to_string(number) + ", " + std::to_string(count));
        // A state with no counties gets a zeroed pointer line and no text line, whatever its code
        // and name.
        if (count > 0) {
            lines.push_back(std::string(kLong) + "_dbFIPS + (fpsSIZ * " +
                            std::to_string(first - counties.begin()) + ")");
            lines.push_back(kText + text_part(code, name));
        } else {
            lines.push_back(std::string(kLong) + "0, 0");
        }
        lines.push_back(std::string(kOrg) + "_States + (sttSIZ * " + std::to_string(number + 1) + ")");
    }
    return lines;
}

QuorUtils::SaveResult write_fips_source(const std::string& folder)
{
    return save(folder, kCountyFile, county_lines(eas_fips::counties()));
}

QuorUtils::SaveResult write_fips_states_source(const std::string& folder)
{
    return save(folder, kStateFile, state_lines(eas_fips::states(), eas_fips::counties()));
}

} // namespace fips_source
