#pragma once
// The device clock: seconds since 2000-01-01 00:00:00 UTC, set from the PC's
// UTC clock and shown in the device's own time zone.

#include "config/endec_log_time.h"
#include "link/device_link.h"
#include "link/operation_view.h"

#include <cstdint>
#include <functional>

namespace qdeck {

// 0 for any moment before 2000-01-01; milliseconds are not carried.
uint32_t datetime_to_device_seconds(const endec_log::DateTime& utc);
// The PC's UTC clock now.
endec_log::DateTime pc_utc_now();

namespace clock_text {
inline constexpr const char* kProgramFailedTitle = "Program Time Failed";
inline constexpr const char* kProgramFailed = "An error occurred while trying to program the clock";
inline constexpr const char* kCurrentTime = "Current Encoder/Decoder Time: ";
} // namespace clock_text

class DeviceClockButtons {
public:
    DeviceClockButtons(DeviceLink& link, OperationView& view) : link_(link), view_(view) {}

    void click_program_time();
    void click_get_time();

    // Where the PC's UTC time comes from (tests set a moment of their own).
    std::function<endec_log::DateTime()> utc_now = pc_utc_now;

private:
    DeviceLink& link_;
    OperationView& view_;
};

} // namespace qdeck
