// Setting and showing the device clock.
#include "link/device_clock.h"

#include "config/working_config.h"
#include "link/device_operation.h"
#include "platform/prompts.h"

#include <chrono>
#include <ctime>

namespace qdeck {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

} // namespace

// Counts whole days from 2000-01-01, then adds the time of day. For example, 2000-01-02 01:00:05
// gives 1*86400 + 3600 + 5 = 90005.
uint32_t datetime_to_device_seconds(const endec_log::DateTime& t)
{
    const int64_t days = endec_log::days_since_2000(t.year, t.month, t.day);
    const int64_t seconds = days * kSecondsPerDay + int64_t(t.hour) * 3600 + int64_t(t.minute) * 60 + t.second;
    // A date before 2000 clamps to 0, and one too late for 32 bits clamps to UINT32_MAX, so the
    // cast never wraps.
    if (seconds < 0)
        return 0;
    return seconds > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(seconds);
}

endec_log::DateTime pc_utc_now()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    // POSIX gmtime_r gives a year counted from 1900 and a month from 0; both are shifted back to
    // calendar values.
    gmtime_r(&now, &utc);
    return {utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec};
}

void DeviceClockButtons::click_program_time()
{
    DeviceOperation op(link_, view_, {clock_text::kProgramFailedTitle, clock_text::kProgramFailed, Logon::always});
    if (!op.start())
        return;
    // utc_now is replaceable, so tests can program a fixed moment. The working configuration's
    // time zone goes into the payload with the seconds.
    const uint32_t seconds = datetime_to_device_seconds(utc_now());
    const Bytes payload = system_config::clock_to_device(seconds, config::working_config().system.rec.time_zone, 0);
    const Bytes frame = coms::build_frame(coms::CMD_SET_TIME, payload, op.session(), 0);
    if (link_.transact(frame, 1, 1, 0).empty())
        op.fail();
}

void DeviceClockButtons::click_get_time()
{
    // The plan reports only after the dialog closes. op.end() therefore comes before the message,
    // so the time is shown with no dialog open.
    OperationPlan plan = comm_error_plan();
    plan.report_after_close = true; // said once the dialog is gone
    DeviceOperation op(link_, view_, plan);
    if (!op.start())
        return; // the connect has said why
    if (!link_.read_board_info(false)) {
        op.fail(); // never a time made of zeros
        return;
    }
    op.end();
    const tBoardInfo& info = config::working_config().board_info.rec;
    // The clock read from the board info is formatted in the time zone the device reports, not the
    // PC's zone.
    platform::inform("", clock_text::kCurrentTime +
                             endec_log::format_device_time(main_config::device_time_zone(info), info.clock));
}

} // namespace qdeck
