// The whole upload and download of a maximal configuration against the
// simulated device: over loopback TCP, the time beyond the fixed pauses per
// transaction; over a pseudo-terminal paced at 9600 and 38400 baud in both
// directions, the time against the wire time of the bytes moved plus the
// fixed pauses (the device hands each piece of a reply to the line when its
// last bit would have arrived, so what the program adds after a reply is
// counted), and the CPU the program used meanwhile, the device's thread left
// out. The "window" cases run the same through the main window as the
// program starts it, by its buttons, the Debug terminal's display off or on.
// A run goes through when no box came but the download's own question and
// the download brought every list back. A timed runner: each case runs once
// and prints its figures.
#include "config/working_config.h"
#include "device_line.h"
#include "link/config_transfer.h"
#include "maximal_config.h"
#include "platform/event_wait.h"
#include "process_cost.h"
#include "quiet_window.h"
#include "support/simdevice/device_model.h"
#include "support/simdevice/sim_device.h"
#include "support/temp_data_folder.h"
#include "timed_runner.h"
#include "ui/pages/main_page.h"
#include "ui/qdeck.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using steady = std::chrono::steady_clock;
using benchsupport::maximal_config;

struct Figures {
    double seconds = 0;
    double pause_seconds = 0;
    uint64_t transactions = 0;
    uint64_t bytes = 0;
    double cpu_seconds = 0; // the program's, the device's thread left out
    int messages = 0;       // boxes other than the download's question
    std::vector<std::string> not_read_back; // lists the download did not bring back
};

// The link alone; the window as it starts; with the Debug terminal's display
// on; and with the terminal in sight (debug mode, the Debug page in front).
enum class Through { link, window, window_display, window_terminal_shown };

struct Run {
    const char* name;
    uint32_t baud; // 0: loopback TCP
    size_t piece;  // bytes the device hands to the line at a time; 0: about 2 ms worth
    Through through = Through::link;
};

void report(const Run& run, const char* way, const Figures& f)
{
    const double busy = f.seconds - f.pause_seconds;
    const double core = 100.0 * f.cpu_seconds / f.seconds;
    if (run.baud == 0) {
        std::printf("%-34s %-9s %8.3f s  pauses %6.3f s  %4llu transactions  %7.3f ms beyond the pauses each  "
                    "cpu %6.1f ms  %5.2f %% of a core\n",
                    run.name, way, f.seconds, f.pause_seconds, static_cast<unsigned long long>(f.transactions),
                    1000.0 * busy / double(f.transactions), 1000.0 * f.cpu_seconds, core);
    } else {
        const double wire = double(f.bytes) * 10.0 / double(run.baud);
        std::printf("%-34s %-9s %8.3f s  pauses %6.3f s  %4llu transactions  %7llu bytes  wire %8.3f s  "
                    "ratio %.4f  %6.3f ms beyond the wire each  cpu %6.1f ms  %5.2f %% of a core\n",
                    run.name, way, f.seconds, f.pause_seconds, static_cast<unsigned long long>(f.transactions),
                    static_cast<unsigned long long>(f.bytes), wire, f.seconds / (wire + f.pause_seconds),
                    1000.0 * (busy - wire) / double(f.transactions), 1000.0 * f.cpu_seconds, core);
    }
    if (f.messages != 0)
        std::printf("  (%d unexpected messages: the run did not go through)\n", f.messages);
    if (!f.not_read_back.empty()) {
        std::string lists;
        for (const std::string& l : f.not_read_back)
            lists += (lists.empty() ? "" : ", ") + l;
        std::printf("  (not read back: %s: the run did not go through)\n", lists.c_str());
    }
}

// The device and what crosses its line, the pauses the transfer took, and
// the boxes it showed: one upload or download measured at a time.
class Bench {
public:
    Bench() { line_.watch(device); }

    simdevice::SimDevice device;
    testsupport::TempDataFolder home;
    double paused_ms = 0;

    // For the transfer's pause hook: counted, then taken as the program does.
    std::function<void(uint32_t)> counting_pause()
    {
        return [this](uint32_t ms) {
            paused_ms += ms;
            platform::pause_with_events(ms);
        };
    }

    template <class Operation>
    Figures measure(const std::function<int()>& messages, Operation&& operation)
    {
        Figures f;
        line_.requests = 0;
        line_.bytes = 0;
        paused_ms = 0;
        const int before = messages();
        const double cpu = benchsupport::process_cpu_seconds(), device_cpu = device.thread_cpu_seconds();
        const auto start = steady::now();
        operation();
        f.seconds = std::chrono::duration<double>(steady::now() - start).count();
        f.cpu_seconds = benchsupport::process_cpu_seconds() - cpu - (device.thread_cpu_seconds() - device_cpu);
        f.pause_seconds = paused_ms / 1000.0;
        f.transactions = line_.requests;
        f.bytes = line_.bytes;
        f.messages = messages() - before;
        return f;
    }

private:
    benchsupport::LineCount line_;
};

