/*
 * Builds S-record lines and whole S-record files for the tests, writes and reads them byte for
 * byte, and runs shell commands. `record` fills the data bytes and hands them to
 * `srecord::make_line`, and `mot` frames records between the header and an end record.
 */
#include "srecord_files.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace firmwaretest {

std::string record(int type, uint32_t address, size_t count, uint8_t first)
{
    std::vector<uint8_t> data(count);
    for (size_t i = 0; i < count; ++i)
        data[i] = uint8_t(first + i);
    return srecord::make_line(type, address, data);
}

Lines mot(const Lines& records, const std::string& end)
{
    Lines lines{header()};
    lines.insert(lines.end(), records.begin(), records.end());
    lines.push_back(end);
    return lines;
}

void write_text(const std::string& path, const Lines& lines, const std::string& eol)
{
    // Binary mode writes `eol` exactly as given, with no newline translation, and trunc drops any
    // earlier content.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const auto& line : lines)
        out << line << eol;
}

std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int run(const std::string& command, std::string* output)
{
    // stderr is merged into stdout, so `output` holds both streams in the order they were read.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    std::array<char, 256> buffer{};
    std::string text;
    while (fgets(buffer.data(), int(buffer.size()), pipe))
        text += buffer.data();
    // pclose yields the wait status of the shell, not a bare exit code. The result is -1 when
    // popen itself failed.
    const int status = pclose(pipe);
    if (output)
        *output = text;
    return status;
}

} // namespace firmwaretest
