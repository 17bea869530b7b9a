// The device's running clock and its restart through the boot loader.

#include "support/simdevice/device_state.h"

namespace simdevice {
namespace {
// Seconds from the Unix epoch to 2000-01-01 00:00:00 UTC; subtracting it turns the host's Unix
// time into the device's count.
constexpr int64_t unix_seconds_at_2000 = 946684800;
} // namespace

uint32_t DeviceClock::host_seconds()
{
    const auto unix_now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // A host clock at or before 2000 gives 0 rather than wrapping the unsigned difference.
    return unix_now > unix_seconds_at_2000 ? uint32_t(unix_now - unix_seconds_at_2000) : 0;
}

uint32_t DeviceClock::now() const
{
    const auto passed = std::chrono::duration_cast<std::chrono::seconds>(steady::now() - set_at).count();
    // Steady time since the last set is added to the value set then, so a test that moves set_at
    // back makes the clock run ahead; a negative span counts as 0.
    return seconds_at_set + uint32_t(passed < 0 ? 0 : passed);
}

void DeviceClock::set(uint32_t seconds, uint8_t zone)
{
    seconds_at_set = seconds;
    set_at = steady::now();
    time_zone = zone;
}

void DeviceState::settle()
{
    // A pending restart whose window has run out brings the application back; hold_boot_loader
    // clears restart_at, so a held loader stays.
    if (restart_at && steady::now() >= *restart_at) {
        restart_at.reset();
        mode = Mode::application;
        boot_held = false;
        boot_programming = false;
    }
}

void DeviceState::restart()
{
    mode = Mode::boot_loader;
    boot_held = false;
    boot_programming = false;
    sessions.clear();
    restart_at = steady::now() + std::chrono::milliseconds(start_window_ms);
}

void DeviceState::hold_boot_loader()
{
    mode = Mode::boot_loader;
    boot_held = true;
    restart_at.reset();
}

} // namespace simdevice
