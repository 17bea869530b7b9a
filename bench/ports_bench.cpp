// The socket port: what an open, connected, silent port costs (share of a core
// and wake-ups a second), and how soon a byte from the peer reaches the data event.
#include "bench_main.h"
#include "platform/event_wait.h"
#include "ports/pk_wn_port.h"
#include "support/qt_app.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A connected socket port and the peer's end of its connection.
struct Link {
    Link()
    {
        testsupport::qt_app();
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener, 1);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        port.SetDeviceLayer(PkPort::dlWinsock);
        port.SetWsTelnet(false);
        port.SetAutoOpen(false);
        port.SetWsAddress("127.0.0.1");
        port.SetWsPort(std::to_string(ntohs(a.sin_port)));
        port.SetOnTriggerAvail([this](PkPort::TPkCustomComPort& p, uint16_t) {
            while (p.CharReady()) {
                p.GetChar();
                ++arrived;
            }
        });
        port.SetOpen(true);
        peer = ::accept(listener, nullptr, nullptr);
        platform::wait_until([&] { return port.WsConnected(); }, 5000);
    }
    ~Link()
    {
        port.SetOpen(false);
        ::close(peer);
        ::close(listener);
    }
    PkWnPort::TPkWinsockPort port;
    int listener = -1, peer = -1;
    long arrived = 0;
};

void BM_IdleConnectedPort(benchmark::State& state)
{
    Link link;
    platform::pause_with_events(100); // what the connect set in motion settles
    benchsupport::CostMeter cost;
    for (auto _ : state) {
        cost.start();
        platform::pause_with_events(1000);
        cost.stop();
    }
    benchsupport::report_cost(state, cost);
    state.counters["connected"] = link.port.WsConnected() ? 1 : 0;
}
BENCHMARK(BM_IdleConnectedPort)->Iterations(2)->Repetitions(5)->Unit(benchmark::kMillisecond);

void BM_ByteToDataEvent(benchmark::State& state)
{
    Link link;
    for (auto _ : state) {
        const long before = link.arrived;
        const auto t0 = std::chrono::steady_clock::now();
        ::send(link.peer, "x", 1, 0);
        platform::wait_until([&] { return link.arrived > before; }, 1000);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}
BENCHMARK(BM_ByteToDataEvent)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace
