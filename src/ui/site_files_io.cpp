#include "ui/site_files_io.h"

#include "util/quor_utils_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace qdeck {

bool copy_file_over(const std::string& from, const std::string& to)
{
    using namespace QuorUtils;
    ScopedFile source(file_open(from, access_read, share_read));
    if (!source)
        return false;
    const std::string temp = sibling_name(to, ".new");
    ::unlink(temp.c_str());
    FileHandle dest = file_create_new(temp);
    if (!dest)
        return false;
    const int64_t size = file_size(source.get());
    bool ok = size >= 0;
    std::vector<uint8_t> piece(65536);
    for (int64_t at = 0; ok && at < size;) {
        const size_t want = size_t(std::min<int64_t>(int64_t(piece.size()), size - at));
        const int64_t n = file_read(source.get(), std::span(piece).first(want), at, from_start);
        ok = n > 0 && file_write(dest, std::span(piece).first(size_t(n)), at, from_start);
        at += n;
    }
    ok = file_close(dest) && ok;
    ok = ok && file_rename(temp, to);
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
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
