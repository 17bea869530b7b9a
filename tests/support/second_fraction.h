#pragma once
// Starting a timed span at a chosen point in the second, where a coarse timer
// would round its end.

#include <ctime>

namespace testsupport {

// Sleeps until the monotonic clock (the one Qt's timers read) shows
// `fraction_ms` into a second.
inline void sleep_to_fraction(long fraction_ms)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    timespec at{now.tv_sec, fraction_ms * 1000000L};
    if (at.tv_nsec <= now.tv_nsec)
        ++at.tv_sec;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
    }
}

} // namespace testsupport
