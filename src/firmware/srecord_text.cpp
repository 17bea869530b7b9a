/*
 * Reads a text file into lines after checking that it is a regular file no larger than
 * kMaxFileSize, splitting on LF, CR LF or a lone CR and refusing the whole file at the first line
 * longer than kMaxLineLength. Writes lines joined by CR LF in one call to QuorUtils::save_file,
 * and gives the folder of a path.
 */
#include "firmware/srecord_text.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace srecord {

std::optional<std::vector<std::string>> read_lines(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > uint64_t(kMaxFileSize))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<std::string> lines;
    std::string line;
    // Keeps a last line that has no line end, without adding an empty line after a final line end:
    // "S0\n" gives one line, and "S0\nS9" gives two.
    bool open_line = false; // characters since the last line end
    char c = 0;
    while (in.get(c)) {
        if (c == '\n' || c == '\r') {
            // A CR followed by LF is taken as one line end, so "a\r\nb" gives "a" and "b" with no
            // empty line between them.
            if (c == '\r' && in.peek() == '\n')
                in.get(c);
            lines.push_back(std::move(line));
            line.clear();
            open_line = false;
            continue;
        }
        // The check runs before the append, so a line of exactly 514 characters passes and a 515th
        // character fails the whole read.
        if (line.size() == kMaxLineLength)
            return std::nullopt;
        line += c;
        open_line = true;
    }
    // The loop ends when get() sets failbit at end of file, which is normal, so only badbit counts
    // as a read error.
    if (in.bad())
        return std::nullopt;
    if (open_line)
        lines.push_back(std::move(line));
    return lines;
}

QuorUtils::SaveResult write_lines(const std::string& path, QuorUtils::Named who, const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text.append(line).append("\r\n");
    return QuorUtils::save_file(path, who, text);
}

std::string folder_of(const std::string& path)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

} // namespace srecord
