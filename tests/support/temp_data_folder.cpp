/*
 * Makes a fresh temporary folder and points QUORDECK_HOME at it for the object's lifetime. The
 * destructor restores the earlier value, or unsets the variable, then deletes the folder with
 * errors ignored.
 */
#include "support/temp_data_folder.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace testsupport {

TempDataFolder::TempDataFolder()
{
    std::string templ = (std::filesystem::temp_directory_path() / "quordeck-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the template must be a writable buffer.
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = templ;
    if (const char* old = std::getenv("QUORDECK_HOME")) {
        previous_ = old;
        had_previous_ = true;
    }
    setenv("QUORDECK_HOME", path_.c_str(), 1);
}

TempDataFolder::~TempDataFolder()
{
    if (had_previous_)
        setenv("QUORDECK_HOME", previous_.c_str(), 1);
    else
        unsetenv("QUORDECK_HOME");
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

} // namespace testsupport
