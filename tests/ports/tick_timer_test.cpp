/*
 * Checks PkMisc's tick timers on a fake clock, where one tick is 55 ms. The tests cover expiry
 * across the 32-bit millisecond wrap, the cap on long timers, and how SafeYield and DelayTicks end
 * early on a pending Quit event without consuming it. QuitCatcher filters the application's Quit
 * events so a test can count them without the application acting on them. The flag helpers are
 * checked last.
 */
#include "platform/clock.h"
#include "ports/pk_misc.h"
#include "support/qt_app.h"

#include <QCoreApplication>
#include <QEvent>
#include <functional>
#include <gtest/gtest.h>

using namespace PkMisc;

namespace {
// Takes the quit requests that reach the application, so that the test can see
// one is pending without the application acting on it.
class QuitCatcher final : public QObject {
public:
    // The filter sits on the application object for the catcher's lifetime and is removed in the
    // destructor.
    QuitCatcher() { QCoreApplication::instance()->installEventFilter(this); }
    ~QuitCatcher() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Only a Quit aimed at the application is swallowed and counted; every other event passes
        // through untouched.
        if (watched != QCoreApplication::instance() || e->type() != QEvent::Quit)
            return false;
        ++quits;
        return true;
    }
    int quits = 0;
};
} // namespace

TEST(TickTimer, ThirtySixTicksLastAbout198Seconds)
{
    platform::FakeClock clock(5000);
    platform::ScopedClock use(clock);
    EventTimer t;
    NewTimer(t, 36);
    // 36 ticks × 55 ms = 1980 ms, so the timer is still running at 1979 ms and expired at 1980 ms.
    clock.advance(1979);
    EXPECT_FALSE(TimerExpired(t));
    clock.advance(1);
    EXPECT_TRUE(TimerExpired(t));
}

TEST(TickTimer, ExpiresOnTimeAcrossTheClockWrap)
{
    // The start lies 100 ms before the wrap, so a 550 ms timer ends 450 ms after it. After 300 ms,
    // 250 ms remain.
    platform::FakeClock clock(0xFFFFFFFFu - 100);
    platform::ScopedClock use(clock);
    EventTimer t;
    NewTimer(t, 10); // 550 ms, ending after the wrap
    clock.advance(300);
    EXPECT_FALSE(TimerExpired(t));
    EXPECT_EQ(TimerRemainingMs(t), 250u);
    clock.advance(250);
    EXPECT_TRUE(TimerExpired(t));
}

TEST(TickTimer, LongTimersAreCappedAndDelayZeroReturnsAtOnce)
{
    platform::FakeClock clock(0);
    platform::ScopedClock use(clock);
    EventTimer t;
    NewTimer(t, 0x7FFFFFFF);
    // 0x7FFFFFFF ticks are cut down to kMaxTicks ticks.
    EXPECT_EQ(t.LengthMs, kMaxTicks * kMsPerTick);
    EXPECT_EQ(DelayTicks(0, true), 0u);
    EXPECT_EQ(clock.now_ms(), 0u);
    // The application is needed before a real wait, which processes events. Two ticks move the
    // fake clock by 2 × 55 = 110 ms.
    testsupport::qt_app();
    DelayTicks(2, true);
    EXPECT_EQ(clock.now_ms(), 110u);
}

TEST(TickTimer, APendingQuitEndsTheWaitAndStaysPending)
{
    testsupport::qt_app();
    platform::FakeClock clock(0);
    platform::ScopedClock use(clock);
    struct Case {
        const char* name;
        std::function<uint32_t()> wait;
    } cases[] = {
        {"SafeYield", [] { return SafeYield(); }},
        {"DelayTicks", [] { return DelayTicks(100, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Zero here confirms no Quit is pending. On the second pass, that means the previous one
        // was swallowed by the catcher.
        EXPECT_EQ(SafeYield(), 0u); // nothing pending
        QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
        const uint32_t started = clock.now_ms();
        // Both waits return 18 and leave the clock unmoved, although DelayTicks(100) would
        // otherwise run 5.5 s.
        EXPECT_EQ(c.wait(), 18u);
        EXPECT_EQ(clock.now_ms(), started); // ended before its 5.5 s
        // The catcher is made only after the wait, so the wait itself met the Quit and left it
        // queued.
        QuitCatcher main_loop;
        QCoreApplication::processEvents();
        EXPECT_EQ(main_loop.quits, 1); // still there for the main loop
    }
}

TEST(Flags, SetClearAndTest)
{
    uint32_t f = 0;
    // 0x5 sets bits 0 and 2. Clearing 0x4 leaves only 0x1.
    SetFlag(f, 0x5);
    EXPECT_TRUE(FlagIsSet(f, 0x4));
    ClearFlag(f, 0x4);
    EXPECT_FALSE(FlagIsSet(f, 0x4));
    EXPECT_EQ(f, 0x1u);
}
