#pragma once
// Starting another program and waiting for it within a bounded time.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class RunOutcome {
    not_started,
    ended,     // exit code 0
    failed,    // a non-zero exit code, or ended by a signal
    timed_out,
    cancelled, // `stop` turned true first
};

// Starts `command` (the program, found on PATH, then its arguments; no shell)
// in `working_folder` (empty: the current folder) in a process group of its
// own, and waits up to `timeout_ms` on the program clock. On the GUI thread the
// wait turns the event loop; elsewhere it blocks. A program that outlives the
// wait is ended (SIGTERM to its group, SIGKILL after a short grace) and reaped
// before the call returns, so nothing keeps writing files its caller reads.
// The same happens as soon as `stop` (looked at whenever an event was handled)
// turns true.
RunOutcome run_process(const std::vector<std::string>& command, const std::string& working_folder,
                       uint32_t timeout_ms, const std::function<bool()>& stop = {});

} // namespace platform
