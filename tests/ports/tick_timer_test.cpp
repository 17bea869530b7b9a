#include "platform/clock.h"
#include "ports/pk_misc.h"
#include "support/qt_app.h"

#include <gtest/gtest.h>

using namespace PkMisc;

TEST(TickTimer, ThirtySixTicksLastAbout198Seconds)
{
    platform::FakeClock clock(5000);
    platform::ScopedClock use(clock);
    EventTimer t;
    NewTimer(t, 36);
    clock.advance(1979);
    EXPECT_FALSE(TimerExpired(t));
    clock.advance(1);
    EXPECT_TRUE(TimerExpired(t));
}

TEST(TickTimer, ExpiresOnTimeAcrossTheClockWrap)
{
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
    EXPECT_EQ(t.LengthMs, kMaxTicks * kMsPerTick);
    EXPECT_EQ(DelayTicks(0, true), 0u);
    EXPECT_EQ(clock.now_ms(), 0u);
    testsupport::qt_app();
    DelayTicks(2, true);
    EXPECT_EQ(clock.now_ms(), 110u);
}

TEST(Flags, SetClearAndTest)
{
    uint32_t f = 0;
    SetFlag(f, 0x5);
    EXPECT_TRUE(FlagIsSet(f, 0x4));
    ClearFlag(f, 0x4);
    EXPECT_FALSE(FlagIsSet(f, 0x4));
    EXPECT_EQ(f, 0x1u);
}
