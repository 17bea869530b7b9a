// The serial turnaround at 38400 baud, against the simulated device on a
// pseudo-terminal paced like the wire (each piece of a reply reaches the line
// when its last bit would have).
//
// "window": an S-record file programmed through the main window as it starts
// (its buttons, its connect, its terminal as it is set at start), a fresh
// window and device each run. Per run, the time from each data line's arrival
// at the device to the next line's, against the wire time of the boot loader's
// answer and the next line; min / median / max of that ratio over the runs.
//
// "replies": how long after a reply's last byte reached the line the code that
// waits for it has it, for the program's serial exchanges (an S-record line
// answered by ACK, a binary frame answered by a frame) and, interleaved with
// them in the same run, for a plain one-thread reader (poll, read) on a line
// of its own: the share later than 1 ms, the median and the 99th percentile.
//
// "plain": the file of "window" written by a plain one-thread reader, the floor.
//
// "side by side": "window" and "plain" in turns, "-n" pairs, and how far the
// window is beyond the plain writer: each pair's gap and their median.
//
// "terminal off": the same with "Display Transmit" and "Display Receive"
// unticked, which shows what the terminal takes.
//
// The device is punctual (it answers and takes requests the moment they are
// due, as hardware does, at the cost of a busy core), so that its own thread's
// late wake-ups are not counted as the program's; "-s" lets it sleep as it
// does in tests.
//
// A timed runner: arguments pick cases ("window", "terminal off", "replies", "plain", "side by side");
// "-n N" sets the window runs and the pairs (3), "-l N" the lines per file (2000), "-r N" the replies of each
// kind (1000).
#include "config/working_config.h"
#include "firmware/srecord.h"
#include "firmware/srecord_text.h"
#include "link/coms.h"
#include "link/device_link.h"
#include "quiet_window.h"
#include "support/simdevice/device_model.h"
#include "support/simdevice/sim_device.h"
#include "support/temp_data_folder.h"
#include "timed_runner.h"
#include "ui/pages/main_page.h"
#include "ui/qdeck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using steady = std::chrono::steady_clock;
constexpr uint32_t kBaud = 38400;
bool punctual_device = true;

// A device on a line paced at kBaud.
void pace(simdevice::SimDevice& device)
{
    device.set_serial_rate(kBaud, false);
    device.set_punctual(punctual_device);
}

double wire_seconds(uint64_t bytes) { return double(bytes) * 10.0 / kBaud; }

template <class T>
T at_share(std::vector<T> v, double share)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(share * double(v.size())))];
}

// An S2 file of `lines` data records of `width` bytes from 0x30000, with its header and end.
std::vector<std::string> srecord_lines(size_t lines, size_t width)
{
    std::vector<std::string> out{"S00600004844521B"};
    std::vector<uint8_t> data(width);
    for (size_t k = 0; k < lines; ++k) {
        const uint32_t address = uint32_t(0x30000 + k * width);
        for (size_t i = 0; i < width; ++i)
            data[i] = uint8_t(address + i * 7);
        out.push_back(srecord::make_line(2, address, data));
    }
    out.push_back("S9030000FC");
    return out;
}

bool data_line(const simdevice::Request& r)
{
    return r.form == simdevice::Request::Form::line && r.text.size() > 2 && r.text[0] == 'S' && r.text[1] >= '1' &&
           r.text[1] <= '3';
}

// ---- window ----

struct Arrival {
    steady::time_point at;          // the line has come (the device takes it in at the line's pace)
    steady::time_point answer_sent; // the last piece of the answer before it left the device
    uint64_t request_bytes;
    uint64_t reply_bytes;
};

// The data lines a device takes in, as they arrive, and what they add up to.
class LineWatch {
public:
    LineWatch(simdevice::SimDevice& device, size_t lines)
    {
        seen_.reserve(lines + 16);
        device.model().set_observer([this, &device](const simdevice::Request& r, const simdevice::Reply& reply) {
            if (!data_line(r))
                return;
            const uint64_t answer = reply.silent ? 0 : simdevice::ascii_reply(reply).size();
            std::lock_guard l(mutex_);
            seen_.push_back({steady::now(), device.last_reply_sent(), r.raw.size(), answer});
        });
    }

