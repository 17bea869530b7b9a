/*
 * Handles events on the program clock in slices until a condition holds or the deadline passes.
 */
#include "platform/event_wait.h"

#include "platform/clock.h"

namespace platform {

bool wait_until(const std::function<bool()>& done, uint32_t timeout_ms)
{
    Clock& c = program_clock();
    const Deadline deadline(c, timeout_ms);
    for (;;) {
        if (done())
            return true;
        const uint32_t left = deadline.left();
        if (left == 0)
            return false;
        // Each wait is capped at the time left, so the deadline bounds the loop.
        c.wait_for_events(left);
    }
}

void pause_with_events(uint32_t ms)
{
    // A condition that never holds runs the full span.
    wait_until([] { return false; }, ms);
}

} // namespace platform
