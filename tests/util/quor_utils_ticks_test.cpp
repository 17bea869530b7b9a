/*
 * Checks ticks_elapsed against a replaceable millisecond clock. Across the 32-bit wrap it counts
 * one less than plain subtraction. A start of 0 asks for a start tick, which is never 0: if the
 * clock reads 0 it sleeps 1 ms and returns 1, even when the clock does not move. The real clock is
 * checked too.
 */
#include "util/quor_utils_ticks.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

using namespace QuorUtils;

namespace {

// A counter that stands at 0 and does not move even when slept on.
class StuckAtZero final : public platform::Clock {
public:
    uint32_t now_ms() override { return 0; }
    void sleep_ms(uint32_t) override {}
    void wait_for_events(uint32_t) override {}
};

} // namespace

TEST(QuorUtilsTicks, ElapsedAcrossTheWrapCountsOneShort)
{
    platform::FakeClock clock;
    platform::ScopedClock use(clock);
    // Example: from 0xFFFFFF00 to 0x100 gives 0x100 + 0xFFFFFFFF - 0xFFFFFF00 = 0x1FF, where plain
    // subtraction would give 0x200.
    const struct {
        uint32_t start, now, elapsed;
    } cases[] = {
        {1000, 1000, 0},
        {1000, 1250, 250},
        {1, 0xFFFFFFFF, 0xFFFFFFFE},
        {0xFFFFFF00, 0x00000100, 0x1FF},   // wrapped: now + 2^32 - 1 - start
        {0xFFFFFFFF, 0, 0},
        {0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFE},
        {2, 1, 0xFFFFFFFE},
    };
    for (const auto& c : cases) {
        clock.set(c.now);
        EXPECT_EQ(ticks_elapsed(c.start), c.elapsed) << "start " << c.start << " now " << c.now;
    }
}

TEST(QuorUtilsTicks, StartTickIsNeverZero)
{
    platform::FakeClock clock(12345);
    platform::ScopedClock use(clock);
    EXPECT_EQ(ticks_elapsed(0), 12345u);
    clock.set(0);
    EXPECT_EQ(ticks_elapsed(0), 1u); // slept 1 ms, the fake clock moved on
    EXPECT_EQ(clock.now_ms(), 1u);

    StuckAtZero stuck;
    platform::ScopedClock use_stuck(stuck);
    // This clock never leaves 0, so the start tick of 1 does not depend on the clock advancing.
    EXPECT_EQ(ticks_elapsed(0), 1u);
}

TEST(QuorUtilsTicks, FollowsTheSystemClock)
{
    const uint32_t start = ticks_elapsed(0);
    EXPECT_NE(start, 0u);
    // A start taken a moment earlier on the real clock lies less than a minute back.
    EXPECT_LT(ticks_elapsed(start), 60000u);
}