    struct Summary {
        size_t lines = 0;
        double taken = 0, wire = 0; // seconds from the first line to the last, and their wire time
        std::vector<double> beyond_ms; // from an answer's last piece to the next line's end, less its wire time
        std::vector<double> answer_late_ms; // the device's: from a line's end to its answer's last piece, less its wire
        double ratio() const { return wire > 0 ? taken / wire : 0.0; }
        static double mean(const std::vector<double>& v)
        {
            double sum = 0;
            for (double x : v)
                sum += x;
            return v.empty() ? 0.0 : sum / double(v.size());
        }
        void print(const char* label, bool through) const
        {
            std::printf("%-11s %5zu lines  %8.3f s between the first and the last  wire %8.3f s  ratio %.4f  "
                        "answer to next line beyond its wire: median %.3f ms  p90 %.3f ms  p99 %.3f ms  max %.3f ms  mean %.3f ms  "
                        "(the device's answer late by %.3f ms on average)%s\n",
                        label, lines, taken, wire, ratio(), beyond_ms.empty() ? 0.0 : at_share(beyond_ms, 0.5),
                        beyond_ms.empty() ? 0.0 : at_share(beyond_ms, 0.9),
                        beyond_ms.empty() ? 0.0 : at_share(beyond_ms, 0.99),
                        beyond_ms.empty() ? 0.0 : at_share(beyond_ms, 1.0), mean(beyond_ms), mean(answer_late_ms),
                        through ? "" : "  (the run did not go through)");
        }
    };

    Summary summary()
    {
        std::lock_guard l(mutex_);
        Summary s;
        s.lines = seen_.size();
        for (size_t k = 1; k < seen_.size(); ++k) {
            s.taken += std::chrono::duration<double>(seen_[k].at - seen_[k - 1].at).count();
            s.wire += wire_seconds(seen_[k - 1].reply_bytes + seen_[k].request_bytes);
            s.beyond_ms.push_back(std::chrono::duration<double, std::milli>(seen_[k].at - seen_[k].answer_sent).count() -
                                  1000.0 * wire_seconds(seen_[k].request_bytes));
            s.answer_late_ms.push_back(
                std::chrono::duration<double, std::milli>(seen_[k].answer_sent - seen_[k - 1].at).count() -
                1000.0 * wire_seconds(seen_[k - 1].reply_bytes));
        }
        return s;
    }

private:
    std::mutex mutex_;
    std::vector<Arrival> seen_;
};

template <class W>
W* widget(const QObject& parent, const char* name)
{
    return parent.findChild<W*>(QString::fromLatin1(name));
}

// One run; the ratio, or 0 when the run did not go through. `terminal_off`
// unticks "Display Transmit" and "Display Receive" first.
double window_run(size_t lines, bool terminal_off)
{
    testsupport::TempDataFolder home;
    std::filesystem::create_directories(home.file("ports"));
    config::reset_working_config();
    const std::string file = home.file("file.mot");
    srecord::write_lines(file, QuorUtils::Named::by_program, srecord_lines(lines - 2, 32));

    simdevice::SimDevice device;
    pace(device);
    LineWatch watch(device, lines);
    std::filesystem::create_symlink(device.open_serial(), home.file("ports/COM5"));

    benchsupport::QuietPrompts prompts(file);
    auto w = std::make_unique<TQuorDeckWnd>();
    w->FormCreate();
    w->FormShow();
    auto* main = w->findChild<qdeck::MainPage*>();
    auto* rate = widget<QComboBox>(*w, "cbxCOM1");
    auto* choose = widget<QPushButton>(*w, "btnSRec");
    auto* program = widget<QPushButton>(*w, "btnFlash");
    if (!main || !rate || !choose || !program) {
        std::printf("window      the window lacks its Main page, rate box or FLASH buttons\n");
        return 0;
    }
    main->load_comm_device("Direct to COM5");
    rate->setCurrentIndex(qdeck::kRate38400);
    if (terminal_off)
        for (const char* name : {"cbTXdsp", "cbRXdsp"})
            if (auto* box = widget<QCheckBox>(*w, name))
                box->setChecked(false);
    choose->click();
    program->click();
    w.reset();

    const LineWatch::Summary sum = watch.summary();
    const bool through = sum.lines == lines - 2 && prompts.messages == 0;
    sum.print(terminal_off ? "quiet" : "window", through);
    return through ? sum.ratio() : 0;
}

void window_case(int runs, size_t lines, bool terminal_off)
{
    std::vector<double> ratios;
    for (int i = 0; i < runs; ++i)
        if (const double r = window_run(lines, terminal_off); r > 0)
            ratios.push_back(r);
    if (ratios.empty())
        return;
    std::sort(ratios.begin(), ratios.end());
    std::printf("%-11s ratio to the wire  min %.4f  median %.4f  max %.4f  (%zu runs)\n",
                terminal_off ? "quiet" : "window", ratios.front(), ratios[ratios.size() / 2], ratios.back(),
                ratios.size());
}

// ---- replies ----

