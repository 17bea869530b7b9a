#pragma once
// What every port component shares: the base component, bit flags, a one-event
// pump and the 55 ms tick timers.

#include <cstdint>
#include <string>

namespace PkMisc {

constexpr const char* kLibraryVersion = "v4.07";
constexpr uint32_t kMsPerTick = 55;
// Half the tick range of the 32-bit millisecond clock.
constexpr uint32_t kMaxTicks = 39045157;

class TPkBaseComponent {
public:
    virtual ~TPkBaseComponent() = default;
    std::string Version() const { return kLibraryVersion; }
    void SetVersion(const std::string&) {} // read-only; writes are ignored
    // True while the component is filled from a stored description: failures
    // are then returned as codes instead of raised.
    bool Loading() const { return loading_; }
    void SetLoading(bool on) { loading_ = on; }

private:
    bool loading_ = false;
};

inline bool FlagIsSet(uint32_t flags, uint32_t mask) { return (flags & mask) != 0; }
inline void SetFlag(uint32_t& flags, uint32_t mask) { flags |= mask; }
inline void ClearFlag(uint32_t& flags, uint32_t mask) { flags &= ~mask; }

// Handles the events already pending on the calling thread. Returns 18 when the
// application was asked to quit (the request stays pending, so the main loop
// still ends), else 0.
uint32_t SafeYield();

uint32_t MilliTime();

// A tick timer: its start on the millisecond clock and its length. Expiry is
// measured as modular elapsed time, so the 32-bit wrap of the clock is harmless.
struct EventTimer {
    uint32_t StartMs = 0;
    uint32_t LengthMs = 0;
};

void NewTimer(EventTimer& timer, int32_t ticks);
bool TimerExpired(const EventTimer& timer);
// Milliseconds left before the timer expires (0 when it has).
uint32_t TimerRemainingMs(const EventTimer& timer);

// Waits `ticks` 55 ms ticks; with `yield` the events of the calling thread are
// handled meanwhile, and a request to quit ends the wait early. Returns the last
// SafeYield result.
uint32_t DelayTicks(int32_t ticks, bool yield);

bool ExistFile(const std::string& name);

} // namespace PkMisc
