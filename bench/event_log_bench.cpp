// The event-log download against the simulated device: 10,920 records over
// loopback TCP, against as many bare pings on the same link; 1,000 records over
// a pseudo-terminal paced at 38400 baud, against the wire time of the bytes
// moved. A timed runner: each case runs once and prints its figures.
#include "config/working_config.h"
#include "device_line.h"
#include "ops/event_log.h"
#include "process_cost.h"
#include "quiet_window.h"
#include "support/simdevice/sim_device.h"
#include "support/temp_data_folder.h"
#include "timed_runner.h"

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
    int records;
};

double seconds_since(steady::time_point start) { return std::chrono::duration<double>(steady::now() - start).count(); }

void run_case(const Run& run)
{
    testsupport::TempDataFolder home;
    std::filesystem::create_directories(home.file("ports"));
    std::filesystem::create_directories(home.file("Logs"));
    config::reset_working_config();

    simdevice::SimDevice device;
    device.model().with_state([&](simdevice::DeviceState& s) {
        for (int i = 1; i <= run.records; ++i)
            s.event_log.records.push_back({51, 800000000u + uint32_t(i),
                                           "System status record " + std::to_string(i) + ": all inputs normal", {}});
    });
    benchsupport::LineCount line;
    line.watch(device);
    benchsupport::QuietWindow window;
    qdeck::DeviceLink link(window, window);
    benchsupport::reach_device(link, device, home, run.baud);

    event_log::DownloadRequest request;
    request.log_file = home.file("Logs/bench.log");
    const double cpu = benchsupport::process_cpu_seconds(), device_cpu = device.thread_cpu_seconds();
    const auto start = steady::now();
    const event_log::Outcome outcome = event_log::EventLog(link, window).download(request);
    const double took = seconds_since(start);
    const double used = benchsupport::process_cpu_seconds() - cpu - (device.thread_cpu_seconds() - device_cpu);
    const double per_record_ms = 1000.0 * took / run.records;

    if (run.baud == 0) {
        // The same number of bare exchanges on a link kept open.
        link.ConnectClick();
        const coms::Bytes ping = coms::build_frame(coms::CMD_PING, {}, 0, 0);
        const auto ping_start = steady::now();
        for (int i = 0; i < run.records; ++i)
            link.transact(ping, 0, 0, 0);
        const double pings = seconds_since(ping_start);
        link.click_disconnect();
        std::printf("%-14s %6d records %8.3f s  %6.3f ms a record  bare pings %8.3f s  ratio %.3f  cpu %.1f ms%s\n",
                    run.name, run.records, took, per_record_ms, pings, took / pings, 1000.0 * used,
                    outcome == event_log::Outcome::done ? "" : "  (the download did not finish)");
    } else {
        const double wire = double(line.bytes.load()) * 10.0 / double(run.baud);
        std::printf("%-14s %6d records %8.3f s  %6.3f ms a record  wire %8.3f s (%.3f ms a record)  ratio %.3f  "
                    "cpu %.1f ms%s\n",
                    run.name, run.records, took, per_record_ms, wire, 1000.0 * wire / run.records, took / wire,
                    1000.0 * used, outcome == event_log::Outcome::done ? "" : "  (the download did not finish)");
        link.close_com232();
    }
}

} // namespace

// Arguments pick cases by name ("tcp", "38400"); none runs both.
int main(int argc, char** argv)
{
    const benchsupport::TimedRunner runner(argc, argv);
    const Run runs[] = {{"tcp", 0, 10920}, {"serial 38400", 38400, 1000}};
    for (const Run& r : runs)
        if (runner.chosen(r.name))
            run_case(r);
    return 0;
}
