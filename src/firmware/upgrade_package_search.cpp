/*
 * Finds and reads the upgrade package. The data-folder files are tried in kUpgradePackageFiles
 * order and the first one that exists wins; otherwise the program file is used, but only if it
 * carries a package trailer. package_is_once_file compares state.package.file with the once-file's
 * path.
 */
#include "firmware/upgrade_package_search.h"

#include "util/quor_utils_file.h"

#include <filesystem>

namespace qdeck {

namespace {

std::string in_folder(const std::string& folder, const char* name)
{
    return (std::filesystem::path(folder) / name).string();
}

} // namespace

int find_upgrade_package(UpgradeState& state, const std::string& program_dir, const std::string& program_file)
{
    // Reset before the search, so a -1 result leaves no stale plan or package behind.
    state.plan.clear();
    state.upgrade_forced = false;
    state.package = {};
    std::string file;
    for (const char* name : kUpgradePackageFiles) {
        const std::string candidate = in_folder(program_dir, name);
        if (QuorUtils::file_exists(candidate)) {
            file = candidate;
            // Only the app file sets upgrade_forced, so an earlier once-file or plain file leaves
            // it false even when the app file also exists.
            state.upgrade_forced = name == std::string_view(kUpgradeAppFile);
            break;
        }
    }
    if (file.empty()) {
        if (!QuorUtils::file_exists(program_file) || !miSeFileSupport::has_package_trailer(program_file))
            return -1;
        file = program_file;
    }
    return miSeFileSupport::read_package(file, state.package);
}

bool package_is_once_file(const UpgradeState& state, const std::string& program_dir)
{
    // An exact string comparison of paths; an empty package path never matches.
    return !state.package.file.empty() && state.package.file == in_folder(program_dir, kUpgradeOnceFile);
}

} // namespace qdeck
