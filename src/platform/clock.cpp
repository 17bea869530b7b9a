#include "platform/clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <vector>
#include <sys/prctl.h>

namespace platform {

namespace {
SystemClock system_clock;
std::atomic<Clock*> current{&system_clock};

// The finest timer resolution the system gives, from the start of the process:
// a thread's timers expire up to its slack late (50 us by default), and every
// thread started later inherits the setting of the thread that starts it.
const bool finest_timers = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
// The wake-up timer of a wait on the program's thread, one for each depth of
// waits inside waits, kept for the next wait there: a timer object made and
// destroyed for every wait is most of a short wait's own cost. A wait that an
// event ended leaves its timer running (the next wait here restarts it, or it
// ends once, waking the loop for nothing): stopping it would cost the reply
// that ended the wait the time to take the timer out of the loop.
class WakeTimer {
public:
    WakeTimer() : timer_(take()) {}
    ~WakeTimer() { --depth(); }
    WakeTimer(const WakeTimer&) = delete;
    WakeTimer& operator=(const WakeTimer&) = delete;
    QTimer* operator->() { return &timer_; }

private:
    static int& depth()
    {
        static int d = 0;
        return d;
    }
    static QTimer& take()
    {
        static std::vector<QPointer<QTimer>> kept; // owned by the application
        const size_t at = size_t(depth()++);
        if (kept.size() <= at)
            kept.resize(at + 1);
        if (!kept[at]) {
            kept[at] = new QTimer(QCoreApplication::instance());
            kept[at]->setTimerType(Qt::PreciseTimer);
            kept[at]->setSingleShot(true);
        }
        return *kept[at];
    }
    QTimer& timer_;
};
} // namespace

bool finest_timer_slack() { return finest_timers && prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL) == 1; }

uint32_t SystemClock::now_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return uint32_t(ms);
}

void SystemClock::sleep_ms(uint32_t ms)
{
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void SystemClock::wait_for_events(uint32_t max_ms)
{
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        sleep_ms(max_ms);
        return;
    }
    // A zero-length wait still handles what is pending.
    if (max_ms == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    // A default timer is coarse: Qt moves its end by up to 5 % either way, and
    // from 20 s on to whole seconds. A precise one never ends before its time.
    // The kernel still lets a sleep run 0.1 % long, so a long wait first sleeps
    // to shortly before its end and then the little that is left.
    using steady = std::chrono::steady_clock;
    const auto end = steady::now() + std::chrono::milliseconds(max_ms);
    const bool long_wait = max_ms >= kLongWaitMs;
    WakeTimer wake;
    wake->start(int(std::min<uint32_t>(long_wait ? max_ms - max_ms / 500 : max_ms, INT32_MAX)));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (!long_wait || wake->isActive())
        return; // an event came first
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - steady::now()).count();
    if (left <= 0)
        return;
    wake->start(int(left));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void FakeClock::wait_for_events(uint32_t max_ms)
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    advance(max_ms);
}

Deadline::Deadline(Clock& c, uint32_t ms)
    : clock_(c), start_(c.now_ms()), span_(uint32_t(std::min<uint64_t>(uint64_t(ms) + c.reading_lag_ms(), UINT32_MAX)))
{
}

uint32_t Deadline::left() const
{
    const uint32_t elapsed = clock_.now_ms() - start_; // modular: wrap-safe
    return elapsed >= span_ ? 0 : span_ - elapsed;
}

Clock& program_clock() { return *current.load(); }

void set_clock(Clock* c) { current.store(c ? c : &system_clock); }

} // namespace platform
