// Triggers, handler lists and the delivery of trigger events.
#include "ports/pk_user.h"

#include "ports/pk_except.h"

#include <algorithm>
#include <cctype>

namespace PkUser {

using namespace PkExcept;

namespace {
// Longer texts are refused with ecTriggerTooLong, and empty ones with ecBadArgument.
constexpr size_t kMaxDataTriggerLength = 255;
}

// Incremental matcher: Partial[i] is true when the last i bytes fed equal the first i characters
// of Text, so overlapping starts are tracked. Example: Text "aab" fed "aaab" has Partial[1] and
// Partial[2] true after the third 'a', and the 'b' completes Partial[3]. Matched stays set until
// Reset.
bool DataTrigger::Feed(uint8_t c)
{
    const size_t n = Text.size();
    // Partial is resized if Text changed length since the last feed.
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
    // Data and status handles carry a kind in the low three bits, so only the rest is compared.
    // Timer handles are compared whole.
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

// Handles are multiples of 8, which leaves the low three bits for status kinds. The counter hands
// them out in sequence (counter 5 gives 40). Once it reaches 4096, the first unused multiple of 8
// from 8 to 4096 is reused, and ecNoMoreTriggers is returned when all of those are taken.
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
    // A new timer trigger starts inactive with zero ticks.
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
            // ticks 0 keeps the earlier count. Every activation restarts the timer from now.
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

uint32_t TPkBaseDispatcher::NextTimerDueMs()
{
    std::lock_guard l(data_lock_);
    // kNoTimerDue is returned when no timer is active.
    uint32_t due = kNoTimerDue;
    for (const auto& t : timer_triggers_)
        if (t.Active)
            due = std::min(due, PkMisc::TimerRemainingMs(t.Timer));
    return due;
}

int32_t TPkBaseDispatcher::AddDataTrigger(const std::string& text, bool ignore_case)
{
    if (text.empty())
        return ecBadArgument;
    if (text.size() > kMaxDataTriggerLength)
        return ecTriggerTooLong;
    // dispatch_lock_ is taken before data_lock_, the same order CheckReceiveTriggers uses.
    std::lock_guard d(dispatch_lock_);
    std::lock_guard l(data_lock_);
    const int32_t h = GetTriggerHandle();
    if (h < 0)
        return h;
    DataTrigger t;
    t.Handle = h;
    t.Text = text;
    t.IgnoreCase = ignore_case;
    t.Partial.assign(text.size() + 1, false);
    // Unread bytes that were checked before the trigger existed are checked for
    // it now; a match is announced by the next dispatch step.
    for (uint64_t pos = tail_; !dbuf_.empty() && pos < std::max(check_pos_, tail_); ++pos)
        if (t.Feed(dbuf_[pos % kDispatchBufferSize])) {
            // Reset drops the partial state, and Matched is set again so the match survives until
            // the next step announces it.
            t.Reset();
            t.Matched = true;
            break;
        }
    const bool due = t.Matched;
    data_triggers_.push_back(std::move(t));
    AddDispatchEntry(5, 13, uint32_t(h));
    if (due)
        Wake();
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
    // The kind is ORed into the handle and the combined value is returned; SetStatusTrigger needs
    // that combined value.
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
            // Fired is cleared so the trigger can fire at the next check.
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
    // Handle 1 stands for the length trigger.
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
    // Searches timers first, then status triggers (with or without kind bits), then data triggers
    // (ignoring the low three bits). Only the first match is removed.
    if (drop(timer_triggers_, [&](const auto& t) { return t.Handle == handle; }) ||
        drop(status_triggers_, [&](const auto& t) { return t.Handle == handle || t.Handle == (handle | t.Kind); }) ||
        drop(data_triggers_, [&](const auto& t) { return (t.Handle & ~7) == (handle & ~7); }))
        return 0;
    return ecBadTriggerHandle;
}

int32_t TPkBaseDispatcher::SetTriggerLength(uint32_t len)
{
    std::lock_guard l(data_lock_);
    // A length of 0 turns off available-data announcements.
    len_trigger_ = len;
    AddDispatchEntry(9, 16, len);
    Wake(); // bytes already waiting may now be due
    return 0;
}

void TPkBaseDispatcher::SaveTriggers(SavedTriggers& save)
{
    std::lock_guard l(data_lock_);
    // Copies the triggers together with their match and fired state.
    save = {len_trigger_, timer_triggers_, data_triggers_, status_triggers_};
}

void TPkBaseDispatcher::RestoreTriggers(const SavedTriggers& save)
{
    std::lock_guard l(data_lock_);
    len_trigger_ = save.LenTrigger;
    timer_triggers_ = save.Timers;
    data_triggers_ = save.Data;
    status_triggers_ = save.Status;
    // Example: a highest restored handle of 40 makes the counter at least 6, so the next new
    // handle is 48.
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
    // trigger_counter_ is kept, so handles don't start again from the beginning.
    len_trigger_ = 0;
}

void TPkBaseDispatcher::ResetStatusHits()
{
    std::lock_guard l(data_lock_);
    // Callers use this at the end of each dispatch step that fired a status trigger.
    for (auto& t : status_triggers_)
        t.Fired = false;
    status_fired_ = false;
}

// ---- handlers ----

void TPkBaseDispatcher::SetDeliverEvents(bool on)
{
    // Bytes that came while nobody listened are announced to the first listener.
    if (on && !deliver_events_)
        reannounce_ = true;
    deliver_events_ = on;
    // Waking the event thread lets bytes already waiting be checked for the new listeners.
    if (on)
        Wake();
}

// Mode 1 means the component starts wanting events, mode 2 that it stops, and any other mode
// recomputes. Handlers count as present with one live method or at least two live windows, the
// same window threshold NotifyHandlers uses.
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
        // The component's events changed: what is unread is news to a new handler.
        reannounce_ = true;
        component_wants_events_ = true;
        SetDeliverEvents(true);
        break;
    case 2:
        component_wants_events_ = false;
        SetDeliverEvents(present);
        break;
    default:
        SetDeliverEvents(present || component_wants_events_);
        break;
    }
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
    // Registering always turns delivery on, even for a single window.
    SetDeliverEvents(true);
    AddDispatchEntry(7, 17, 0);
}

void TPkBaseDispatcher::DeregisterWndTriggerHandler(TriggerWindow* window)
{
    std::lock_guard l(data_lock_);
    for (auto it = wnd_handlers_.begin(); it != wnd_handlers_.end(); ++it)
        if ((*it)->Window == window && !(*it)->Deleted) {
            // During delivery the record is only marked, because NotifyHandlers skips Deleted
            // records. PurgeDeletedHandlers erases it afterwards.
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
    // Ids come from an increasing counter that nothing in the code here resets.
    const int id = next_method_id_++;
    method_handlers_.push_back(std::make_shared<MethodHandler>(MethodHandler{id, std::move(method), false, synchronised}));
    SetDeliverEvents(true);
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
    // Runs with data_lock_ held by NotifyHandlers. Afterwards the delivery flag is recomputed for
    // the handlers that remain.
    std::erase_if(wnd_handlers_, [](const auto& w) { return w->Deleted; });
    std::erase_if(method_handlers_, [](const auto& m) { return m->Deleted; });
    handlers_deleted_ = false;
    UpdateHandlerFlags(0);
}

} // namespace PkUser
