/*
 * Checks that TerminationSignals turns each of SIGTERM, SIGINT and SIGHUP into a call of its
 * callback with the signal number, made later from the Qt event loop rather than inside the signal
 * handler.
 */
#include "platform/event_wait.h"
#include "platform/termination_signals.h"
#include "support/qt_app.h"

#include <csignal>
#include <gtest/gtest.h>

TEST(TerminationSignals, ArriveOnTheEventLoop)
{
    testsupport::qt_app();
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        int received = 0;
        platform::TerminationSignals handler([&](int s) { received = s; });
        ASSERT_EQ(raise(sig), 0);
        EXPECT_EQ(received, 0); // not from inside the signal handler
        EXPECT_TRUE(platform::wait_until([&] { return received != 0; }, 5000));
        EXPECT_EQ(received, sig);
    }
}
