#pragma once
// Running another program with a bounded wait, and the platform version query.

#include <cstdint>
#include <string>
#include <vector>

namespace QuorUtils {

// Runs `command` (program, then arguments) in `working_folder` and waits for it
// up to `timeout_ms` (at most one hour), turning the event loop meanwhile.
// 0: it could not be started; 1: it ended with exit code 0; 2: it outlived the
// time-out and was stopped; 3: it ended with an error code or by a signal. `show` has no meaning here (no program window to show).
int run_and_wait(const std::vector<std::string>& command, const std::string& working_folder,
                 uint32_t timeout_ms, bool show);

// 1..4 name old Windows versions; here always 0, "any later version".
int windows_version();

} // namespace QuorUtils
