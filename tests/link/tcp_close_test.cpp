// Closing the TCP link while the device takes no more of what was written:
// the close waits a while for it to leave, but the event loop keeps turning.
#include "link/link_fixture.h"
#include "support/loopback_peer.h"

#include <QTimer>
#include <algorithm>
#include <chrono>

namespace linktest {
namespace {

TEST_F(LinkTest, ClosingWithOutputTheDeviceDoesNotTakeNeverHoldsTheEventLoop)
{
    testsupport::LoopbackPeer peer(testsupport::LoopbackPeer::Mode::silent);
    peer.hold_reading(60000);
    link.state.tcp_link = true;
    ASSERT_TRUE(link.open_com_tcp("127.0.0.1", peer.port(), 5000));
    ASSERT_TRUE(peer.wait_connected());
    // Writes until nothing more fits anywhere: the sockets' buffers, then the port's.
    const coms::Bytes block(65536, 0x5A);
    int blocks = 0;
    while (blocks < 1000 && link.write_tcp_raw(block, 300, {}))
        ++blocks;
    ASSERT_LT(blocks, 1000) << "the peer took everything";

    QTimer pulse;
    auto last = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longest{};
    QObject::connect(&pulse, &QTimer::timeout, [&] {
        const auto now = std::chrono::steady_clock::now();
        longest = std::max(longest, now - last);
        last = now;
    });
    pulse.start(10);
    const auto started = std::chrono::steady_clock::now();
    link.close_com_tcp(int32_t(qdeck::kTcpCloseMs));
    const auto ended = std::chrono::steady_clock::now();
    const auto took = ended - started;
    longest = std::max(longest, ended - last); // the time since the last tick counts too
    pulse.stop();
    EXPECT_FALSE(link.tcp_connected());
    EXPECT_LT(took, std::chrono::seconds(4));
    EXPECT_LT(longest, std::chrono::milliseconds(500));
}

} // namespace
} // namespace linktest
