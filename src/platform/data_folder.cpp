/*
 * Works out the program's data folder from the environment and builds paths below it. It also
 * creates missing folders with mode 0700, finds files whose spelling differs in case, and judges
 * symbolic links against the data and Configs folders. Nothing is cached: each call reads the
 * environment again. The case-insensitive lookup splits a relative path into parts and searches
 * every spelling of each part depth first. The link checks resolve both the link and the folders
 * with realpath and compare path prefixes.
 */
#include "platform/data_folder.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <strings.h>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

std::string data_folder()
{
    if (const char* home = std::getenv("QUORDECK_HOME"); home && *home) {
        std::string folder = fs::path(home).lexically_normal().string();
        // Trims trailing slashes so that callers can append "/name". For example, "/srv/qd/"
        // becomes "/srv/qd", while "/" stays as it is because of the size check.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder;
    }
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return (fs::path(xdg) / "quordeck").string();
    const char* home = std::getenv("HOME");
    // With HOME unset or empty, the result is the relative "./.local/share/quordeck".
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
    // "/a/b/" yields the parts "/", "a", "b" and "". The root and the empty part from a trailing
    // slash are skipped, and every other prefix is made in turn.
    for (const fs::path& part : fs::path(folder).lexically_normal()) {
        built /= part;
        if (part.empty() || part == "/")
            continue;
        // EEXIST is accepted for any existing entry, folder or not. A file in the way is caught by
        // the is_directory check at the end.
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    std::error_code ec;
    return fs::is_directory(folder, ec);
}

bool ensure_data_folders()
{
    // Stops at the first folder that cannot be made; the data folder comes first because the other
    // two lie below it.
    for (const auto& f : {data_folder(), configs_folder(), logs_folder()}) {
        if (!make_private_folders(f))
            return false;
    }
    return true;
}

namespace {

// The entries of `folder` named `name` ignoring case, the exact spelling first.
std::vector<fs::path> spellings(const fs::path& folder, const std::string& name)
{
    std::vector<fs::path> found;
    std::error_code ec;
    // symlink_status counts the exact name even when it is a dangling link. The scan below skips
    // that name, so it is listed once. A scan error ends the scan and keeps what was found.
    if (fs::exists(fs::symlink_status(folder / name, ec)))
        found.push_back(folder / name);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (entry != name && strcasecmp(entry.c_str(), name.c_str()) == 0)
            found.push_back(it->path());
    }
    return found;
}

std::string find_below(const fs::path& folder, const std::vector<std::string>& parts, size_t at)
{
    // When a spelling of a folder lacks the rest of the path, the next spelling is tried. For
    // example, "configs/" without QDsys.cfg falls through to "CONFIGS/".
    for (const fs::path& p : spellings(folder, parts[at])) {
        if (at + 1 == parts.size())
            return p.string();
        std::error_code ec;
        if (fs::is_directory(p, ec)) {
            if (std::string found = find_below(p, parts, at + 1); !found.empty())
                return found;
        }
    }
    return {};
}

} // namespace

std::string find_path_case_insensitive(const std::string& folder, const std::string& relative)
{
    std::vector<std::string> parts;
    for (const fs::path& part : fs::path(relative).lexically_normal()) {
        const std::string p = part.string();
        // Leading "..", an absolute path and a trailing slash, which leaves an empty last part,
        // all give "".
        if (p.empty() || p == "/" || p == "." || p == "..")
            return {}; // a name below the folder, nothing else
        parts.push_back(p);
    }
    return parts.empty() ? std::string() : find_below(folder, parts, 0);
}

std::string find_case_insensitive(const std::string& folder, const std::string& name)
{
    return find_path_case_insensitive(folder, name);
}

std::string real_path(const std::string& name)
{
    // realpath with a null buffer allocates the result, which is freed below.
    char* real = ::realpath(name.c_str(), nullptr);
    if (!real)
        return {};
    std::string path(real);
    std::free(real);
    return path;
}

namespace {

bool is_link(const std::string& name)
{
    struct stat st {};
    // lstat looks at the name itself, not at what it points to.
    return lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

bool links_outside_data_folder(const std::string& name)
{
    if (!is_link(name))
        return false;
    const std::string target = real_path(name);
    if (target.empty())
        return false; // a dangling link: whatever replaces it replaces the link alone
    // Configs is resolved on its own because it may be a link to somewhere outside the data
    // folder.
    for (const std::string& folder : {data_folder(), configs_folder()}) {
        const std::string root = real_path(folder);
        if (root.empty())
            continue;
        // Appending "/" keeps "/data2" from counting as inside "/data". A root of "/" contains
        // every target.
        if (root == "/" || target.rfind(root + "/", 0) == 0)
            return false;
    }
    return true;
}

std::string link_target(const std::string& name)
{
    if (!is_link(name))
        return name;
    const std::string target = real_path(name);
    // A dangling link gives back the name itself.
    return target.empty() ? name : target;
}

} // namespace platform
