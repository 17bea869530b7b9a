#include "ports/pk_misc.h"

#include "platform/clock.h"
#include "platform/event_wait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <sys/stat.h>

namespace PkMisc {

namespace {
uint32_t capped_ticks(int32_t ticks) { return ticks <= 0 ? 0 : std::min<uint32_t>(uint32_t(ticks), kMaxTicks); }

constexpr uint32_t kQuitMessage = 18;

// While the GUI thread handles events from inside a wait, a request to quit is
// held back so that the wait can see it and end; it is posted again afterwards,
// so the main loop still ends.
class QuitWatch final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The event is looked at only when it is for the application itself:
        // events that other threads made for other receivers are theirs to read first.
        if (depth == 0 || watched != QCoreApplication::instance() || e->type() != QEvent::Quit)
            return false;
        seen = true;
        return true;
    }
    int depth = 0;
    bool seen = false;
};

QuitWatch* quit_watch()
{
    auto* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    static QPointer<QuitWatch> watch; // only ever touched on the GUI thread
    if (!watch) {
        watch = new QuitWatch;
        watch->setParent(app); // goes with the application
        app->installEventFilter(watch);
    }
    return watch;
}

class YieldScope {
public:
    YieldScope() : watch_(quit_watch())
    {
        if (watch_)
            ++watch_->depth;
    }
    ~YieldScope()
    {
        if (!watch_ || --watch_->depth > 0 || !watch_->seen)
            return;
        watch_->seen = false;
        QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
    }
    YieldScope(const YieldScope&) = delete;
    YieldScope& operator=(const YieldScope&) = delete;
    bool quitting() const
    {
        return (watch_ && watch_->seen) || QCoreApplication::closingDown();
    }

private:
    QPointer<QuitWatch> watch_;
};

} // namespace

uint32_t SafeYield()
{
    if (!QCoreApplication::instance())
        return 0;
    YieldScope scope;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return scope.quitting() ? kQuitMessage : 0u;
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
    // One scope over the whole wait: a quit that arrives between two yields is seen too.
    YieldScope scope;
    uint32_t last = 0;
    platform::wait_until([&] { return (last = SafeYield()) == kQuitMessage; }, ms);
    return last;
}

bool ExistFile(const std::string& name)
{
    struct stat st{};
    return ::stat(name.c_str(), &st) == 0;
}

} // namespace PkMisc
