/*
 * Maps COM numbers to Linux serial device paths. A link named COMn under the data folder's ports
 * folder comes first; otherwise a fixed table of ranges maps the number to ttyS, ttyUSB or ttyACM.
 * PresentComPorts walks every number and reports either a link's target or a device that the
 * kernel's tty class lists. The tty class folder is guarded by a mutex and can be redirected, and
 * an empty folder restores /sys/class/tty.
 */
#include "platform/com_path.h"

#include "platform/data_folder.h"

#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace ComPath {

namespace {

struct ComRange {
    int first, last;
    const char* device;
    int first_index;
};

// For example, COM 10 maps to /dev/ttyUSB1 and COM 25 to /dev/ttyACM0.
constexpr ComRange kTable[] = {
    {1, 8, "/dev/ttyS", 0},
    {9, 24, "/dev/ttyUSB", 0},
    {25, 32, "/dev/ttyACM", 0},
};

std::mutex folder_mutex;
std::string tty_class_folder = "/sys/class/tty";

std::string TtyClassFolder()
{
    std::lock_guard l(folder_mutex);
    return tty_class_folder;
}

std::string LinkForCom(int com_number) { return platform::data_path("ports/COM" + std::to_string(com_number)); }

bool Exists(const std::string& path, bool follow)
{
    struct stat st{};
    // Without following, lstat finds a link even when its target is gone.
    return (follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0;
}

// A tty the kernel knows. Serial UART slots exist whether or not a chip sits
// behind them; their "type" reads 0 when there is none.
bool KernelHasTty(const std::string& device_path)
{
    // With no slash, rfind's npos plus one wraps to 0, so the whole path is taken as the name.
    const std::string name = device_path.substr(device_path.rfind('/') + 1);
    const std::string entry = TtyClassFolder() + "/" + name;
    if (!Exists(entry, true))
        return false;
    std::ifstream type(entry + "/type");
    int uart = 0;
    // A type that cannot be read as a number counts as present.
    if (!(type >> uart))
        return true; // USB and ACM devices have no UART type
    return uart != 0;
}

} // namespace

std::string DevicePathForCom(int com_number)
{
    if (com_number < kFirstCom || com_number > kLastCom)
        return {};
    const std::string link = LinkForCom(com_number);
    if (Exists(link, false))
        return link;
    for (const ComRange& r : kTable)
        if (com_number >= r.first && com_number <= r.last)
            return r.device + std::to_string(com_number - r.first + r.first_index);
    return {};
}

std::vector<PresentCom> PresentComPorts()
{
    std::vector<PresentCom> found;
    for (int n = kFirstCom; n <= kLastCom; ++n) {
        const std::string path = DevicePathForCom(n);
        if (path == LinkForCom(n)) {
            char target[4096];
            const ssize_t len = ::readlink(path.c_str(), target, sizeof target - 1);
            // readlink adds no terminator, so the string is cut at its length; a failed read shows
            // the link's own path.
            found.push_back({n, len > 0 ? std::string(target, size_t(len)) : path});
        } else if (KernelHasTty(path)) {
            found.push_back({n, path});
        }
    }
    return found;
}

void SetTtyClassFolder(const std::string& folder)
{
    std::lock_guard l(folder_mutex);
    tty_class_folder = folder.empty() ? "/sys/class/tty" : folder;
}

} // namespace ComPath
