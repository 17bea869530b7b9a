// The whole upload and download of a maximal configuration against the
// simulated device: over loopback TCP, the time beyond the fixed pauses per
// transaction; over a pseudo-terminal paced at 9600 and 38400 baud in both
// directions, the time against the wire time of the bytes moved plus the
// fixed pauses (the device hands each piece of a reply to the line when its
// last bit would have arrived, so what the program adds after a reply is
// counted), and the CPU the program used meanwhile, the device's thread left
// out. A timed runner: each case runs once and prints its figures.
#include "config/record_text.h"
#include "config/working_config.h"
#include "device_line.h"
#include "link/config_transfer.h"
#include "platform/event_wait.h"
#include "process_cost.h"
#include "quiet_window.h"
#include "support/simdevice/device_model.h"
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


uint32_t ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return uint32_t(a) | uint32_t(b) << 8 | uint32_t(c) << 16 | uint32_t(d) << 24;
}

template <size_t N>
void text(uint8_t (&field)[N], const std::string& value)
{
    record_text::set(std::span<uint8_t>(field, N), value);
}

// Every list full.
void maximal_config(config::WorkingConfig& cfg)
{
    for (int i = 0; i < county_config::kEntries; ++i) {
        tCountyEntry& e = cfg.counties.rec.entries[i];
        e.fips = 51001u + uint32_t(2 * i);
        e.state = 51;
        e.parts = county_config::kAllParts;
    }
    user_config::set_defaults(cfg.users.rec);
    for (int i = 1; i < user_config::kEntries; ++i) {
        tUserEntry& e = cfg.users.rec.entries[i];
        e.id = uint16_t(600 + i);
        e.interfaces = 31;
        e.permissions = 255;
        text(e.pin, std::to_string(100000 + i));
        text(e.password, "Password" + std::to_string(i));
        text(e.name, "Operator number " + std::to_string(i));
    }
    user_config::validate(cfg.users.rec);
    cfg.nic.rec.network.address = ip(192, 168, 1, 20);
    cfg.nic.rec.network.mask = ip(255, 255, 255, 0);
    for (int i = 0; i < lumen_config::kDevices; ++i) {
        tLumenDevice d = lumen_config::block_template();
        d.address = ip(10, 1, 1, uint8_t(1 + i));
        d.port = 5000;
        text(d.name, "Overlay " + std::to_string(i));
        cfg.lumen.rec.devices[i] = d;
    }
    lumen_config::validate(cfg.lumen.rec);
    for (int i = 0; i < dvs168_config::kSlots; ++i) {
        tDvs168Entry e = dvs168_config::empty_entry();
        e.flags = i < 8 ? 0 : dvs168_config::kFlagDcmSplicer;
        e.address = ip(172, 16, 1, uint8_t(1 + i));
        e.port = 4000;
        text(e.name, "Server " + std::to_string(i));
        text(e.ftp_user, "user");
        cfg.dvs168.rec.entries[i] = e;
    }
    dvs168_config::validate(cfg.dvs168.rec);
    for (int i = 0; i < scte18_config::kEntries; ++i) {
        tScte18Entry& e = cfg.scte18.rec.entries[i];
        e.address = ip(10, 2, 1, uint8_t(1 + i));
        e.port = 6000;
        e.exception_count = scte18_config::kExceptions;
        for (auto& x : e.exceptions)
            x = {scte18_config::kExceptionInBand, 3, 1};
        text(e.name, "Headend " + std::to_string(i));
    }
    scte18_config::validate(cfg.scte18.rec);
    for (int i = 0; i < snmp_config::kDestinations; ++i) {
        cfg.snmp.rec.destinations[i].address = ip(10, 9, 8, uint8_t(1 + i));
        cfg.snmp.rec.destinations[i].port = 162;
    }
    snmp_config::validate(cfg.snmp.rec);
    for (int i = 0; i < ipdev_config::kEntries; ++i) {
        tIpDevEntry& e = cfg.ipdevs.rec.entries[i];
        e.address = ip(10, 3, 1, uint8_t(1 + i));
        e.port = 7000;
        e.code_count = 32;
        for (size_t k = 0; k < 32; ++k)
            e.codes[k] = 51059; // by index: the record is packed
    }
    ipdev_config::validate(cfg.ipdevs.rec);
}

