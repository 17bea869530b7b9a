// The device link: what a connected link costs while it is idle and while it
// waits for a silent device (share of a core and wake-ups a second), and how
// soon `transact` returns once the reply's last byte has been written by the device
// (for a serial reply paced a byte at a time, with what the program spends meanwhile).
#include "bench_main.h"
#include "link/device_link.h"
#include "platform/event_wait.h"
#include "quiet_window.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/simdevice/sim_wire.h"
#include "support/temp_data_folder.h"

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using steady = std::chrono::steady_clock;

using NoWindow = benchsupport::QuietWindow;

// A device that answers every 32-byte request with a reply of `reply_words`
// payload words, or stays silent, and notes when the last byte of its latest
// reply was about to be written. At `paced_baud` it writes the reply a byte at a time,
// each when the line would have carried it, as a UART without a FIFO hands it on.
class PingDevice {
public:
    PingDevice(int fd, bool socket) : fd_(fd), socket_(socket)
    {
        if (::pipe(stop_) != 0)
            throw std::runtime_error("no pipe");
        thread_ = std::thread([this] { run(); });
    }
    ~PingDevice()
    {
        [[maybe_unused]] const ssize_t n = ::write(stop_[1], "x", 1);
        thread_.join();
        ::close(stop_[0]);
        ::close(stop_[1]);
    }
    std::atomic<bool> silent{false};
    std::atomic<uint32_t> paced_baud{0};
    std::atomic<size_t> reply_words{0};
    std::atomic<int64_t> last_write_ns{0};
    std::atomic<pid_t> tid{0}; // the device's thread, whose cost is not the program's

private:
    void run()
    {
        tid = ::gettid();
        std::vector<uint8_t> in;
        for (;;) {
            pollfd p[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            ::poll(p, 2, -1);
            if (p[1].revents)
                return;
            uint8_t buf[256];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) {
                if (n == 0 && socket_)
                    return;
                continue;
            }
            in.insert(in.end(), buf, buf + n);
            while (in.size() >= 32) {
                const uint32_t sequence = simdevice::wire::be32(in.data() + 8);
                const uint32_t command = simdevice::wire::be32(in.data() + 12);
                in.erase(in.begin(), in.begin() + 32);
                if (silent)
                    continue;
                const auto reply =
                    simdevice::binary_reply(sequence, command, 1, std::vector<uint8_t>(4 * reply_words, 0x5A));
                const uint32_t baud = paced_baud;
                const auto start = steady::now();
                size_t done = 0;
                while (done < reply.size()) {
                    size_t n = reply.size() - done;
                    if (baud != 0) {
                        n = 1;
                        std::this_thread::sleep_until(start + std::chrono::nanoseconds(
                                                                  int64_t(done + 1) * 10 * 1000000000 / baud));
                    }
                    // Noted before the write that ends the reply: the program may be back before this thread is.
                    if (done + n == reply.size())
                        last_write_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            steady::now().time_since_epoch())
                                            .count();
                    const ssize_t w = socket_ ? ::send(fd_, reply.data() + done, n, MSG_NOSIGNAL)
                                              : ::write(fd_, reply.data() + done, n);
                    if (w > 0)
                        done += size_t(w);
                }
            }
        }
    }
    int fd_;
    bool socket_;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

// The link connected over loopback TCP or a pseudo-terminal to a PingDevice.
struct Bench {
    explicit Bench(bool tcp)
    {
        testsupport::qt_app();
        if (tcp) {
            listener = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t len = sizeof a;
            ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
            ::listen(listener, 1);
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
            link.state.tcp_link = true;
            link.open_com_tcp("127.0.0.1", ntohs(a.sin_port), 5000);
            peer = ::accept(listener, nullptr, nullptr);
            device = std::make_unique<PingDevice>(peer, true);
        } else {
            std::filesystem::create_directories(home.file("ports"));
            std::filesystem::create_symlink(pty.slave_path(), home.file("ports/COM5"));
            link.com232.SetComNumber(5);
            link.com232.SetBaud(38400);
            link.open_com232();
            device = std::make_unique<PingDevice>(pty.master_fd(), false);
        }
    }
    ~Bench()
    {
        device.reset();
        if (peer >= 0)
            ::close(peer);
        if (listener >= 0)
            ::close(listener);
    }
    testsupport::TempDataFolder home;
    testsupport::PtyPair pty;
    NoWindow window;
    qdeck::DeviceLink link{window, window};
    int listener = -1, peer = -1;
    std::unique_ptr<PingDevice> device;
};

const auto ping = coms::build_frame(coms::CMD_PING, {}, 0, 0);

void BM_IdleConnectedLink(benchmark::State& state)
{
    Bench b(state.range(0) != 0);
    platform::pause_with_events(100); // what the connect set in motion settles
    benchsupport::CostMeter cost;
    for (auto _ : state) {
        cost.start();
        platform::pause_with_events(1000);
        cost.stop();
    }
    benchsupport::report_cost(state, cost);
}
BENCHMARK(BM_IdleConnectedLink)
    ->Arg(1)
    ->Arg(0)
    ->ArgNames({"tcp"})
    ->Iterations(2)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

void BM_SilentDeviceWait(benchmark::State& state)
{
    Bench b(state.range(0) != 0);
    b.device->silent = true;
    benchsupport::CostMeter cost;
    for (auto _ : state) {
        cost.start();
        b.link.transact(ping, 0, 0, 1000);
        cost.stop();
    }
    benchsupport::report_cost(state, cost);
}
BENCHMARK(BM_SilentDeviceWait)
    ->Arg(1)
    ->Arg(0)
    ->ArgNames({"tcp"})
    ->Iterations(2)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

void measure_reply_to_return(benchmark::State& state, Bench& b)
{
    std::vector<double> us;
    bool answered = true;
    for (auto _ : state) {
        const auto reply = b.link.transact(ping, 0, 0, 2000);
        const int64_t back =
            std::chrono::duration_cast<std::chrono::nanoseconds>(steady::now().time_since_epoch()).count();
        answered = answered && !reply.empty();
        us.push_back(double(back - b.device->last_write_ns.load()) / 1000.0);
    }
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[us.size() * 99 / 100];
    state.counters["answered"] = answered ? 1 : 0;
}

void BM_ReplyToReturn(benchmark::State& state)
{
    Bench b(state.range(0) != 0);
    measure_reply_to_return(state, b);
}
BENCHMARK(BM_ReplyToReturn)->Arg(1)->Arg(0)->ArgNames({"tcp"})->Iterations(200)->Unit(benchmark::kMicrosecond);

// A serial reply of 256 payload bytes that arrives a byte at a time at 38400
// baud, one after another as in a download: also the program's share of a core
// and its wake-ups a second meanwhile, the device's thread left out.
void BM_PacedReplyToReturn(benchmark::State& state)
{
    Bench b(false);
    b.device->reply_words = 64;
    b.device->paced_baud = 38400;
    b.link.transact(ping, 0, 0, 2000); // the device's thread has started
    benchsupport::CostMeter cost;
    cost.leave_out(b.device->tid);
    cost.start();
    measure_reply_to_return(state, b);
    cost.stop();
    benchsupport::report_cost(state, cost);
}
BENCHMARK(BM_PacedReplyToReturn)->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace
