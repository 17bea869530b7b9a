/*
 * Copies go through QuorUtils::copy_file_safely. Moves pick a free name, link or copy the file
 * there, and only then remove the original.
 */
#include "ui/site_files_io.h"

#include "util/quor_utils_save.h"

#include <algorithm>
#include <filesystem>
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
    // symlink_status also counts a dangling link as taken. With a.cfg and a.cfg.1 both present,
    // the target becomes a.cfg.2.
    for (int n = 1; fs::exists(fs::symlink_status(target, ec)); ++n)
        target = folder + "/" + name + "." + std::to_string(n);
    // A hard link never replaces anything; copy when the folders lie apart.
    if (::link(file.c_str(), target.c_str()) != 0) {
        if (!fs::copy_file(file, target, fs::copy_options::none, ec) || ec)
            return {};
    }
    // If the original cannot be removed, the new file is removed too, so the file is not left in
    // both places and the move fails with "".
    if (!fs::remove(file, ec) || ec) {
        fs::remove(target, ec);
        return {};
    }
    return target;
}

} // namespace qdeck
