// The event-log download against the simulated device: 10,920 records over
// loopback TCP, against as many bare pings on the same link; 1,000 records over
// a pseudo-terminal paced at 38400 baud, against the wire time of the bytes
// moved. A timed runner: each case runs once and prints its figures.
#include "config/working_config.h"
#include "ops/event_log.h"
#include "process_cost.h"
#include "quiet_window.h"
#include "support/simdevice/sim_device.h"
#include "support/temp_data_folder.h"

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
    std::atomic<uint64_t> bytes{0};
    device.model().set_observer([&](const simdevice::Request& r, const simdevice::Reply& reply) {
        bytes += r.raw.size();
        if (!reply.silent)
            bytes += 32 + (reply.payload.size() + 3) / 4 * 4;
    });
    benchsupport::QuietWindow window;
    qdeck::DeviceLink link(window, window);
    if (run.baud == 0) {
        link.state.tcp_link = true;
        link.settings.ip_text = "127.0.0.1";
        link.settings.tcp_port = device.listen_tcp();
    } else {
        const auto com = home.file("ports/COM5");
        std::filesystem::create_symlink(device.open_serial(), com);
        link.com232.SetComNumber(5);
        device.set_serial_rate(run.baud, false);
        link.settings.rate_choice = qdeck::kRate38400;
    }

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
        const double wire = double(bytes.load()) * 10.0 / double(run.baud);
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
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    const Run runs[] = {{"tcp", 0, 10920}, {"serial 38400", 38400, 1000}};
    for (const Run& r : runs) {
        bool chosen = argc < 2;
        for (int i = 1; i < argc; ++i)
            chosen = chosen || std::string(r.name).find(argv[i]) != std::string::npos;
        if (chosen)
            run_case(r);
    }
    return 0;
}
