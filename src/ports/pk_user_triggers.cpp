// Triggers, handler lists and the delivery of trigger events.
#include "ports/pk_user.h"

#include "ports/pk_except.h"

#include <QtDebug>
#include <algorithm>
#include <cctype>

namespace PkUser {

extern thread_local const TPkBaseDispatcher* tls_peek_owner;

using namespace PkExcept;

namespace {
constexpr size_t kMaxDataTriggerLength = 255;
}

bool DataTrigger::Feed(uint8_t c)
{
    const size_t n = Text.size();
    if (Partial.size() != n + 1)
        Partial.assign(n + 1, false);
    auto same = [&](uint8_t a, uint8_t b) { return IgnoreCase ? std::tolower(a) == std::tolower(b) : a == b; };
    // Longer partial matches first, so each step reads the previous byte's states.
    for (size_t i = n; i >= 1; --i)
        Partial[i] = (i == 1 || Partial[i - 1]) && same(uint8_t(Text[i - 1]), c);
    if (Partial[n]) {
        Matched = true;
        return true;
    }
    return false;
}

void DataTrigger::Reset()
{
    std::fill(Partial.begin(), Partial.end(), false);
    Matched = false;
}

// ---- triggers ----

bool TPkBaseDispatcher::UsedHandle(int32_t handle) const
{
    for (const auto& t : timer_triggers_)
        if (t.Handle == handle)
            return true;
    for (const auto& t : data_triggers_)
        if ((t.Handle & ~7) == handle)
            return true;
    for (const auto& t : status_triggers_)
        if ((t.Handle & ~7) == handle)
            return true;
    return false;
}

int32_t TPkBaseDispatcher::GetTriggerHandle()
{
    std::lock_guard l(data_lock_);
    if (trigger_counter_ < 4096)
        return 8 * trigger_counter_++;
    for (int32_t h = 8; h <= 4096; h += 8)
        if (!UsedHandle(h))
            return h;
    return ecNoMoreTriggers;
}

int32_t TPkBaseDispatcher::AddTimerTrigger()
{
    std::lock_guard l(data_lock_);
    const int32_t h = GetTriggerHandle();
    if (h < 0)
        return h;
    timer_triggers_.push_back({h, {}, 0, false});
    AddDispatchEntry(5, 14, uint32_t(h));
    return h;
}

int32_t TPkBaseDispatcher::SetTimerTrigger(int32_t handle, int32_t ticks, bool activate)
{
    std::lock_guard l(data_lock_);
    for (auto& t : timer_triggers_) {
        if (t.Handle != handle)
            continue;
        if (activate) {
            if (ticks != 0)
                t.Ticks = ticks;
            PkMisc::NewTimer(t.Timer, t.Ticks);
            AddDispatchEntry(9, 14, uint32_t(t.Ticks));
        } else {
            AddDispatchEntry(9, 14, 0, reinterpret_cast<const uint8_t*>("Deactivated"), 11);
        }
        t.Active = activate;
        Wake(); // the event thread re-times its waits
        return 0;
    }
    return ecBadTriggerHandle;
}

int32_t TPkBaseDispatcher::AddDataTrigger(const std::string& text, bool ignore_case)
{
    if (text.empty())
        return ecBadArgument;
    if (text.size() > kMaxDataTriggerLength)
        return ecTriggerTooLong;
    std::lock_guard l(data_lock_);
    const int32_t h = GetTriggerHandle();
    if (h < 0)
        return h;
    DataTrigger t;
    t.Handle = h;
    t.Text = text;
    t.IgnoreCase = ignore_case;
    t.Partial.assign(text.size() + 1, false);
    data_triggers_.push_back(std::move(t));
    AddDispatchEntry(5, 13, uint32_t(h));
    return h;
}

int32_t TPkBaseDispatcher::AddStatusTrigger(uint16_t kind)
{
    if (kind < stModem || kind > stOutSent)
        return ecBadArgument;
    std::lock_guard l(data_lock_);
    const int32_t h = GetTriggerHandle();
    if (h < 0)
        return h;
    status_triggers_.push_back({h | kind, kind, 0, false, false});
    AddDispatchEntry(5, 15, uint32_t(h | kind));
    return h | kind;
}

int32_t TPkBaseDispatcher::SetStatusTrigger(int32_t handle, uint16_t value, bool activate)
{
    std::lock_guard l(data_lock_);
    for (auto& t : status_triggers_)
        if (t.Handle == handle) {
            t.Value = value;
            t.Armed = activate;
            t.Fired = false;
            AddDispatchEntry(9, 15, value);
            Wake();
            return 0;
        }
    return ecBadTriggerHandle;
}

int32_t TPkBaseDispatcher::RemoveTrigger(int32_t handle)
{
    std::lock_guard l(data_lock_);
    if (handle == 1) {
        len_trigger_ = 0;
        return 0;
    }
    auto drop = [&](auto& list, auto same) {
        auto it = std::find_if(list.begin(), list.end(), same);
        if (it == list.end())
            return false;
        list.erase(it);
        AddDispatchEntry(6, 0, uint32_t(handle));
        return true;
    };
    if (drop(timer_triggers_, [&](const auto& t) { return t.Handle == handle; }) ||
        drop(status_triggers_, [&](const auto& t) { return t.Handle == handle || t.Handle == (handle | t.Kind); }) ||
        drop(data_triggers_, [&](const auto& t) { return (t.Handle & ~7) == (handle & ~7); }))
        return 0;
    return ecBadTriggerHandle;
}

int32_t TPkBaseDispatcher::SetTriggerLength(uint32_t len)
{
    std::lock_guard l(data_lock_);
    len_trigger_ = len;
    AddDispatchEntry(9, 16, len);
    Wake(); // bytes already waiting may now be due
    return 0;
}

void TPkBaseDispatcher::SaveTriggers(SavedTriggers& save)
{
    std::lock_guard l(data_lock_);
    save = {len_trigger_, timer_triggers_, data_triggers_, status_triggers_};
}

void TPkBaseDispatcher::RestoreTriggers(const SavedTriggers& save)
{
    std::lock_guard l(data_lock_);
    len_trigger_ = save.LenTrigger;
    timer_triggers_ = save.Timers;
    data_triggers_ = save.Data;
    status_triggers_ = save.Status;
    int32_t highest = 0;
    for (int32_t h : [&] {
             std::vector<int32_t> hs;
             for (const auto& t : timer_triggers_) hs.push_back(t.Handle);
             for (const auto& t : data_triggers_) hs.push_back(t.Handle & ~7);
             for (const auto& t : status_triggers_) hs.push_back(t.Handle & ~7);
             return hs;
         }())
        highest = std::max(highest, h);
    // New handles must not collide with the restored ones.
    trigger_counter_ = std::max(trigger_counter_, highest / 8 + 1);
    Wake();
}

void TPkBaseDispatcher::ClearTriggers()
{
    std::lock_guard l(data_lock_);
    timer_triggers_.clear();
    data_triggers_.clear();
    status_triggers_.clear();
    len_trigger_ = 0;
}

void TPkBaseDispatcher::ResetStatusHits()
{
    std::lock_guard l(data_lock_);
    for (auto& t : status_triggers_)
        t.Fired = false;
    status_fired_ = false;
}

// ---- handlers ----

void TPkBaseDispatcher::UpdateHandlerFlags(int mode)
{
    std::lock_guard l(data_lock_);
    size_t windows = 0, methods = 0;
    for (const auto& w : wnd_handlers_)
        windows += !w->Deleted;
    for (const auto& m : method_handlers_)
        methods += !m->Deleted;
    const bool present = windows >= 2 || methods > 0;
    switch (mode) {
    case 1:
        component_wants_events_ = true;
        deliver_events_ = true;
        break;
    case 2:
        component_wants_events_ = false;
        deliver_events_ = present;
        break;
    default:
        deliver_events_ = present || component_wants_events_;
        break;
    }
    if (deliver_events_)
        Wake(); // bytes already waiting may now be announced
}

bool TPkBaseDispatcher::DeliverEvents()
{
    std::lock_guard l(data_lock_);
    return deliver_events_;
}

void TPkBaseDispatcher::RegisterWndTriggerHandler(TriggerWindow* window)
{
    std::lock_guard l(data_lock_);
    wnd_handlers_.push_back(std::make_shared<WndHandler>(WndHandler{window}));
    deliver_events_ = true;
    AddDispatchEntry(7, 17, 0);
}

void TPkBaseDispatcher::DeregisterWndTriggerHandler(TriggerWindow* window)
{
    std::lock_guard l(data_lock_);
    for (auto it = wnd_handlers_.begin(); it != wnd_handlers_.end(); ++it)
        if ((*it)->Window == window && !(*it)->Deleted) {
            if (notifying_) {
                (*it)->Deleted = true;
                handlers_deleted_ = true;
            } else {
                wnd_handlers_.erase(it);
            }
            AddDispatchEntry(8, 17, 0);
            break;
        }
    UpdateHandlerFlags(0);
}

int TPkBaseDispatcher::RegisterEventTriggerHandler(TriggerMethod method, bool synchronised)
{
    std::lock_guard l(data_lock_);
    const int id = next_method_id_++;
    method_handlers_.push_back(std::make_shared<MethodHandler>(MethodHandler{id, std::move(method), false, synchronised}));
    deliver_events_ = true;
    AddDispatchEntry(7, 19, uint32_t(id));
    return id;
}

void TPkBaseDispatcher::DeregisterEventTriggerHandler(int id)
{
    std::lock_guard l(data_lock_);
    for (auto it = method_handlers_.begin(); it != method_handlers_.end(); ++it)
        if ((*it)->Id == id && !(*it)->Deleted) {
            if (notifying_) {
                (*it)->Deleted = true;
                handlers_deleted_ = true;
            } else {
                method_handlers_.erase(it);
            }
            AddDispatchEntry(8, 19, uint32_t(id));
            break;
        }
    UpdateHandlerFlags(0);
}

void TPkBaseDispatcher::PurgeDeletedHandlers()
{
    std::erase_if(wnd_handlers_, [](const auto& w) { return w->Deleted; });
    std::erase_if(method_handlers_, [](const auto& m) { return m->Deleted; });
    handlers_deleted_ = false;
    UpdateHandlerFlags(0);
}

// ---- notification ----

void TPkBaseDispatcher::RunHandler(const std::function<void()>& call, bool peek_owner)
{
    {
        std::lock_guard l(data_lock_);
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
    tls_peek_owner = previous;
    HandlerReturned();
}

void TPkBaseDispatcher::HandlerReturned()
{
    std::lock_guard l(data_lock_);
    if (--handler_depth_ == 0 && completion_waiting_) {
        completion_waiting_ = false;
        if (OnThreadsGone)
            OnThreadsGone();
    }
}

void TPkBaseDispatcher::RunWindowHandler(TriggerWindow* window, uint32_t msg, uint32_t wparam, int32_t lparam,
                                         bool late)
{
    if (late && msg == TriggerAvailMessage) {
        // The dispatcher stopped waiting: tell what is unread now, and let the
        // handler take bytes directly.
        wparam = InBuffUsed();
        if (wparam == 0)
            return;
    }
    RunHandler([&] { window->TriggerMessage(msg, wparam, lparam); }, !late);
}

bool TPkBaseDispatcher::SendToWindow(TriggerWindow* window, uint32_t msg, uint32_t wparam, int32_t lparam)
{
    if (window->onOwnThread()) {
        RunWindowHandler(window, msg, wparam, lparam, false);
        return true;
    }
    std::shared_ptr<platform::CallTicket> ticket;
    {
        std::lock_guard t(ticket_mutex_);
        if (kill_)
            return false;
        const int32_t index = port_index_;
        const uint32_t generation = generation_;
        ticket = window->post([window, index, generation, msg, wparam, lparam](bool late) {
            PortList::WithDispatcher(index, generation, [&](TPkBaseDispatcher& d) {
                d.RunWindowHandler(window, msg, wparam, lparam, late);
            });
        });
        current_ticket_ = ticket;
    }
    const platform::TicketState state = ticket->wait(NotifyLimitMs.load());
    {
        std::lock_guard t(ticket_mutex_);
        current_ticket_.reset();
    }
    return state == platform::TicketState::done;
}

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
        peek_mode_ = msg == TriggerAvailMessage || msg == TriggerDataMessage;
        peek_max_ = peek_count_ = 0;
    }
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
        RunHandler([&] { m->Method(msg, wparam, lparam); }, true);
        if (!end_one()) {
            result = false;
            break;
        }
    }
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
            for (auto it = data_triggers_.rbegin(); it != data_triggers_.rend(); ++it)
                if (it->Matched) {
                    longest = std::max<uint32_t>(longest, uint32_t(it->Text.size()));
                    fired.emplace_back(it->Handle, uint32_t(it->Text.size()));
                    it->Reset();
                }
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
    for (const auto& [handle, length] : fired) {
        AddDispatchEntry(2, 7, uint32_t(handle));
        NotifyHandlers(TriggerDataMessage, uint32_t(handle), length);
        if (close_pending_)
            break;
    }
    return true;
}

bool TPkBaseDispatcher::CheckStatusTriggers()
{
    const uint32_t out_free = OutBuffFree();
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
                fire = (((t.Value & 0xFF) ^ modem_status_) & (t.Value >> 8)) != 0;
                break;
            case stLine:
                fire = (t.Value & uint32_t(line_errors_.load())) != 0;
                data = uint32_t(line_errors_.load()) & 0xFFFF;
                break;
            case stOutBuffFree:
                fire = out_free >= t.Value;
                data = out_free;
                break;
            case stOutBuffUsed:
                fire = out_used <= t.Value;
                data = out_used;
                break;
            case stOutSent:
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
    if (LnsQueue::TIOBuffer* b = in_queue_.Peek()) {
        if (auto* s = dynamic_cast<LnsQueue::TStatusBuffer*>(b)) {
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
        GetModemStatus(0xF0);
        status_loop();
        while (!close_pending_ && CheckReceiveTriggers()) {
        }
    }
    if (status_fired_)
        ResetStatusHits();
}

void TPkBaseDispatcher::ProcessTimers()
{
    if (close_pending_ || notifying_)
        return;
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
