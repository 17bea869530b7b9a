/*
 * Tests CallSink, which runs a posted callable on the sink's thread, and the CallTicket each post
 * returns, whose wait reports done, late or abandoned. The callable gets a flag that is true when
 * its ticket was already reported late. A post from another thread runs only when the sink's
 * thread handles events, while a post on the sink's own thread runs at once.
 */
#include "platform/gui_call.h"
#include "platform/event_wait.h"
#include "support/qt_app.h"

#include <QCoreApplication>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace platform;

namespace {

// Posts one call from a worker thread and waits for it with `limit_ms`.
struct WorkerCall {
    CallSink sink;
    std::atomic<int> runs{0};
    std::atomic<bool> saw_late{false};
    std::shared_ptr<CallTicket> ticket;
    TicketState result = TicketState::queued;

    // The worker posts and waits, but the test thread, which owns the sink, handles events only in
    // the wait_until below, which runs only when call_ms is nonzero. With call_ms 0 it just joins,
    // so the call cannot run during the worker's wait.
    void post_and_wait(uint32_t limit_ms, int call_ms = 0)
    {
        std::thread worker([&] {
            ticket = sink.post([this, call_ms](bool late) {
                saw_late = late;
                ++runs;
                if (call_ms)
                    std::this_thread::sleep_for(std::chrono::milliseconds(call_ms));
            });
            // result is written on the worker and read only after join, which orders the two.
            result = ticket->wait(limit_ms);
        });
        if (call_ms) // let the GUI thread take the call while the worker waits
            wait_until([&] { return runs.load() > 0; }, 2000);
        worker.join();
    }
};

} // namespace

TEST(GuiCall, DeliveredInTimeIsDone)
{
    testsupport::qt_app();
    WorkerCall c;
    c.post_and_wait(2000, 1);
    EXPECT_EQ(c.result, TicketState::done);
    EXPECT_EQ(c.runs, 1);
    EXPECT_FALSE(c.saw_late);
}

TEST(GuiCall, StillQueuedAtTheLimitIsLateAndRunsOnceLater)
{
    testsupport::qt_app();
    WorkerCall c;
    // With a 20 ms limit and no events handled, the ticket reports late before the call has run.
    c.post_and_wait(20); // the GUI thread handles no events meanwhile
    EXPECT_EQ(c.result, TicketState::late);
    EXPECT_EQ(c.runs, 0);
    // The first event pass runs the late call once with late set, and a second pass does not run
    // it again.
    QCoreApplication::processEvents();
    EXPECT_EQ(c.runs, 1);
    EXPECT_TRUE(c.saw_late);
    QCoreApplication::processEvents();
    EXPECT_EQ(c.runs, 1);
}

TEST(GuiCall, RunningAtTheLimitIsWaitedFor)
{
    testsupport::qt_app();
    WorkerCall c;
    // The 5 ms limit passes while the 100 ms call runs, yet wait still returns done, because a
    // call already started is waited for.
    c.post_and_wait(5, 100);
    EXPECT_EQ(c.result, TicketState::done);
    EXPECT_FALSE(c.saw_late);
}

TEST(GuiCall, AbandonedCallIsDroppedOnDelivery)
{
    testsupport::qt_app();
    WorkerCall c;
    std::thread worker([&] { c.ticket = c.sink.post([&](bool) { ++c.runs; }); });
    worker.join();
    // abandon succeeds on a ticket still queued, and the delivery that follows drops the call.
    EXPECT_TRUE(c.ticket->abandon());
    EXPECT_EQ(c.ticket->wait(1000), TicketState::abandoned);
    QCoreApplication::processEvents();
    EXPECT_EQ(c.runs, 0);
}

TEST(GuiCall, ACallOnTheSinksOwnThreadRunsDirectly)
{
    testsupport::qt_app();
    CallSink sink;
    int runs = 0;
    auto t = sink.post([&](bool late) {
        EXPECT_FALSE(late);
        ++runs;
    });
    // On the sink's own thread the call has already run when post returns, so the ticket is done
    // and abandon fails.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(t->state(), TicketState::done);
    EXPECT_FALSE(t->abandon());
}
