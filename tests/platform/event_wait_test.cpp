#include "platform/clock.h"
#include "platform/event_wait.h"
#include "support/qt_app.h"

#include <QTimer>
#include <chrono>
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
