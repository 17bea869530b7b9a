#include "platform/event_wait.h"

#include "platform/clock.h"

namespace platform {

bool wait_until(const std::function<bool()>& done, uint32_t timeout_ms)
{
    Clock& c = program_clock();
    const uint32_t start = c.now_ms();
    for (;;) {
        if (done())
            return true;
        const uint32_t elapsed = c.now_ms() - start; // modular: wrap-safe
        if (elapsed >= timeout_ms)
            return false;
        c.wait_for_events(timeout_ms - elapsed);
    }
}

void pause_with_events(uint32_t ms)
{
    wait_until([] { return false; }, ms);
}

} // namespace platform
