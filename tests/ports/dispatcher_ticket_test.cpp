// Events handed from the dispatching thread to a handler on the GUI thread.
#include "fake_device.h"
#include "support/qt_app.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <thread>

using namespace PkUser;
using porttest::FakeDispatcher;

namespace {

// A window on the GUI thread that reads up to `take` bytes of each event,
// optionally holding the GUI thread for `hold_ms` first.
class ReadingWindow final : public TriggerWindow {
public:
    ReadingWindow(TPkBaseDispatcher& port, size_t take, int hold_ms) : port_(port), take_(take), hold_ms_(hold_ms) {}
    void TriggerMessage(uint32_t msg, uint32_t wparam, int32_t) override
    {
        if (msg != TriggerAvailMessage)
            return;
        announced.push_back(wparam);
        if (hold_ms_)
            std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms_));
        for (size_t i = 0; i < take_ && port_.CharReady(); ++i) {
            uint8_t c;
            port_.GetChar(c);
            got += char(c);
        }
    }
    std::vector<uint32_t> announced;
    std::string got;

private:
    TPkBaseDispatcher& port_;
    size_t take_;
    int hold_ms_;
};

struct TicketCase {
    const char* name;
    uint32_t limit_ms;
    int hold_ms;            // the handler keeps the GUI thread this long
    bool gui_busy;          // the GUI thread handles no events until the worker gave up
    size_t take;            // bytes the handler reads
    bool step_accepted;     // what the dispatch step learns
    std::string unread_after_step;
    std::vector<uint32_t> announced;
    std::string got;
    std::string unread_at_end;
};

class DispatcherTicketTest : public ::testing::TestWithParam<TicketCase> {};

} // namespace

TEST_P(DispatcherTicketTest, BytesAreNeverReadTwiceOrSkipped)
{
    testsupport::qt_app();
    const TicketCase& c = GetParam();
    FakeDispatcher port;
    ASSERT_EQ(port.Open(), 0);
    port.SetTriggerLength(1);
    port.NotifyLimitMs = c.limit_ms;
    ReadingWindow window(port, c.take, c.hold_ms);
    port.RegisterWndTriggerHandler(&window);
    port.UpdateHandlerFlags(1);
    port.Feed("abcdef");

    bool accepted = false;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        port.FillDispatchBuffer();
        accepted = port.CheckReceiveTriggers();
        finished = true;
    });
    if (!c.gui_busy)
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    worker.join();
    EXPECT_EQ(accepted, c.step_accepted);
    EXPECT_EQ(port.InBuffUsed(), c.unread_after_step.size());
    QCoreApplication::processEvents(); // a late event arrives now
    EXPECT_EQ(window.announced, c.announced);
    EXPECT_EQ(window.got, c.got);
    std::string rest;
    uint8_t ch;
    while (port.GetChar(ch) == 0)
        rest += char(ch);
    EXPECT_EQ(rest, c.unread_at_end);
}

INSTANTIATE_TEST_SUITE_P(
    Tickets, DispatcherTicketTest,
    ::testing::Values(
        // delivered in time: the handler's reads are peeks, taken when it returns
        TicketCase{"InTime", 3000, 0, false, 6, true, "", {6}, "abcdef", ""},
        TicketCase{"InTimePartial", 3000, 0, false, 2, false, "cdef", {6}, "ab", "cdef"},
        // the handler was already running at the limit: waited for, still a peek
        TicketCase{"RunningAtLimit", 300, 600, false, 4, false, "ef", {6}, "abcd", "ef"},
        // still queued at the limit: late; it runs afterwards with the count read
        // afresh and takes its bytes itself
        TicketCase{"Late", 30, 0, true, 3, false, "abcdef", {6}, "abc", "def"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DispatcherTicket, AbandonedEventIsDroppedOnDelivery)
{
    testsupport::qt_app();
    FakeDispatcher port;
    ASSERT_EQ(port.Open(), 0);
    port.SetTriggerLength(1);
    ReadingWindow window(port, 100, 0);
    port.RegisterWndTriggerHandler(&window);
    port.UpdateHandlerFlags(1);
    port.Feed("xyz");
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        port.FillDispatchBuffer();
        port.CheckReceiveTriggers();
        finished = true;
    });
    // the close withdraws the queued event; the worker stops waiting at once
    while (!port.Notifying())
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    port.Kill();
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.announced.empty());
    EXPECT_EQ(port.InBuffUsed(), 3u);
}

TEST(DispatcherTicket, AWindowOnTheNotifyingThreadIsCalledDirectly)
{
    testsupport::qt_app();
    FakeDispatcher port;
    ASSERT_EQ(port.Open(), 0);
    port.SetTriggerLength(1);
    ReadingWindow window(port, 1, 0);
    port.RegisterWndTriggerHandler(&window);
    port.UpdateHandlerFlags(1);
    port.Feed("pq");
    port.Run();
    EXPECT_EQ(window.announced, (std::vector<uint32_t>{2}));
    EXPECT_EQ(window.got, "p");
    EXPECT_EQ(port.InBuffUsed(), 1u);
}

TEST(DispatcherTicket, AnEventAfterALateOneAnnouncesOnlyWhatIsLeft)
{
    testsupport::qt_app();
    FakeDispatcher port;
    ASSERT_EQ(port.Open(), 0);
    port.SetTriggerLength(1);
    ReadingWindow window(port, 100, 0);
    port.RegisterWndTriggerHandler(&window);
    port.UpdateHandlerFlags(1);
    auto step = [&] {
        port.FillDispatchBuffer();
        port.CheckReceiveTriggers();
    };
    // the GUI thread is busy: the first event goes late
    port.NotifyLimitMs = 30;
    port.Feed("abc");
    std::thread first(step);
    first.join();
    // more arrives; its event is waited for in time, queued behind the late one
    port.NotifyLimitMs = 5000;
    port.Feed("de");
    std::atomic<bool> finished{false};
    std::thread second([&] {
        step();
        finished = true;
    });
    while (!port.Notifying())
        std::this_thread::yield();
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    second.join();
    // the late handler took all five; the next was not told of bytes gone
    EXPECT_EQ(window.announced, (std::vector<uint32_t>{5}));
    EXPECT_EQ(window.got, "abcde");
    EXPECT_EQ(port.InBuffUsed(), 0u);
}