// A plain one-thread reader on a line of its own: write, then poll and read
// until the reply is whole.
class PlainReader {
public:
    explicit PlainReader(const std::string& slave)
    {
        fd_ = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        termios t{};
        tcgetattr(fd_, &t);
        cfmakeraw(&t);
        cfsetspeed(&t, B38400);
        tcsetattr(fd_, TCSANOW, &t);
    }
    ~PlainReader()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    PlainReader(const PlainReader&) = delete;
    PlainReader& operator=(const PlainReader&) = delete;

    // The time the reply was whole; false when it did not come within 2 s.
    bool exchange(const std::vector<uint8_t>& request, size_t reply_size, steady::time_point& whole)
    {
        tcflush(fd_, TCIFLUSH);
        size_t sent = 0;
        while (sent < request.size()) {
            const ssize_t n = ::write(fd_, request.data() + sent, request.size() - sent);
            if (n <= 0)
                return false;
            sent += size_t(n);
        }
        size_t got = 0;
        uint8_t buf[256];
        while (got < reply_size) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0)
                return false;
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0)
                got += size_t(n);
        }
        whole = steady::now();
        return true;
    }

private:
    int fd_ = -1;
};

struct Delays {
    std::vector<double> ms;
    int failed = 0;
    void add(steady::time_point seen, steady::time_point sent)
    {
        ms.push_back(std::chrono::duration<double, std::milli>(seen - sent).count());
    }
    void print(const char* who, const char* kind) const
    {
        if (ms.empty()) {
            std::printf("replies     %-7s %-14s none came (%d failed)\n", who, kind, failed);
            return;
        }
        const double late = double(std::count_if(ms.begin(), ms.end(), [](double d) { return d > 1.0; }));
        std::printf("replies     %-7s %-14s %5zu  later than 1 ms %6.2f %%  median %6.3f ms  p99 %6.3f ms  max %7.3f ms"
                    "%s\n",
                    who, kind, ms.size(), 100.0 * late / double(ms.size()), at_share(ms, 0.5), at_share(ms, 0.99),
                    at_share(ms, 1.0), failed ? "  (some exchanges failed)" : "");
    }
    double late_share() const
    {
        return ms.empty() ? 0
                          : double(std::count_if(ms.begin(), ms.end(), [](double d) { return d > 1.0; })) /
                                double(ms.size());
    }
};

void replies_case(int count)
{
    testsupport::TempDataFolder home;
    std::filesystem::create_directories(home.file("ports"));
    config::reset_working_config();

    // The program's line, and the plain reader's, each to a device of its own.
    simdevice::SimDevice ours, plain;
    for (simdevice::SimDevice* d : {&ours, &plain}) {
        pace(*d);
        d->model().with_state([](simdevice::DeviceState& s) { s.hold_boot_loader(); });
    }
    simdevice::SimDevice ours_app, plain_app; // application mode: binary frames
    for (simdevice::SimDevice* d : {&ours_app, &plain_app})
        pace(*d);

    benchsupport::QuietWindow window;
    qdeck::DeviceLink link(window, window);
    std::filesystem::create_symlink(ours.open_serial(), home.file("ports/COM5"));
    std::filesystem::create_symlink(ours_app.open_serial(), home.file("ports/COM6"));
    PlainReader reader(plain.open_serial()), frame_reader(plain_app.open_serial());
    link.com232.SetBaud(int32_t(kBaud));
    link.state.connected = true;

    const std::vector<std::string> lines = srecord_lines(size_t(count), 4);
    const coms::Bytes ping = coms::build_frame(coms::CMD_PING, {}, 0, 0);
    Delays ack_ours, ack_plain, frame_ours, frame_plain;

    // S-record lines answered by ACK.
    link.com232.SetComNumber(5);
    link.state.binary_protocol = false;
    if (!link.open_com232()) {
        std::printf("replies     the serial port did not open\n");
        return;
    }
    // The boot loaders take lines once told to program.
    const std::string start = std::string(1, char(coms::SOH)) + "QDK+|PROGRAM|" + char(coms::EOT);
    steady::time_point started;
    if (link.send_ascii_command(start, 0, 2000).empty() ||
        !reader.exchange(std::vector<uint8_t>(start.begin(), start.end()), 1, started)) {
        std::printf("replies     the boot loaders did not start programming\n");
        return;
    }
    for (int i = 0; i < count; ++i) {
        const std::string& line = lines[size_t(1 + i)];
        const std::string reply = link.send_ascii_command(line, 0, 2000);
        const auto seen = steady::now();
        if (reply.empty() || reply.back() != char(coms::ACK))
            ++ack_ours.failed;
        else
            ack_ours.add(seen, ours.last_reply_sent());
        steady::time_point whole;
        if (reader.exchange(std::vector<uint8_t>(line.begin(), line.end()), 1, whole))
            ack_plain.add(whole, plain.last_reply_sent());
        else
            ++ack_plain.failed;
    }
    link.close_com232();

    // Binary pings answered by a frame.
    link.com232.SetComNumber(6);
    link.state.binary_protocol = true;
    if (!link.open_com232()) {
        std::printf("replies     the serial port did not open again\n");
        return;
    }
    for (int i = 0; i < count; ++i) {
        const auto reply = link.send_frame_com232(ping, 0, 2000);
        const auto seen = steady::now();
        if (!reply)
            ++frame_ours.failed;
        else
            frame_ours.add(seen, ours_app.last_reply_sent());
        steady::time_point whole;
        if (frame_reader.exchange(ping, coms::frame_header_size, whole))
            frame_plain.add(whole, plain_app.last_reply_sent());
        else
            ++frame_plain.failed;
    }
    link.close_com232();

    ack_ours.print("program", "ACK");
    ack_plain.print("plain", "ACK");
    frame_ours.print("program", "frame");
    frame_plain.print("plain", "frame");
    auto ratio = [](const char* kind, const Delays& a, const Delays& b) {
        if (b.late_share() > 0)
            std::printf("replies     later than 1 ms, program to plain, %-5s %.2f\n", kind,
                        a.late_share() / b.late_share());
        else
            std::printf("replies     later than 1 ms, program to plain, %-5s plain none, program %.2f %%\n", kind,
                        100.0 * a.late_share());
    };
    ratio("ACK", ack_ours, ack_plain);
    ratio("frame", frame_ours, frame_plain);
}

