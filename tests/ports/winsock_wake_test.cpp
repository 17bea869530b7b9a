// The socket port wakes the process only when something is due: the notifiers
// bring the data and the room to send, its timer runs for what they cannot
// announce (a timer trigger, a change the application made, what came during
// a socket event).
#include "winsock_fixture.h"

#include "platform/clock.h"

#include <QTimer>
#include <sys/resource.h>

namespace porttest {
namespace {

using testsupport::LoopbackPeer;

// Times the calling thread went to sleep and was woken again.
long thread_wakeups()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw;
}

bool dispatch_timer_running()
{
    for (const QTimer* t : PkWnsock::DeviceSocket().Window()->findChildren<QTimer*>())
        if (t->isActive())
            return true;
    return false;
}

TEST_F(WinsockPortTest, AnIdleConnectedPortLeavesTheThreadAsleep)
{
    LoopbackPeer peer;
    open_to(peer.port());
    ASSERT_TRUE(wait_connected());
    platform::pause_with_events(100); // what the connect set in motion settles
    EXPECT_FALSE(dispatch_timer_running());
    const long before = thread_wakeups();
    platform::pause_with_events(600);
    // The pause's own end, and a little slack; a periodic pass would be a dozen.
    EXPECT_LE(thread_wakeups() - before, 3);
    EXPECT_TRUE(port.WsConnected());
}

TEST_F(WinsockPortTest, ATimerTriggerFiresWhenDueAndNotBefore)
{
    LoopbackPeer peer;
    // The program's clock, whose whole milliseconds the trigger counts.
    platform::Clock& clock = platform::program_clock();
    std::vector<uint16_t> fired;
    uint32_t fired_at = 0;
    port.SetOnTriggerTimer([&](PkPort::TPkCustomComPort&, uint16_t handle) {
        fired.push_back(handle);
        fired_at = clock.now_ms();
    });
    open_to(peer.port());
    ASSERT_TRUE(wait_connected());
    const uint16_t h = port.AddTimerTrigger();
    const uint32_t start = clock.now_ms();
    port.SetTimerTrigger(h, 2, true); // two ticks: 110 ms
    ASSERT_TRUE(wait_for([&] { return !fired.empty(); }));
    EXPECT_EQ(fired, std::vector<uint16_t>{h});
    EXPECT_GE(fired_at - start, 110u);
    platform::pause_with_events(50);
    EXPECT_FALSE(dispatch_timer_running()) << "nothing is due once the trigger has fired";
}

TEST_F(WinsockPortTest, TheOutputSentTriggerFiresOnceTheWriteHasGone)
{
    LoopbackPeer peer;
    int sent = 0;
    port.SetOnTriggerOutSent([&](PkPort::TPkCustomComPort&) { ++sent; });
    open_to(peer.port());
    ASSERT_TRUE(wait_connected());
    PkUser::TPkBaseDispatcher* d = port.Dispatcher();
    const int32_t h = d->AddStatusTrigger(PkUser::stOutSent);
    ASSERT_GT(h, 0);
    ASSERT_EQ(d->SetStatusTrigger(h, 0, true), 0);
    port.PutString("ping");
    EXPECT_TRUE(wait_for([&] { return sent == 1; }));
    EXPECT_TRUE(peer.wait_received(4));
}

TEST_F(WinsockPortTest, BytesThatCameDuringASocketEventAreAnnouncedWhenItEnds)
{
    LoopbackPeer peer;
    bool in_connect = false;
    std::string seen_in_connect;
    port.OnWsConnect = [&](auto&) {
        events.push_back("connect");
        in_connect = true;
        peer.send("hello");
        // A handler that waits in the event loop: the bytes are read meanwhile
        // but announced only after it returns.
        platform::wait_until([&] { return false; }, 200);
        seen_in_connect = received;
        in_connect = false;
    };
    open_to(peer.port());
    ASSERT_TRUE(wait_received(5));
    EXPECT_EQ(received, "hello");
    EXPECT_EQ(seen_in_connect, "");
    EXPECT_FALSE(in_connect);
}

TEST_F(WinsockPortTest, BytesBeyondAFullBufferFollowAsTheApplicationTakesThem)
{
    port.SetOnTriggerAvail(nullptr); // the test reads for itself, outside any event
    LoopbackPeer peer;
    open_to(peer.port());
    ASSERT_TRUE(wait_connected());
    const std::string data = pattern(40000); // more than the buffers and the kernel hold at once
    peer.send(data);
    std::string got;
    while (got.size() < data.size()) {
        if (!wait_for([&] { return port.CharReady(); }))
            break;
        while (port.CharReady())
            got += port.GetChar();
    }
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data);
}

} // namespace
} // namespace porttest
