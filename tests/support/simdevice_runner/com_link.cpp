/*
 * Makes <data folder>/ports/COMn a symbolic link to the given target and removes it again when the
 * object goes away. The constructor creates the ports folder, replaces a link left by an earlier
 * run and refuses any other file there. The destructor removes the path only if it is still a link
 * to the same target.
 */
#include "support/simdevice_runner/com_link.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace simdevice {

ComLink::ComLink(const std::string& data_folder, int com, const std::string& target) : target_(target)
{
    const fs::path ports = fs::path(data_folder) / "ports";
    const fs::path link = ports / ("COM" + std::to_string(com));
    path_ = link.string();
    std::error_code ec;
    fs::create_directories(ports, ec);
    if (ec)
        throw std::runtime_error("cannot make " + ports.string() + ": " + ec.message());
    // A link of an earlier run is replaced; anything else there is the user's.
    const fs::file_status there = fs::symlink_status(link, ec);
    // symlink_status does not follow the link, so even a dangling link of an earlier run counts as
    // a link and is replaced.
    if (fs::exists(there) && !fs::is_symlink(there))
        throw std::runtime_error(path_ + " exists and is not a link: left alone");
    if (fs::is_symlink(there))
        fs::remove(link, ec);
    fs::create_symlink(target, link, ec);
    if (ec)
        throw std::runtime_error("cannot make the link " + path_ + ": " + ec.message());
}

ComLink::~ComLink()
{
    std::error_code ec;
    // Errors are collected in ec and ignored, so the destructor cannot throw.
    if (fs::is_symlink(fs::symlink_status(path_, ec)) && fs::read_symlink(path_, ec) == target_)
        fs::remove(path_, ec);
}

} // namespace simdevice