// The download starts from empty records, so that what it brings back shows.
template <class Download>
Figures measure_download(Bench& bench, const std::function<int()>& messages, Download&& download)
{
    auto expected = std::make_unique<config::WorkingConfig>();
    maximal_config(*expected);
    config::reset_working_config();
    Figures f = bench.measure(messages, download);
    f.not_read_back = benchsupport::lists_not_read_back(*expected, config::working_config());
    return f;
}

void run_case(const Run& run)
{
    config::reset_working_config();
    maximal_config(config::working_config());
    Bench bench;
    std::filesystem::create_directories(bench.home.file("ports"));

    benchsupport::QuietWindow window;
    window.expect(qdeck::transfer_text::kQueryTitle);
    qdeck::DeviceLink link(window, window);
    qdeck::ConfigTransfer transfer(link, window, window);
    transfer.pause = bench.counting_pause();

    benchsupport::reach_device(link, bench.device, bench.home, run.baud);
    if (run.baud != 0)
        bench.device.set_serial_piece(run.piece);

    const std::function<int()> messages = [&] { return window.messages(); };
    report(run, "upload", bench.measure(messages, [&] { transfer.click_program_config(); }));
    report(run, "download", measure_download(bench, messages, [&] { transfer.click_query_config(); }));
    link.close_com232();
}

template <class W>
W& child(const QObject& parent, const char* name)
{
    auto* found = parent.findChild<W*>(QString::fromLatin1(name));
    if (!found) {
        std::fprintf(stderr, "transfer_bench: the window has no %s\n", name);
        std::exit(2);
    }
    return *found;
}

// The rate choices of the Main page's serial rate box.
int rate_item(uint32_t baud) { return baud == 9600 ? 1 : 3; }

// Through the window: the Main page's settings and buttons, as an operator
// uses them right after the program started.
void run_window_case(const Run& run)
{
    config::reset_working_config();
    Bench bench;
    std::filesystem::create_directories(bench.home.file("ports"));
    benchsupport::QuietPrompts prompts;
    prompts.expect(qdeck::transfer_text::kQueryTitle);

    TQuorDeckWnd window;
    window.FormCreate();
    window.show();
    QCoreApplication::processEvents();
    window.transfer().pause = bench.counting_pause();

    auto& main = child<qdeck::MainPage>(window, "tab_main");
    if (run.baud == 0) {
        main.load_comm_device("Ethernet TCP Port");
        child<QLineEdit>(main, "edit_comm_ip").setText("127.0.0.1");
        child<QSpinBox>(main, "spin_comm_tcp_port").setValue(bench.device.listen_tcp());
    } else {
        std::filesystem::create_symlink(bench.device.open_serial(), bench.home.file("ports/COM5"));
        bench.device.set_serial_rate(run.baud, false);
        bench.device.set_serial_piece(run.piece);
        main.load_comm_device("Direct to COM5");
        child<QComboBox>(main, "cbxCOM1").setCurrentIndex(rate_item(run.baud));
    }
    child<QLineEdit>(main, "edit_comm_password").setText("Quartermaster");
    main.store_comm_settings();
    if (run.through == Through::window_display || run.through == Through::window_terminal_shown)
        child<QCheckBox>(window, "cbENterm").click();
    if (run.through == Through::window_terminal_shown) {
        child<QCheckBox>(window, "cbDebug").click();
        window.pgcMain->setCurrentIndex(window.tab_index(&child<QWidget>(window, "tab_debug")));
        QCoreApplication::processEvents();
    }
    maximal_config(config::working_config());

    const std::function<int()> messages = [&] { return prompts.messages; };
    report(run, "upload", bench.measure(messages, [&] { child<QPushButton>(main, "btn_program_config").click(); }));
    report(run, "download",
           measure_download(bench, messages, [&] { child<QPushButton>(main, "btn_query_config").click(); }));
    window.link().close_com232();
}

} // namespace

// Arguments pick cases by name ("tcp", "38400", "bytewise", "9600", "window",
// "display", "shown"); none runs all.
int main(int argc, char** argv)
{
    const benchsupport::TimedRunner runner(argc, argv);
    const Run runs[] = {
        {"tcp", 0, 0},
        {"serial 38400", 38400, 0},
        {"serial 38400 bytewise", 38400, 1},
        {"serial 9600", 9600, 0},
        {"window tcp display", 0, 0, Through::window_display},
        {"window serial 38400", 38400, 0, Through::window},
        {"window serial 38400 display", 38400, 0, Through::window_display},
        {"window serial 38400 terminal shown", 38400, 0, Through::window_terminal_shown},
    };
    for (const Run& r : runs) {
        if (!runner.chosen(r.name))
            continue;
        if (r.through == Through::link)
            run_case(r);
        else
            run_window_case(r);
    }
    return 0;
}
