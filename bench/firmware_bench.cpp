// Programming an image through the boot loader of the simulated device: a
// 64 KB image over a pseudo-terminal paced at 38400 and 115200 baud against
// the wire time of its lines (S2 records, erase and end lines and the
// boot loader's answers), and a 512 KB image over loopback TCP per
// transaction. A timed runner: each case runs once and prints its figures.
#include "config/working_config.h"
#include "device_line.h"
#include "firmware/boot_programming.h"
#include "quiet_window.h"
#include "support/package_writer.h"
#include "support/simdevice/device_model.h"
#include "support/simdevice/sim_device.h"
#include "support/simdevice/sim_wire.h"
#include "support/temp_data_folder.h"
#include "timed_runner.h"
#include "util/quor_utils_text.h"

#include <QApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using steady = std::chrono::steady_clock;

struct Run {
    const char* name;
    uint32_t baud; // 0: loopback TCP
    uint32_t start;
    size_t size;
};

void run_case(const Run& run)
{
    testsupport::TempDataFolder home;
    std::filesystem::create_directories(home.file("ports"));
    config::reset_working_config();
    const std::string image = home.file("image.bin");
    testsupport::write_bytes(image, testsupport::pattern_bytes(run.size, 5));

    simdevice::SimDevice device;
    device.model().with_state([](simdevice::DeviceState& s) { s.hold_boot_loader(); });
    benchsupport::LineCount line;
    line.watch(device);
    benchsupport::QuietWindow window;
    qdeck::DeviceLink link(window, window);
    qdeck::NoUpgradeProgress progress;

    uint32_t address = 0;
    uint16_t port = 0;
    if (run.baud == 0) {
        address = QuorUtils::ip_from_text("127.0.0.1");
        port = device.listen_tcp();
    } else {
        std::filesystem::create_symlink(device.open_serial(), home.file("ports/COM5"));
        device.set_serial_rate(run.baud, false);
        link.com232.SetComNumber(5);
        link.com232.SetBaud(int32_t(run.baud));
        if (!link.open_com232()) {
            std::printf("%-14s the serial port did not open\n", run.name);
            return;
        }
        link.state.connected = true; // as a connect for programming leaves it
        link.state.binary_protocol = false;
    }

    const auto begin = steady::now();
    const bool done = qdeck::send_srecord_file(link, run.start, address, progress, image, port);
    const double seconds = std::chrono::duration<double>(steady::now() - begin).count();
    const auto requests = static_cast<unsigned long long>(line.requests.load());
    if (run.baud == 0) {
        std::printf("%-14s %7zu bytes  %8.3f s  %5llu transactions  %7.3f ms each  %7.2f MB/s%s\n", run.name,
                    run.size, seconds, requests, 1000.0 * seconds / double(requests),
                    double(run.size) / seconds / 1e6, done ? "" : "  (NOT PROGRAMMED)");
    } else {
        const double wire = double(line.bytes.load()) * 10.0 / double(run.baud);
        std::printf("%-14s %7zu bytes  %8.3f s  %5llu lines  %8llu bytes on the wire  wire %8.3f s  ratio %.4f%s\n",
                    run.name, run.size, seconds, requests, static_cast<unsigned long long>(line.bytes.load()), wire,
                    seconds / wire, done ? "" : "  (NOT PROGRAMMED)");
    }
    link.close_com232();
}

} // namespace

// Arguments pick cases by name ("tcp", "38400", "115200"); none runs all.
int main(int argc, char** argv)
{
    const benchsupport::TimedRunner runner(argc, argv);
    const Run runs[] = {{"tcp 512K", 0, 0x30000, 512 * 1024},
                        {"serial 115200", 115200, 0x10000, 64 * 1024},
                        {"serial 38400", 38400, 0x10000, 64 * 1024}};
    for (const Run& r : runs)
        if (runner.chosen(r.name))
            run_case(r);
    return 0;
}
