// Delivering trigger events to the handlers, and the dispatch step of the event thread.
#include "ports/pk_user.h"

#include "ports/pk_except.h"

#include <QtDebug>
#include <algorithm>

namespace PkUser {

// Records, per thread, which dispatcher's in-time handler is running, so reads made inside it can
// be counted as peeks.
extern thread_local const TPkBaseDispatcher* tls_peek_owner;

using PkExcept::DescribeCurrentException;

void TPkBaseDispatcher::RunHandler(const std::function<void()>& call, bool peek_owner)
{
    {
        std::lock_guard l(data_lock_);
        // handler_depth_ counts handlers in progress. HandlerReturned decrements it after the
        // call, also when the call threw.
        ++handler_depth_;
    }
    const TPkBaseDispatcher* previous = tls_peek_owner;
    tls_peek_owner = peek_owner ? this : nullptr;
    try {
        call();
    } catch (...) {
        // A handler's failure must not end the thread that delivers events.
        qWarning("port event handler failed: %s", DescribeCurrentException().c_str());
    }
    // The previous owner is restored before HandlerReturned, which may call OnThreadsGone, so
    // nested handlers leave the marker as they found it.
    tls_peek_owner = previous;
    HandlerReturned();
}

void TPkBaseDispatcher::HandlerReturned()
{
    std::lock_guard l(data_lock_);
    // When the last running handler returns while a completion waiter is flagged, OnThreadsGone is
    // called once, with data_lock_ held, and the flag is cleared.
    if (--handler_depth_ == 0 && completion_waiting_) {
        completion_waiting_ = false;
        if (OnThreadsGone)
            OnThreadsGone();
    }
}

bool TPkBaseDispatcher::RecountAvail(uint32_t& count, int32_t& lparam, bool late)
{
    // A late event tells what is unread now. Any other announces no more than
    // that either: a late one delivered before it may have taken bytes.
    const uint32_t readable = InBuffUsed();
    // Example: 100 bytes were announced and a late handler already took 40, so an in-time handler
    // gets 60, while a late one gets the whole unread count. The upper 16 bits of lparam keep the
    // port index and the lower 16 take the count. A false result means nothing is left and the
    // handler is skipped.
    count = late ? readable : std::min(count, readable);
    lparam = int32_t((uint32_t(lparam) & 0xFFFF0000u) | (count & 0xFFFF));
    return count > 0;
}

void TPkBaseDispatcher::RunWindowHandler(TriggerWindow* window, uint32_t msg, uint32_t wparam, int32_t lparam,
                                         bool late)
{
    if (msg == TriggerAvailMessage && !RecountAvail(wparam, lparam, late))
        return;
    // A late handler takes bytes directly; one in time reads ahead.
    RunHandler([&] { window->TriggerMessage(msg, wparam, lparam); }, !late);
}

bool TPkBaseDispatcher::SendToWindow(TriggerWindow* window, uint32_t msg, uint32_t wparam, int32_t lparam)
{
    // A window living on the current thread is called directly and counts as in time.
    if (window->onOwnThread()) {
        RunWindowHandler(window, msg, wparam, lparam, false);
        return true;
    }
    std::shared_ptr<platform::CallTicket> ticket;
    {
        std::lock_guard t(ticket_mutex_);
        // Once kill_ is set nothing more is posted. ticket_mutex_ guards both kill_ and
        // current_ticket_.
        if (kill_)
            return false;
        const int32_t index = port_index_;
        const uint32_t generation = generation_;
        // The closure captures the port index and generation, not this, and finds the dispatcher
        // through PortList::WithDispatcher when it runs. post supplies whether that run is late.
        ticket = window->post([window, index, generation, msg, wparam, lparam](bool late) {
            PortList::WithDispatcher(index, generation, [&](TPkBaseDispatcher& d) {
                d.RunWindowHandler(window, msg, wparam, lparam, late);
            });
        });
        current_ticket_ = ticket;
    }
    // Waits at most NotifyLimitMs and reports success only if the call finished within that time.
    const platform::TicketState state = ticket->wait(NotifyLimitMs.load());
    {
        std::lock_guard t(ticket_mutex_);
        current_ticket_.reset();
    }
    return state == platform::TicketState::done;
}

// Returns true without delivering when events are off. The handler lists are copied under
// data_lock_, and notifying_ makes deregistration only mark records as Deleted until the purge at
// the end.
bool TPkBaseDispatcher::NotifyHandlers(uint32_t msg, uint32_t wparam, uint32_t data)
{
    if (!DeliverEvents())
        return true;
    std::vector<std::shared_ptr<MethodHandler>> methods;
    std::vector<std::shared_ptr<WndHandler>> windows;
    bool wants;
    {
        std::lock_guard l(data_lock_);
        notifying_ = true;
        methods = method_handlers_;
        windows = wnd_handlers_;
        wants = component_wants_events_;
    }
    {
        std::lock_guard d(dispatch_lock_);
        // For available-data and data-match messages, handlers peek rather than take bytes. Each
        // handler's reads go to peek_count_ and peek_max_ keeps the largest. That many bytes are
        // consumed once at the end, so every handler sees the same data.
        peek_mode_ = msg == TriggerAvailMessage || msg == TriggerDataMessage;
        peek_max_ = peek_count_ = 0;
    }
    // The port index goes in the upper 16 bits and the data in the lower 16: port 3 with data 100
    // gives 0x00030064.
    const int32_t lparam = int32_t((uint32_t(port_index_) << 16) + (data & 0xFFFF));
    bool result = true;
    auto deleted = [&](const auto& record) {
        std::lock_guard l(data_lock_);
        return record->Deleted;
    };
    auto begin_one = [&] {
        std::lock_guard d(dispatch_lock_);
        peek_count_ = 0;
    };
    auto end_one = [&] {
        std::lock_guard d(dispatch_lock_);
        peek_max_ = std::max(peek_max_, peek_count_);
        return !close_pending_;
    };
    for (const auto& m : methods) {
        if (deleted(m))
            continue;
        begin_one();
        uint32_t count = wparam;
        int32_t lp = lparam;
        // Each method handler gets a fresh recount; other messages pass unchanged.
        if (msg != TriggerAvailMessage || RecountAvail(count, lp, false))
            RunHandler([&] { m->Method(msg, count, lp); }, true);
        // A pending close stops delivery to the remaining handlers and makes the result false.
        if (!end_one()) {
            result = false;
            break;
        }
    }
    // Windows are served only when at least two are registered or the component wants events.
    if (result && (windows.size() >= 2 || wants))
        for (const auto& w : windows) {
            if (deleted(w))
                continue;
            begin_one();
            SendToWindow(w->Window, msg, wparam, lparam);
            if (!end_one()) {
                result = false;
                break;
            }
        }
    {
        std::lock_guard d(dispatch_lock_);
        if (peek_mode_) {
            peek_mode_ = false;
            Consume(peek_max_);
            // For available-data, the result is false when the bytes taken differ from the count
            // announced, e.g. 60 of 100.
            if (msg == TriggerAvailMessage && peek_max_ != wparam)
                result = false;
        }
        peek_count_ = 0;
    }
    {
        std::lock_guard l(data_lock_);
        notifying_ = false;
        if (handlers_deleted_)
            PurgeDeletedHandlers();
    }
    return result;
}

// Scans the unread bytes from check_pos_ to head_, feeding every data trigger, and stops right
// after the first byte that completes any match. Positions are running 64-bit counters taken
// modulo kDispatchBufferSize, and check_pos_ keeps where scanning stopped. Returns true after
// delivering something, so callers loop.
bool TPkBaseDispatcher::CheckReceiveTriggers()
{
    bool matched = false;
    uint64_t match_pos = 0;
    uint32_t longest = 0;
    std::vector<std::pair<int32_t, uint32_t>> fired; // handle, length; from the end of the list
    uint32_t avail = 0;
    {
        std::lock_guard d(dispatch_lock_);
        if (dbuf_.empty())
            return false;
        std::lock_guard l(data_lock_);
        if (reannounce_.exchange(false))
            last_avail_pos_ = tail_;
        // A data trigger added after its text arrived has matched already.
        for (const auto& t : data_triggers_)
            matched = matched || t.Matched;
        uint64_t pos = std::max(check_pos_, tail_);
        while (pos < head_ && !matched) {
            const uint8_t c = dbuf_[pos % kDispatchBufferSize];
            ++pos;
            for (auto& t : data_triggers_)
                if (t.Feed(c))
                    matched = true;
        }
        check_pos_ = pos;
        if (matched) {
            match_pos = pos;
            // Walking from the end means later-added triggers are announced first. Each fired
            // trigger is reset so it matches afresh.
            for (auto it = data_triggers_.rbegin(); it != data_triggers_.rend(); ++it)
                if (it->Matched) {
                    longest = std::max<uint32_t>(longest, uint32_t(it->Text.size()));
                    fired.emplace_back(it->Handle, uint32_t(it->Text.size()));
                    it->Reset();
                }
            // Bytes ahead of the longest matched text are announced only if they reach
            // len_trigger_ and this position wasn't announced yet. Example: tail_ 0, match ending
            // at 20, longest 4, len_trigger_ 10 gives before 20 and avail 16.
            const uint64_t before = match_pos - tail_;
            if (len_trigger_ && last_avail_pos_ != match_pos && before >= longest &&
                before - longest >= len_trigger_) {
                avail = uint32_t(before - longest);
                last_avail_pos_ = match_pos;
            }
        } else if (len_trigger_ && head_ != last_avail_pos_ && head_ - tail_ >= len_trigger_) {
            avail = uint32_t(head_ - tail_);
            last_avail_pos_ = head_;
        }
    }
    if (!matched) {
        if (!avail)
            return false;
        AddDispatchEntry(2, 5, avail);
        return NotifyHandlers(TriggerAvailMessage, avail, avail);
    }
    if (avail) {
        AddDispatchEntry(2, 5, avail);
        NotifyHandlers(TriggerAvailMessage, avail, avail);
    }
    // Each data event carries the trigger handle and the matched length. A pending close stops the
    // rest.
    for (const auto& [handle, length] : fired) {
        AddDispatchEntry(2, 7, uint32_t(handle));
        NotifyHandlers(TriggerDataMessage, uint32_t(handle), length);
        if (close_pending_)
            break;
    }
    return true;
}

// Fires at most one trigger per call, the first in list order, and callers loop until it returns
// false. A fired trigger is disarmed and needs SetStatusTrigger to fire again.
bool TPkBaseDispatcher::CheckStatusTriggers()
{
    // The line is asked only for what an armed trigger looks at: this runs
    // with every step, between a reply and the request that follows it.
    bool wants_errors = false;
    bool wants_queue = false;
    {
        std::lock_guard l(data_lock_);
        for (const auto& t : status_triggers_)
            if (t.Armed && !t.Fired) {
                wants_errors |= t.Kind == stLine;
                wants_queue |= t.Kind == stOutBuffFree || t.Kind == stOutBuffUsed;
            }
    }
    if (wants_errors && !wants_queue)
        RefreshStatus(); // the queue's own look refreshes the status too
    // Without a look at the queue both values are placeholders, and the queue cases skip
    // themselves.
    const uint32_t out_free = wants_queue ? OutBuffFree() : 0;
    const uint32_t out_used = out_size_ - out_free;
    int32_t handle = 0;
    uint32_t data = 0;
    {
        std::lock_guard l(data_lock_);
        for (auto& t : status_triggers_) {
            if (!t.Armed || t.Fired)
                continue;
            bool fire = false;
            switch (t.Kind) {
            case stModem:
                // The low byte of Value holds the expected levels and the high byte the mask; the
                // trigger fires when any masked bit differs. Example: Value 0x1010 fires while bit
                // 0x10 of modem_status_ is clear.
                fire = (((t.Value & 0xFF) ^ modem_status_) & (t.Value >> 8)) != 0;
                break;
            case stLine:
                fire = (t.Value & uint32_t(line_errors_.load())) != 0;
                data = uint32_t(line_errors_.load()) & 0xFFFF;
                break;
            case stOutBuffFree:
                if (!wants_queue)
                    break; // armed meanwhile: the next look has the queue
                fire = out_free >= t.Value;
                data = out_free;
                break;
            case stOutBuffUsed:
                if (!wants_queue)
                    break;
                // Fires when the queue holds at most Value bytes, e.g. Value 0 once output is
                // empty.
                fire = out_used <= t.Value;
                data = out_used;
                break;
            case stOutSent:
                // The pending flag is consumed, so one send completion fires one trigger.
                fire = output_sent_pending_.exchange(false);
                data = 0;
                break;
            default:
                break;
            }
            if (fire) {
                t.Armed = false;
                t.Fired = true;
                status_fired_ = true;
                handle = t.Handle;
                AddDispatchEntry(2, 8, uint32_t(handle), nullptr, 0, t.Kind);
                break;
            }
        }
    }
    if (!handle)
        return false;
    NotifyHandlers(TriggerStatusMessage, uint32_t(handle), data);
    return true;
}

bool TPkBaseDispatcher::CheckTimerTriggers()
{
    int32_t handle = 0;
    {
        std::lock_guard l(data_lock_);
        for (auto& t : timer_triggers_)
            if (t.Active && PkMisc::TimerExpired(t.Timer)) {
                t.Active = false;
                handle = t.Handle;
                AddDispatchEntry(2, 6, uint32_t(handle));
                break;
            }
    }
    if (!handle)
        return false;
    NotifyHandlers(TriggerTimerMessage, uint32_t(handle), 0);
    return true;
}

void TPkBaseDispatcher::ProcessInput()
{
    uint32_t event_word = 0;
    // At most one queued buffer is examined per step. A status record is popped for its event
    // word, and anything else is released unread.
    if (LnsQueue::TIOBuffer* b = in_queue_.Peek()) {
        if (auto* s = b->AsStatus()) {
            event_word = s->Status;
            in_queue_.Pop();
        } else {
            in_queue_.Release(b);
        }
    }
    auto status_loop = [&] {
        while (!close_pending_ && CheckStatusTriggers()) {
        }
    };
    if (event_word & (evRing | evRingTrailingEdge))
        ring_flag_ = true;
    // Modem status is recorded every step, but trigger checks are skipped while a notification is
    // in progress, so a nested step doesn't start a delivery. Break and error events check
    // triggers regardless.
    if (event_word & 0x2138) {
        UpdateModemStatus();
        if (!notifying_)
            status_loop();
    }
    if (event_word & (evBreak | evErr)) {
        RefreshStatus();
        status_loop();
    }
    FillDispatchBuffer();
    if (!notifying_ && !close_pending_) {
        // Reads the current lines and clears the gathered lower nibble before the status and
        // receive checks.
        GetModemStatus(0xF0);
        status_loop();
        while (!close_pending_ && CheckReceiveTriggers()) {
        }
    }
    // Clearing the Fired marks at the end lets each status trigger fire at most once per step.
    if (status_fired_)
        ResetStatusHits();
}

void TPkBaseDispatcher::ProcessTimers()
{
    if (close_pending_ || notifying_)
        return;
    // Alternates status and timer checks until neither fires or a close is pending.
    for (;;) {
        const bool status = CheckStatusTriggers();
        if (close_pending_)
            break;
        const bool timer = CheckTimerTriggers();
        if (close_pending_ || (!status && !timer))
            break;
    }
    if (status_fired_)
        ResetStatusHits();
}

} // namespace PkUser
