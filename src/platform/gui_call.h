#pragma once
// A worker thread's call into the GUI thread with a time limit. The call travels
// as a posted event; its ticket records how far it got, so that the caller can
// give up without the call being lost or run twice:
//   queued -> running -> done      delivered in time
//   queued -> late                 the limit passed first; it still runs later, told it is late
//   queued -> abandoned            the caller withdrew it; it is dropped on delivery
// A call made on the receiver's own thread runs directly.

#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

enum class TicketState { queued, running, done, late, abandoned };

class CallTicket {
public:
    // `late` tells the call that its caller has stopped waiting for it.
    using Call = std::function<void(bool late)>;
    explicit CallTicket(Call call) : call_(std::move(call)) {}

    TicketState state() const;
    // Waits for the call to finish. Still queued at the limit: late. Running at
    // the limit: keeps waiting (the call is under way on the GUI thread).
    TicketState wait(uint32_t limit_ms);
    // Withdraws a queued call; false when it already runs or ran.
    bool abandon();
    // Runs the call on the receiver's thread (the posted event's delivery).
    void deliver();

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    TicketState state_ = TicketState::queued;
    Call call_;
};

// Receives posted calls; lives on the thread that runs them.
class CallSink : public QObject {
public:
    explicit CallSink(QObject* parent = nullptr) : QObject(parent) {}
    // Posts `call` with high priority and returns its ticket; when the caller is
    // already on the sink's thread the call runs at once and the ticket is done,
    // unless `always_queue` asks for it to run from the event loop regardless.
    std::shared_ptr<CallTicket> post(CallTicket::Call call, bool always_queue = false);
    bool onOwnThread() const;

protected:
    bool event(QEvent* e) override;

private:
    // Orders the making of a posted event before its delivery in a way that
    // thread checkers see (the event queue's own lock is not visible to them).
    std::mutex handoff_;
};

} // namespace platform