// ---- plain ----

// The floor of the "window" figure: the same file written by a plain one-thread
// reader (write, poll, read) straight after each ACK. The ratio, or 0 when the run did not go through.
double plain_run(size_t lines)
{
    simdevice::SimDevice device;
    pace(device);
    device.model().with_state([](simdevice::DeviceState& s) { s.hold_boot_loader(); });
    LineWatch watch(device, lines);
    PlainReader reader(device.open_serial());
    const std::string start = std::string(1, char(coms::SOH)) + "QDK+|PROGRAM|" + char(coms::EOT);
    steady::time_point whole;
    if (!reader.exchange(std::vector<uint8_t>(start.begin(), start.end()), 1, whole)) {
        std::printf("plain       the boot loader did not start programming\n");
        return 0;
    }
    for (const std::string& line : srecord_lines(lines - 2, 32)) {
        if (line.size() < 2 || line[1] < '1' || line[1] > '3')
            continue;
        if (!reader.exchange(std::vector<uint8_t>(line.begin(), line.end()), 1, whole)) {
            std::printf("plain       a line went unanswered\n");
            return 0;
        }
    }
    const LineWatch::Summary sum = watch.summary();
    sum.print("plain", true);
    return sum.ratio();
}

// ---- side by side ----

// "window" and "plain" one after the other, `runs` times, so that both meet the
// same state of the machine: each pair's gap, and their median.
void side_by_side_case(int runs, size_t lines)
{
    std::vector<double> windows, plains, gaps;
    for (int i = 0; i < runs; ++i) {
        const double w = window_run(lines, false), p = plain_run(lines);
        if (w <= 0 || p <= 0)
            continue;
        windows.push_back(w);
        plains.push_back(p);
        gaps.push_back(100.0 * (w / p - 1.0));
        std::printf("side        pair %d  window %.4f  plain %.4f  window beyond plain %.2f %%\n", i + 1, w, p,
                    gaps.back());
    }
    if (gaps.empty())
        return;
    std::printf("side        %zu pairs  ratio to the wire median: window %.4f  plain %.4f  "
                "window beyond plain: median %.2f %%  min %.2f %%  max %.2f %%\n",
                gaps.size(), at_share(windows, 0.5), at_share(plains, 0.5), at_share(gaps, 0.5), at_share(gaps, 0.0),
                at_share(gaps, 1.0));
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 3, replies = 1000;
    size_t lines = 2000;
    std::vector<char*> args{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (i + 1 < argc && std::strcmp(argv[i], "-n") == 0)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (i + 1 < argc && std::strcmp(argv[i], "-l") == 0)
            lines = size_t(std::max(4, std::atoi(argv[++i])));
        else if (i + 1 < argc && std::strcmp(argv[i], "-r") == 0)
            replies = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "-s") == 0)
            punctual_device = false;
        else
            args.push_back(argv[i]);
    }
    const benchsupport::TimedRunner runner(int(args.size()), args.data());
    if (runner.chosen("window"))
        window_case(runs, lines, false);
    if (runner.chosen("terminal off"))
        window_case(runs, lines, true);
    if (runner.chosen("replies"))
        replies_case(replies);
    if (runner.chosen("plain"))
        plain_run(lines);
    if (runner.chosen("side by side"))
        side_by_side_case(runs, lines);
    return 0;
}
