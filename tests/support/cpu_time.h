#pragma once
// The processor time a piece of the program's own work costs. On a busy machine
// the wall clock also counts the time other programs ran; this clock does not.

#include <ctime>

namespace testsupport {

// Seconds of processor time the calling thread has used.
inline double thread_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace testsupport
