/*
 * Each posted call carries a shared ticket inside a custom Qt event. Delivery on the sink's thread
 * checks the ticket under its mutex, so a withdrawn or finished call is skipped. The waiting
 * thread learns the outcome through the ticket's condition variable.
 */
#include "platform/gui_call.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QtDebug>
#include <chrono>
#include <exception>

namespace platform {

namespace {

// Registered once at static initialisation, so every CallEvent shares one type number that event()
// recognises.
const QEvent::Type kCallEvent = QEvent::Type(QEvent::registerEventType());

class CallEvent final : public QEvent {
public:
    explicit CallEvent(std::shared_ptr<CallTicket> t) : QEvent(kCallEvent), ticket(std::move(t)) {}
    std::shared_ptr<CallTicket> ticket;
};

void run_guarded(const CallTicket::Call& call, bool late)
{
    // Nothing may leave through the event loop.
    try {
        call(late);
    } catch (const std::exception& e) {
        qWarning("posted call failed: %s", e.what());
    } catch (...) {
        qWarning("posted call failed");
    }
}

} // namespace

TicketState CallTicket::state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

TicketState CallTicket::wait(uint32_t limit_ms)
{
    std::unique_lock lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    // The predicate ignores running and late, so a call that has started keeps the wait going
    // until it sets done.
    auto settled = [&] { return state_ == TicketState::done || state_ == TicketState::abandoned; };
    // The time-out only turns a still-queued call late; one that began running during the wait is
    // waited on below without a limit.
    if (!changed_.wait_until(lock, deadline, settled) && state_ == TicketState::queued)
        state_ = TicketState::late;
    if (state_ == TicketState::running)
        changed_.wait(lock, settled);
    return state_;
}

bool CallTicket::abandon()
{
    std::lock_guard lock(mutex_);
    if (state_ != TicketState::queued && state_ != TicketState::late)
        return false;
    state_ = TicketState::abandoned;
    changed_.notify_all();
    return true;
}

void CallTicket::deliver()
{
    bool late = false;
    {
        std::lock_guard lock(mutex_);
        // A ticket that is already running or settled is never run again.
        if (state_ == TicketState::abandoned || state_ == TicketState::done || state_ == TicketState::running)
            return;
        // A late call keeps the late state while and after it runs, since nothing waits on it any
        // more.
        late = state_ == TicketState::late;
        if (!late)
            state_ = TicketState::running;
    }
    // The call runs outside the lock, so it may query its own ticket without deadlocking on the
    // non-recursive mutex.
    run_guarded(call_, late);
    std::lock_guard lock(mutex_);
    if (!late) {
        state_ = TicketState::done;
        changed_.notify_all();
    }
}

bool CallSink::onOwnThread() const { return QThread::currentThread() == thread(); }

std::shared_ptr<CallTicket> CallSink::post(CallTicket::Call call, bool always_queue)
{
    auto ticket = std::make_shared<CallTicket>(std::move(call));
    if (onOwnThread() && !always_queue) {
        ticket->deliver();
        return ticket;
    }
    auto* event = new CallEvent(ticket);
    {
        std::lock_guard made(handoff_);
    }
    QCoreApplication::postEvent(this, event, Qt::HighEventPriority);
    return ticket;
}

bool CallSink::event(QEvent* e)
{
    {
        std::lock_guard delivered(handoff_);
    }
    if (e->type() == kCallEvent) {
        static_cast<CallEvent*>(e)->ticket->deliver();
        return true;
    }
    return QObject::event(e);
}

} // namespace platform
