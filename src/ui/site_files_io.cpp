#include "ui/site_files_io.h"

#include "util/quor_utils_save.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace qdeck {

bool copy_file_over(const std::string& from, const std::string& to, QuorUtils::Named who)
{
    return bool(QuorUtils::copy_file_safely(from, to, who));
}

std::string move_into_folder(const std::string& file, const std::string& folder)
{
    const std::string name = fs::path(file).filename().string();
    std::string target = folder + "/" + name;
    std::error_code ec;
    for (int n = 1; fs::exists(fs::symlink_status(target, ec)); ++n)
        target = folder + "/" + name + "." + std::to_string(n);
    // A hard link never replaces anything; copy when the folders lie apart.
    if (::link(file.c_str(), target.c_str()) != 0) {
        if (!fs::copy_file(file, target, fs::copy_options::none, ec) || ec)
            return {};
    }
    if (!fs::remove(file, ec) || ec) {
        fs::remove(target, ec);
        return {};
    }
    return target;
}

std::string read_log_tail(const std::string& file, size_t limit)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size <= 0)
        return {};
    const std::streamoff start = size > std::streamoff(limit) ? size - std::streamoff(limit) : 0;
    in.seekg(start);
    std::string text(size_t(size - start), '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    if (start > 0) {
        const size_t line = text.find('\n');
        text.erase(0, line == std::string::npos ? 0 : line + 1);
    }
    return text;
}

} // namespace qdeck
