#include "ports/pk_misc.h"

#include "platform/clock.h"
#include "platform/event_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <sys/stat.h>

namespace PkMisc {

namespace {
uint32_t capped_ticks(int32_t ticks) { return ticks <= 0 ? 0 : std::min<uint32_t>(uint32_t(ticks), kMaxTicks); }
} // namespace

uint32_t SafeYield()
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return 0;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return app->closingDown() ? 18u : 0u;
}

uint32_t MilliTime() { return platform::program_clock().now_ms(); }

void NewTimer(EventTimer& timer, int32_t ticks)
{
    timer.StartMs = MilliTime();
    timer.LengthMs = capped_ticks(ticks) * kMsPerTick;
}

bool TimerExpired(const EventTimer& timer) { return MilliTime() - timer.StartMs >= timer.LengthMs; }

uint32_t TimerRemainingMs(const EventTimer& timer)
{
    const uint32_t elapsed = MilliTime() - timer.StartMs;
    return elapsed >= timer.LengthMs ? 0 : timer.LengthMs - elapsed;
}

uint32_t DelayTicks(int32_t ticks, bool yield)
{
    const uint32_t ms = capped_ticks(ticks) * kMsPerTick;
    if (ms == 0)
        return 0;
    if (!yield) {
        platform::program_clock().sleep_ms(ms);
        return 0;
    }
    uint32_t last = 0;
    platform::wait_until([&] { return (last = SafeYield()) == 18u; }, ms);
    return last;
}

bool ExistFile(const std::string& name)
{
    struct stat st{};
    return ::stat(name.c_str(), &st) == 0;
}

} // namespace PkMisc
