/*
 * Runs a program through the platform layer and turns its outcome into the small codes 0..3 that
 * callers test. The wait is capped at one hour, whatever the caller asks for.
 */
#include "util/quor_utils_process.h"

#include "platform/process_run.h"

#include <algorithm>

namespace QuorUtils {

namespace {
constexpr uint32_t max_run_wait_ms = 3600000;
}

int run_and_wait(const std::vector<std::string>& command, const std::string& working_folder,
                 uint32_t timeout_ms, bool /*show*/)
{
    // A request for 7200000 ms waits at most 3600000 ms. Both a time-out and a cancellation are
    // reported as 2.
    switch (platform::run_process(command, working_folder, std::min(timeout_ms, max_run_wait_ms))) {
    case platform::RunOutcome::not_started:
        return 0;
    case platform::RunOutcome::ended:
        return 1;
    case platform::RunOutcome::timed_out:
    case platform::RunOutcome::cancelled:
        return 2;
    case platform::RunOutcome::failed:
        return 3;
    }
    // Reached only for an outcome outside the listed cases, which is then reported the same as
    // "not started".
    return 0;
}

int windows_version() { return 0; }

} // namespace QuorUtils
