#pragma once
// What the process spends over a span: CPU time of all its threads and the
// times a thread went to sleep and was woken again.

#include <chrono>
#include <ctime>
#include <sys/resource.h>

namespace benchsupport {

inline double process_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

inline long process_wakeups()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw;
}

// Sums the spans between start() and stop().
class CostMeter {
public:
    void start()
    {
        cpu0_ = process_cpu_seconds();
        wakeups0_ = process_wakeups();
        wall0_ = std::chrono::steady_clock::now();
    }
    void stop()
    {
        cpu_ += process_cpu_seconds() - cpu0_;
        wakeups_ += process_wakeups() - wakeups0_;
        wall_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0_).count();
    }
    double cpu_seconds() const { return cpu_; }
    double core_percent() const { return wall_ > 0 ? 100.0 * cpu_ / wall_ : 0; }
    double wakeups_per_second() const { return wall_ > 0 ? double(wakeups_) / wall_ : 0; }

private:
    double cpu0_ = 0, cpu_ = 0, wall_ = 0;
    long wakeups0_ = 0, wakeups_ = 0;
    std::chrono::steady_clock::time_point wall0_{};
};

} // namespace benchsupport
