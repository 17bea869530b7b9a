/*
 * Parses the modem list into accepted entries and numbered problem texts. Each line is trimmed and
 * split on tabs or '|'. Its first field becomes a device path, and the rest are sorted by content
 * into rate, init string and flow flag. Accepted modems are named after a by-id link that resolves
 * to the same device, when one exists. Only lines that pass every check, including the name
 * checks, are kept.
 */
#include "platform/modem_list.h"

#include "platform/com_path.h"
#include "platform/data_folder.h"
#include "platform/tty_device.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace platform::tapi {

namespace {

std::string trim(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::string upper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper((unsigned char)c));
    return s;
}

std::vector<std::string> split_fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    for (char c : line) {
        // Every separator ends a field, so two tabs give an empty field between them, and the
        // result always has at least one field.
        if (c == '\t' || c == '|') {
            fields.push_back(trim(field));
            field.clear();
        } else {
            field += c;
        }
    }
    fields.push_back(trim(field));
    return fields;
}

bool all_digits(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "COMn" with n in 1..32 gives its path; anything else must be an absolute path.
bool device_path(const std::string& field, std::string& path, std::string& problem)
{
    const std::string u = upper(field);
    if (u.size() > 3 && u.compare(0, 3, "COM") == 0 && all_digits(u.substr(3))) {
        // More than two digits are passed as 0 instead of being converted, so std::stoi cannot
        // overflow on a long number.
        const int n = u.size() <= 5 ? std::stoi(u.substr(3)) : 0;
        path = ComPath::DevicePathForCom(n);
        if (path.empty())
            problem = "COM number outside 1.." + std::to_string(ComPath::kLastCom);
        return !path.empty();
    }
    if (field.empty() || field[0] != '/') {
        problem = "the device must be a path or COM1..COM" + std::to_string(ComPath::kLastCom);
        return false;
    }
    // The path becomes the name a site stores; a control character (a lone CR
    // joining two lines, a NUL) would make that name another device's or none.
    if (std::any_of(field.begin(), field.end(), [](char c) { return (unsigned char)c < 32 || c == 127; })) {
        problem = "the device path holds a control character";
        return false;
    }
    path = field;
    return true;
}

bool printable(const std::string& s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 32 && c <= 126; });
}

// The remaining fields, told apart by their content so that aligned columns
// (several tabs) and empty fields both read as meant.
bool options(const std::vector<std::string>& fields, ModemLine& m, std::string& problem)
{
    bool have_init = false, have_rate = false, have_flow = false;
    // Each kind is accepted once; a second rate, init string or noflow falls through to the
    // unexpected-field error. Example: "/dev/ttyS0|ATZ|115200|noflow" sets init "ATZ", rate 115200
    // and no RTS/CTS.
    for (size_t i = 1; i < fields.size(); ++i) {
        const std::string& f = fields[i];
        if (f.empty())
            continue;
        const std::string u = upper(f);
        if (u == "NOFLOW" && !have_flow) {
            m.rts_cts = false;
            have_flow = true;
        } else if (all_digits(f) && !have_rate) {
            // More than seven digits become 0, which keeps std::stoul in range and leaves the
            // verdict to baud_supported.
            const unsigned long rate = f.size() <= 7 ? std::stoul(f) : 0;
            if (!tty::baud_supported(uint32_t(rate))) {
                problem = "unsupported rate " + f;
                return false;
            }
            m.rate = uint32_t(rate);
            have_rate = true;
        } else if (u.compare(0, 2, "AT") == 0 && printable(f) && !have_init) {
            m.init = f;
            have_init = true;
        } else {
            problem = "unexpected field \"" + f + "\"";
            return false;
        }
    }
    return true;
}

std::string stable_path(const std::string& device, const std::string& by_id_folder)
{
    std::error_code ec;
    // A device that cannot be resolved keeps its own path as its name.
    const fs::path target = fs::canonical(device, ec);
    if (ec)
        return device;
    // A missing folder sets ec and the loop does not run; the first link that resolves to the
    // device wins.
    for (const auto& entry : fs::directory_iterator(by_id_folder, ec)) {
        std::error_code e2;
        if (fs::canonical(entry.path(), e2) == target && !e2)
            return entry.path().string();
    }
    return device;
}

} // namespace

ModemList parse_modem_list(const std::string& text, const std::string& by_id_folder)
{
    ModemList list;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        // Counted before the skip tests, so reported numbers match the file's lines, comments and
        // blank lines included.
        ++number;
        const std::string line = trim(raw);
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> fields = split_fields(line);
        ModemLine m;
        std::string problem;
        // Short-circuit: options are read only when the device parsed, and the name checks run
        // only when both succeeded, so each line reports one problem.
        if (device_path(fields[0], m.device, problem) && options(fields, m, problem)) {
            m.name = "Modem on " + stable_path(m.device, by_id_folder);
            // The medium text of a site tells a modem from the other media by these.
            if (m.name.find("Direct to COM") != std::string::npos || m.name.find("Ethernet") != std::string::npos)
                problem = "the name \"" + m.name + "\" would read as another medium";
            else if (std::any_of(list.lines.begin(), list.lines.end(),
                                 [&](const ModemLine& o) { return o.name == m.name; }))
                problem = "\"" + m.name + "\" is listed twice";
        }
        // Duplicates are judged against accepted lines only, so a skipped line never blocks a
        // later one with the same name.
        if (problem.empty())
            list.lines.push_back(std::move(m));
        else
            list.problems.push_back("modems line " + std::to_string(number) + ": " + problem + "; skipped");
    }
    return list;
}

ModemList read_modem_list()
{
    // Read whole in binary mode; the CR of CRLF lines is stripped by trim. A missing or unreadable
    // file gives an empty list with no problems.
    std::ifstream in(data_path("modems"), std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return parse_modem_list(text.str());
}

} // namespace platform::tapi
