#pragma once
// The one millisecond clock behind every tick measure and wait of the program.
// Tests install a FakeClock so that long time-outs and the 32-bit wrap run fast.

#include <atomic>
#include <cstdint>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Millisecond tick count; wraps at 2^32 like the device-era tick counter.
    virtual uint32_t now_ms() = 0;
    virtual void sleep_ms(uint32_t ms) = 0;
    // Runs the Qt event loop until an event has been handled or `max_ms` passed.
    // Blocks in the loop; never spins.
    virtual void wait_for_events(uint32_t max_ms) = 0;
    // How far a reading may lag the time it stands for (1 for a count cut to whole milliseconds).
    virtual uint32_t reading_lag_ms() const { return 0; }
};

// A time-out of `ms` on a clock, due once `ms` have really passed: on a clock
// whose readings lag, the count starts one lag later, so a wait never ends early.
class Deadline {
public:
    Deadline(Clock& c, uint32_t ms);
    // Milliseconds left; 0 once due.
    uint32_t left() const;

private:
    Clock& clock_;
    uint32_t start_;
    uint32_t span_;
};

class SystemClock final : public Clock {
public:
    // From this span on a wait ends in two steps (see wait_for_events).
    static constexpr uint32_t kLongWaitMs = 2000;
    uint32_t now_ms() override;
    void sleep_ms(uint32_t ms) override;
    void wait_for_events(uint32_t max_ms) override;
    uint32_t reading_lag_ms() const override { return 1; }
};

// Virtual time: it moves only when told to, or when a wait or sleep asks for it,
// in which case it jumps straight to the end of that wait after handling the
// events already pending.
class FakeClock final : public Clock {
public:
    explicit FakeClock(uint32_t start_ms = 1000) : now_(start_ms) {}
    uint32_t now_ms() override { return now_.load(); }
    void sleep_ms(uint32_t ms) override { advance(ms); }
    void wait_for_events(uint32_t max_ms) override;
    void set(uint32_t ms) { now_.store(ms); }
    void advance(uint32_t ms) { now_.fetch_add(ms); }

private:
    std::atomic<uint32_t> now_;
};

// True when this thread's timers run with the least slack the system allows
// (set for the whole process at its start).
bool finest_timer_slack();

Clock& program_clock();
// Installs `c` as the program's clock; nullptr restores the system clock.
void set_clock(Clock* c);

// Installs a clock for the lifetime of a scope (tests).
class ScopedClock {
public:
    explicit ScopedClock(Clock& c) { set_clock(&c); }
    ~ScopedClock() { set_clock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

} // namespace platform
