#include "platform/clock.h"
#include "platform/event_wait.h"
#include "support/qt_app.h"
#include "support/second_fraction.h"

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <ctime>
#include <thread>
#include <gtest/gtest.h>

using namespace platform;

TEST(EventWait, ReturnsAsSoonAsTheConditionHolds)
{
    testsupport::qt_app();
    bool flag = false;
    QTimer::singleShot(20, [&] { flag = true; });
    const uint32_t start = program_clock().now_ms();
    EXPECT_TRUE(wait_until([&] { return flag; }, 5000));
    EXPECT_LT(program_clock().now_ms() - start, 2000u);
}

TEST(EventWait, TimesOutOnTheInjectedClockWithoutRealDelay)
{
    testsupport::qt_app();
    FakeClock fake(0xFFFFFF00u); // the wait crosses the 32-bit wrap
    ScopedClock use(fake);
    EXPECT_FALSE(wait_until([] { return false; }, 3600000));
    EXPECT_EQ(fake.now_ms(), 0xFFFFFF00u + 3600000u);
}

TEST(EventWait, RealTimeOutBlocksInTheLoop)
{
    testsupport::qt_app();
    const uint32_t start = program_clock().now_ms();
    EXPECT_FALSE(wait_until([] { return false; }, 50));
    const uint32_t took = program_clock().now_ms() - start;
    EXPECT_GE(took, 50u);
}

// The clock counts whole milliseconds: a wait that woke in between used to end
// at the tick boundary, up to a millisecond before its time.
TEST(EventWait, RealTimeOutNeverEndsEarly)
{
    testsupport::qt_app();
    QTimer busy; // wakes the wait every millisecond, so it reads the clock often
    busy.setTimerType(Qt::PreciseTimer);
    busy.start(1);
    for (int round = 0; round < 20; ++round) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(wait_until([] { return false; }, 20));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20)) << round;
    }
}

namespace {

} // namespace

// A coarse timer may end up to 5 % before its time when its end falls just past
// a round fraction of a second; each wait here starts where a coarse one would.
TEST(EventWait, SystemClockTimerNeverWakesAWaitBeforeItsTime)
{
    testsupport::qt_app();
    SystemClock clock;
    struct Case {
        uint32_t span_ms;
        long start_fraction_ms; // the end then falls a little past a round fraction of a second
    };
    for (const Case c : {Case{1000, 540}, Case{300, 810}, Case{250, 280}, Case{2500, 540}}) {
        QCoreApplication::processEvents(); // what start-up left pending would end the wait at once
        testsupport::sleep_to_fraction(c.start_fraction_ms);
        const auto start = std::chrono::steady_clock::now();
        clock.wait_for_events(c.span_ms); // nothing else is pending: only its timer ends it
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(c.span_ms)) << c.span_ms;
    }
}

// A wait inside a wait (a handler that waits) has a wake-up of its own: each
// ends at its own time, and the outer one still ends when the inner is over.
// The spans are far apart, so that a busy machine's late wake-ups cannot make
// one wait's end look like another's.
TEST(EventWait, AWaitInsideAWaitEndsAtItsOwnTimeAndTheOuterAtIts)
{
    testsupport::qt_app();
    QCoreApplication::processEvents(); // what start-up left pending would end the inner wait at once
    SystemClock clock;
    using steady = std::chrono::steady_clock;
    steady::duration inner{};
    QTimer::singleShot(10, [&] {
        const auto start = steady::now();
        clock.wait_for_events(30);
        inner = steady::now() - start;
    });
    QTimer watchdog; // only ends an outer wait whose wake-up was lost
    watchdog.setSingleShot(true);
    watchdog.start(10000);
    const auto start = steady::now();
    while (inner == steady::duration{} && steady::now() - start < std::chrono::seconds(5))
        clock.wait_for_events(1500);
    ASSERT_NE(inner, steady::duration{});
    EXPECT_GE(inner, std::chrono::milliseconds(30));
    EXPECT_LT(inner, std::chrono::milliseconds(750)) << "not at the outer wait's end";
    const auto outer_start = steady::now();
    clock.wait_for_events(200); // the inner one's wake-up is not left to end this one
    EXPECT_GE(steady::now() - outer_start, std::chrono::milliseconds(200));
    EXPECT_LT(steady::now() - outer_start, std::chrono::milliseconds(5000)) << "not at the watchdog's";
}

TEST(EventWait, TimersRunWithTheLeastSlackTheSystemAllows)
{
    EXPECT_TRUE(finest_timer_slack());
    bool in_thread = false;
    std::thread([&] { in_thread = finest_timer_slack(); }).join();
    EXPECT_TRUE(in_thread);
}
