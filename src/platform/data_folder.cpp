#include "platform/data_folder.h"

#include <cstdlib>
#include <filesystem>
#include <strings.h>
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

bool ensure_data_folders()
{
    std::error_code ec;
    for (const auto& f : {data_folder(), configs_folder(), logs_folder()}) {
        fs::create_directories(f, ec);
        if (!fs::is_directory(f, ec))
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
