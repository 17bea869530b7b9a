#pragma once
// Real time that a test can move forward at once: waits block in the event loop
// as with the system clock, while a jump makes a long time-out fall due now.

#include "platform/clock.h"

#include <atomic>

namespace testsupport {

class SteppingClock final : public platform::Clock {
public:
    uint32_t now_ms() override { return real_.now_ms() + offset_.load(); }
    void sleep_ms(uint32_t ms) override { real_.sleep_ms(ms); }
    void wait_for_events(uint32_t max_ms) override { real_.wait_for_events(max_ms); }
    uint32_t reading_lag_ms() const override { return real_.reading_lag_ms(); }
    void jump(uint32_t ms) { offset_ += ms; }

private:
    platform::SystemClock real_;
    std::atomic<uint32_t> offset_{0};
};

} // namespace testsupport