struct Figures {
    double seconds = 0;
    double pause_seconds = 0;
    uint64_t transactions = 0;
    uint64_t bytes = 0;
    double cpu_seconds = 0; // the program's, the device's thread left out
    int messages = 0;
};

struct Run {
    const char* name;
    uint32_t baud; // 0: loopback TCP
    size_t piece;  // bytes the device hands to the line at a time; 0: about 2 ms worth
};

void report(const Run& run, const char* way, const Figures& f)
{
    const double busy = f.seconds - f.pause_seconds;
    const double core = 100.0 * f.cpu_seconds / f.seconds;
    if (run.baud == 0) {
        std::printf("%-21s %-9s %8.3f s  pauses %6.3f s  %4llu transactions  %7.3f ms beyond the pauses each  "
                    "cpu %6.1f ms  %5.2f %% of a core\n",
                    run.name, way, f.seconds, f.pause_seconds, static_cast<unsigned long long>(f.transactions),
                    1000.0 * busy / double(f.transactions), 1000.0 * f.cpu_seconds, core);
    } else {
        const double wire = double(f.bytes) * 10.0 / double(run.baud);
        std::printf("%-21s %-9s %8.3f s  pauses %6.3f s  %4llu transactions  %7llu bytes  wire %8.3f s  "
                    "ratio %.4f  %6.3f ms beyond the wire each  cpu %6.1f ms  %5.2f %% of a core\n",
                    run.name, way, f.seconds, f.pause_seconds, static_cast<unsigned long long>(f.transactions),
                    static_cast<unsigned long long>(f.bytes), wire, f.seconds / (wire + f.pause_seconds),
                    1000.0 * (busy - wire) / double(f.transactions), 1000.0 * f.cpu_seconds, core);
    }
    if (f.messages != 0)
        std::printf("  (%d messages: the run did not go through)\n", f.messages);
}

void run_case(const Run& run)
{
    testsupport::TempDataFolder home;
    std::filesystem::create_directories(home.file("ports"));
    config::reset_working_config();
    maximal_config(config::working_config());

    simdevice::SimDevice device;
    benchsupport::LineCount line;
    line.watch(device);
    benchsupport::QuietWindow window;
    qdeck::DeviceLink link(window, window);
    qdeck::ConfigTransfer transfer(link, window, window);
    double paused_ms = 0;
    transfer.pause = [&](uint32_t ms) {
        paused_ms += ms;
        platform::pause_with_events(ms);
    };

    benchsupport::reach_device(link, device, home, run.baud);
    if (run.baud != 0)
        device.set_serial_piece(run.piece);

    auto measure = [&](auto&& operation) {
        Figures f;
        line.requests = 0;
        line.bytes = 0;
        paused_ms = 0;
        const int before = window.messages();
        const double cpu = benchsupport::process_cpu_seconds(), device_cpu = device.thread_cpu_seconds();
        const auto start = steady::now();
        operation();
        f.seconds = std::chrono::duration<double>(steady::now() - start).count();
        f.cpu_seconds = benchsupport::process_cpu_seconds() - cpu - (device.thread_cpu_seconds() - device_cpu);
        f.pause_seconds = paused_ms / 1000.0;
        f.transactions = line.requests;
        f.bytes = line.bytes;
        f.messages = window.messages() - before;
        return f;
    };
    report(run, "upload", measure([&] { transfer.click_program_config(); }));
    report(run, "download", measure([&] { transfer.click_query_config(); }));
    link.close_com232();
}

} // namespace

// Arguments pick cases by name ("tcp", "38400", "bytewise", "9600"); none runs all.
int main(int argc, char** argv)
{
    const benchsupport::TimedRunner runner(argc, argv);
    const Run runs[] = {{"tcp", 0, 0},
                        {"serial 38400", 38400, 0},
                        {"serial 38400 bytewise", 38400, 1},
                        {"serial 9600", 9600, 0}};
    for (const Run& r : runs)
        if (runner.chosen(r.name))
            run_case(r);
    return 0;
}
