#pragma once
// Turning the event loop while the GUI thread waits for a device, a process or a dialog.

#include <cstdint>
#include <functional>

namespace platform {

// Handles events until `done()` holds (true) or `timeout_ms` passed on the
// program clock (false). `done` is checked before the first wait.
bool wait_until(const std::function<bool()>& done, uint32_t timeout_ms);

// Handles events for `ms` milliseconds.
void pause_with_events(uint32_t ms);

} // namespace platform
