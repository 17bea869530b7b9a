/*
 * Runs real programs through run_and_wait under a Qt application and checks its result codes: 0
 * when nothing can be started, 1 on success, 3 on an error exit, and 2 on a time-out, which a fake
 * clock shows is capped at one hour.
 */
#include "util/quor_utils_process.h"

#include "platform/clock.h"
#include "support/qt_app.h"

#include <gtest/gtest.h>

using namespace QuorUtils;

TEST(QuorUtilsProcess, ResultCodes)
{
    testsupport::qt_app();
    EXPECT_EQ(run_and_wait({"quordeck-no-such-program"}, "", 5000, true), 0);
    EXPECT_EQ(run_and_wait({}, "", 5000, false), 0);
    EXPECT_EQ(run_and_wait({"true"}, "", 5000, false), 1);
    EXPECT_EQ(run_and_wait({"false"}, "", 5000, false), 3); // ended with an error code
}

TEST(QuorUtilsProcess, TimeOutIsCappedAtOneHour)
{
    testsupport::qt_app();
    platform::FakeClock clock;
    platform::ScopedClock use(clock);
    const uint32_t start = clock.now_ms();
    EXPECT_EQ(run_and_wait({"sleep", "5"}, "", 0xFFFFFFFF, false), 2);
    const uint32_t waited = clock.now_ms() - start;
    EXPECT_GE(waited, 3600000u);
    EXPECT_LT(waited, 3700000u); // the hour plus a short grace to stop it
}

TEST(QuorUtilsProcess, WindowsVersionIsAnyLaterVersion) { EXPECT_EQ(windows_version(), 0); }
