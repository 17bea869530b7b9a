// Bytes that come one at a time while the application waits for more of them
// (its trigger length) reach it together, and the reader does not wake for
// each of them; bytes faster than the line are taken as they come.
#include "serial_port_fixture.h"

#include <chrono>
#include <string>
#include <thread>

namespace porttest {
namespace {

using steady = std::chrono::steady_clock;

// Reads of the reader that reached the dispatch buffer, from the port's log.
int fills(PkPort::TPkComPort& port)
{
    int n = 0;
    for (const PkTrace::LogEntry& e : port.Dispatcher()->LogEntries())
        n += e.Type == 1 && e.Subtype == 1 && e.Data > 0;
    return n;
}

constexpr uint32_t kBaud = 38400;

// Writes `bytes` to the master one at a time, each when the line would have carried it.
std::thread trickle(testsupport::PtyPair& pty, const std::string& bytes)
{
    return std::thread([&pty, bytes] {
        const auto start = steady::now();
        for (size_t i = 0; i < bytes.size(); ++i) {
            std::this_thread::sleep_until(start + std::chrono::microseconds((i + 1) * 10 * 1000000 / kBaud));
            pty.write(std::string(1, bytes[i]));
        }
    });
}

TEST_F(SerialPortTest, BytesTricklingInWhileMoreAreAwaitedArriveInOneEvent)
{
    std::string data;
    for (int i = 0; i < 200; ++i) // 52 ms on the line
        data += char('A' + i % 26);
    port.SetBaud(kBaud);
    port.SetOpen(true);
    ASSERT_EQ(port.Dispatcher()->InitLogging(100000), 0);
    port.SetTriggerLength(uint16_t(data.size()));
    std::thread device = trickle(pty, data);
    const bool got = receive(data.size());
    device.join();
    ASSERT_TRUE(got);
    EXPECT_EQ(received, data);
    EXPECT_EQ(avail_events, 1);
    // A first byte, a last one, and the sleeps between (10 ms at most each);
    // a reader that woke for every byte would take up to two hundred reads.
    EXPECT_LE(fills(port), 20);
}

TEST_F(SerialPortTest, AwaitedBytesFasterThanTheLineAreAnnouncedTogether)
{
    const std::string data(40, 'x');
    port.SetOpen(true);
    port.SetTriggerLength(uint16_t(data.size()));
    pty.write(data.substr(0, 1));
    platform::pause_with_events(5); // the reader has taken the first byte and may sleep
    pty.write(data.substr(1));
    ASSERT_TRUE(receive(data.size()));
    EXPECT_EQ(received, data);
    EXPECT_EQ(avail_events, 1);
}

} // namespace
} // namespace porttest
