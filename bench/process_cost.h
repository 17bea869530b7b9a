#pragma once
// What the process spends over a span: CPU time of all its threads and the
// times a thread went to sleep and was woken again.

#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>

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

// One thread of this process by its kernel id: the CPU time it ran and the
// times it went to sleep, from the kernel's own counts (0 when it has gone).
inline double thread_cpu_seconds(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    double ns = 0;
    in >> ns;
    return ns / 1e9;
}

inline long thread_wakeups(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, key.size(), key) == 0)
            return std::stol(line.substr(key.size()));
    return 0;
}

// Sums the spans between start() and stop(), a thread that stands for the
// device (set by leave_out) not counted.
class CostMeter {
public:
    void leave_out(pid_t tid) { left_out_ = tid; }
    void start()
    {
        cpu0_ = process_cpu_seconds() - (left_out_ ? thread_cpu_seconds(left_out_) : 0);
        wakeups0_ = process_wakeups() - (left_out_ ? thread_wakeups(left_out_) : 0);
        wall0_ = std::chrono::steady_clock::now();
    }
    void stop()
    {
        cpu_ += process_cpu_seconds() - (left_out_ ? thread_cpu_seconds(left_out_) : 0) - cpu0_;
        wakeups_ += process_wakeups() - (left_out_ ? thread_wakeups(left_out_) : 0) - wakeups0_;
        wall_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0_).count();
    }
    double cpu_seconds() const { return cpu_; }
    double core_percent() const { return wall_ > 0 ? 100.0 * cpu_ / wall_ : 0; }
    double wakeups_per_second() const { return wall_ > 0 ? double(wakeups_) / wall_ : 0; }

private:
    double cpu0_ = 0, cpu_ = 0, wall_ = 0;
    long wakeups0_ = 0, wakeups_ = 0;
    pid_t left_out_ = 0;
    std::chrono::steady_clock::time_point wall0_{};
};

} // namespace benchsupport
