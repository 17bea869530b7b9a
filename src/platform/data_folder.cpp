#include "platform/data_folder.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <strings.h>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

std::string data_folder()
{
    if (const char* home = std::getenv("QUORDECK_HOME"); home && *home) {
        std::string folder = fs::path(home).lexically_normal().string();
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder;
    }
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return (fs::path(xdg) / "quordeck").string();
    const char* home = std::getenv("HOME");
    return (fs::path(home && *home ? home : ".") / ".local/share/quordeck").string();
}

std::string data_path(const std::string& relative) { return (fs::path(data_folder()) / relative).string(); }

std::string configs_folder() { return data_path("Configs"); }

std::string logs_folder() { return data_path("Logs"); }

bool make_private_folders(const std::string& folder)
{
    if (folder.empty())
        return false;
    fs::path built;
    for (const fs::path& part : fs::path(folder).lexically_normal()) {
        built /= part;
        if (part.empty() || part == "/")
            continue;
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    std::error_code ec;
    return fs::is_directory(folder, ec);
}

bool ensure_data_folders()
{
    for (const auto& f : {data_folder(), configs_folder(), logs_folder()}) {
        if (!make_private_folders(f))
            return false;
    }
    return true;
}

std::string find_case_insensitive(const std::string& folder, const std::string& name)
{
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (strcasecmp(it->path().filename().c_str(), name.c_str()) == 0)
            return it->path().string();
    }
    return {};
}

} // namespace platform
