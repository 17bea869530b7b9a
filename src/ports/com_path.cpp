/*
 * Maps a COM number to a device path, preferring an existing link in the data folder over the
 * fixed table of ranges.
 */
#include "ports/com_path.h"

#include "platform/data_folder.h"

#include <sys/stat.h>

namespace ComPath {

namespace {

struct ComRange {
    int first, last;
    const char* device;
    int first_index;
};

constexpr ComRange kTable[] = {
    {1, 8, "/dev/ttyS", 0},
    {9, 24, "/dev/ttyUSB", 0},
    {25, 32, "/dev/ttyACM", 0},
};

} // namespace

std::string DevicePathForCom(int com_number)
{
    if (com_number < kFirstCom || com_number > kLastCom)
        return {};
    const std::string link = platform::data_path("ports/COM" + std::to_string(com_number));
    struct stat st{};
    // lstat looks at the link itself, so a link whose target is missing is still returned.
    if (::lstat(link.c_str(), &st) == 0)
        return link;
    for (const ComRange& r : kTable)
        if (com_number >= r.first && com_number <= r.last)
            return r.device + std::to_string(com_number - r.first + r.first_index);
    return {};
}

} // namespace ComPath
