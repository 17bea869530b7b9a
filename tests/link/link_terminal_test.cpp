// The terminal's view of the traffic, the receive buffers and the idle close.
#include "link_fixture.h"

#include "link/terminal_text.h"
#include "platform/clock.h"
#include "support/loopback_peer.h"
#include "support/pty_pair.h"

namespace linktest {
namespace {

// Built apart from the link's rule: the expected look of one byte.
std::string shown(int b)
{
    if (b >= 32 && b <= 126)
        return std::string(1, char(b));
    const std::string marker = "<#" + std::to_string(b) + "#>";
    if (b == 13)
        return marker + "\r";
    if (b == 10)
        return "\n" + marker;
    return marker;
}

TEST(TerminalText, EveryByteValue)
{
    for (int b = 0; b < 256; ++b) {
        const uint8_t byte = uint8_t(b);
        EXPECT_EQ(qdeck::terminal_text(std::span<const uint8_t>(&byte, 1)), shown(b)) << b;
    }
    const uint8_t line[] = {0x41, 0x0D, 0x0A};
    EXPECT_EQ(qdeck::terminal_text(line), "A<#13#>\r\n<#10#>");
    EXPECT_EQ(qdeck::terminal_text({}), "");
}

// Received bytes: the RECEIVE banner once, pieces close together on one line.
TEST_F(LinkTest, ReceivedBytesOnTheTerminal)
{
    testsupport::PtyPair line;
    link_com(kCom, line.slave_path());
    platform::FakeClock clock;
    platform::ScopedClock use(clock);
    window.receive = true;
    window.transmit = true;
    ASSERT_TRUE(link.open_com232());
    window.lines.clear();
    link.terminal_tag = 0; // as after something was sent

    const auto receive = [&](const std::string& bytes) {
        const size_t before = link.serial_reply.size();
        ASSERT_TRUE(line.write(bytes));
        // The fake clock stands still while the bytes come in.
        platform::SystemClock real;
        for (int i = 0; i < 500 && link.serial_reply.size() < before + bytes.size(); ++i)
            real.wait_for_events(10);
        ASSERT_EQ(link.serial_reply.size(), before + bytes.size());
    };
    receive("A\r\n");
    clock.advance(100);
    receive("B\x01");
    clock.advance(300);
    receive("C");
    const std::vector<std::string> expected{qdeck::kReceiveBanner, "A<#13#>\r\n<#10#>B<#1#>", "C"};
    EXPECT_EQ(window.lines, expected);
    EXPECT_GE(window.syncs, 3) << "the wait dialog's terminal box is followed";

    // Sending writes the TRANSMIT banner before the text; the next reception its own banner again.
    window.lines.clear();
    link.send_ascii_command("\x01PING\x04", 0, 10);
    ASSERT_GE(window.lines.size(), 2u);
    EXPECT_EQ(window.lines[0], qdeck::kTransmitBanner);
    EXPECT_EQ(window.lines[1], "<#1#>PING<#4#>");
    EXPECT_EQ(link.terminal_tag, 0);
}

TEST_F(LinkTest, NothingOnTheTerminalWhenReceiveDisplayIsOff)
{
    testsupport::PtyPair line;
    link_com(kCom, line.slave_path());
    ASSERT_TRUE(link.open_com232());
    ASSERT_TRUE(line.write(std::string("xyz")));
    ASSERT_TRUE(platform::wait_until([&] { return link.serial_reply.size() == 3; }, 5000));
    EXPECT_TRUE(window.lines.empty());
}

// Bytes nobody waits for are kept only up to the size of the largest reply.
TEST_F(LinkTest, SerialReceiveBufferIsBoundedWhileNoExchangeWaits)
{
    ASSERT_TRUE(connect(Via::serial));
    const std::string flood(20000, 'x');
    ASSERT_TRUE(device.pty()->write(flood, 5000));
    size_t seen = 0;
    // Whatever arrives, the buffer never grows past the bound.
    for (int i = 0; i < 300; ++i) {
        platform::pause_with_events(10);
        ASSERT_LE(link.serial_reply.size(), 32u + 8192u);
        seen = std::max(seen, link.serial_reply.size());
        if (seen == 32u + 8192u)
            break;
    }
    EXPECT_EQ(seen, 32u + 8192u);
    EXPECT_EQ(link.transact(ping(), 0, 0, 2000), Bytes{coms::ACK}) << "the link works on";
}

TEST_F(LinkTest, TcpReceiveBufferIsBoundedWhileNoExchangeWaits)
{
    testsupport::LoopbackPeer peer;
    ASSERT_TRUE(link.open_com_tcp("127.0.0.1", peer.port(), 2000));
    peer.send(std::string(20000, 'y'));
    ASSERT_TRUE(platform::wait_until([&] { return link.tcp_receive.size() == 32u + 8192u; }, 5000));
    platform::pause_with_events(100);
    EXPECT_EQ(link.tcp_receive.size(), 32u + 8192u);
}

// ---- the idle close ----

TEST_F(LinkTest, IdleTcpLinkClosesAfterAnHour)
{
    ASSERT_TRUE(connect(Via::tcp));
    ASSERT_EQ(link.transact(ping(), 0, 0, 2000), Bytes{coms::ACK});
    EXPECT_TRUE(link.tmrGUI.isActive());
    EXPECT_NE(link.idle_stamp, 0u);
    {
        // The hour passes on a clock that starts where the real one stands.
        platform::FakeClock clock(platform::SystemClock().now_ms());
        platform::ScopedClock use(clock);

        clock.advance(59 * 60000);
        link.tmrGUITimer();
        EXPECT_TRUE(link.com_tcp.Open());
        EXPECT_TRUE(link.state.connected);

        clock.advance(2 * 60000);
        link.tmrGUITimer();
    }
    EXPECT_FALSE(link.com_tcp.Open());
    EXPECT_FALSE(link.state.connected);
    EXPECT_EQ(link.idle_stamp, 0u);
    EXPECT_FALSE(link.tmrGUI.isActive());
}

TEST_F(LinkTest, IdleCloseLeavesASerialLinkOpen)
{
    ASSERT_TRUE(connect(Via::serial));
    link.idle_stamp = 1;
    link.tmrGUITimer();
    EXPECT_TRUE(link.com232.Open());
    EXPECT_EQ(link.idle_stamp, 0u);
}

// The link of the medium in use goes: so does what was known of it.
TEST_F(LinkTest, DeviceThatDropsTheTcpLinkClearsConnected)
{
    ASSERT_TRUE(connect(Via::tcp));
    ASSERT_TRUE(link.state.board_checked);
    simdevice::Fault drop;
    drop.kind = simdevice::Fault::Kind::disconnect;
    drop.cut_after = 0;
    device.model().inject(drop);
    link.transact(ping(), 0, 0, 2000);
    EXPECT_TRUE(platform::wait_until([&] { return !link.com_tcp.Open(); }, 2000));
    EXPECT_FALSE(link.state.connected);
    EXPECT_FALSE(link.state.board_checked);
}

} // namespace
} // namespace linktest
