/*
 * Carries a device operation from guard to close. The constructor takes the link's one-operation
 * guard, `start` shows the dialog, connects and logs on by the plan, the progress methods move the
 * bar, and `fail` builds the one report. `end`, which the destructor also runs, closes everything.
 * The flags `shown_`, `open_` and `session_` record how far `start` got, so `close` undoes only
 * those steps and each only once. A report held by `report_after_close` is shown by `end` after
 * the dialog is hidden.
 */
#include "link/device_operation.h"

#include "platform/prompts.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

namespace qdeck {

namespace {

// A closing step that throws must not keep the next ones from running.
template <class F>
void closing_step(const char* what, F&& f) noexcept
{
    // The catch-all lets this run inside a noexcept destructor path without throwing; the failure
    // is only logged to stderr.
    try {
        f();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quordeck: closing a device operation: %s: %s\n", what, e.what());
    } catch (...) {
        std::fprintf(stderr, "quordeck: closing a device operation: %s failed\n", what);
    }
}

} // namespace

// The failure text comes from `kNoReply` on a default `LinkState`, not from the live link.
OperationPlan comm_error_plan()
{
    OperationPlan plan;
    plan.title = link_text::kCommErrorTitle;
    plan.failure_text = coms::error_text(coms::kNoReply, coms::LinkState{});
    return plan;
}

// `guard_` is false when another operation holds the guard; `start` then returns false at once.
DeviceOperation::DeviceOperation(DeviceLink& link, OperationView& view, OperationPlan plan)
    : link_(link), view_(view), plan_(std::move(plan)), guard_(link.guard.begin())
{
}

// Because `end` is noexcept, destruction during an exception thrown by a step still logs off,
// disconnects and hides the dialog.
DeviceOperation::~DeviceOperation() { end(); }

void DeviceOperation::end() noexcept
{
    close();
    if (report_waiting_)
        show_report();
}

bool DeviceOperation::start()
{
    // A second `start` on the same object is refused because `shown_` is already set.
    if (!guard_ || shown_)
        return false;
    // ABORT from the first moment: the connect and the logon may wait long
    // for a device that has stopped answering, and end at once on it.
    shown_ = true;
    view_.set_abort_flag(0);
    view_.set_pages_enabled(false);
    if (view_.wait_dialog_showing())
        view_.hide_wait(); // what the operation showed before (a conversion) is over
    view_.show_progress(plan_.wait_text.empty() ? kDefaultWaitText : plan_.wait_text, 0);
    if (plan_.connect) {
        if (!plan_.connect())
            return false;
    } else {
        // With no connect function the main window's connect runs, and `state.connected` gives its
        // outcome.
        link_.ConnectClick();
        if (!link_.state.connected)
            return false;
    }
    // `open_` is set only after a successful connect, so an ABORT from here on still leaves
    // `close` to log off and disconnect.
    open_ = true;
    if (aborted())
        return false;
    switch (plan_.logon) {
    case Logon::never: return true;
    case Logon::always: return log_on();
    // On the direct serial line this returns true and leaves `session_` at 0.
    case Logon::off_serial: return link_.state.tcp_link || link_.state.modem_link ? log_on() : true;
    }
    return true;
}

bool DeviceOperation::log_on()
{
    if (!open_)
        return false;
    // An open session is reused; a refused logon stores 0, so a later call tries again.
    if (session_ >= kFirstSession)
        return true;
    const int32_t result = link_.user_logon();
    session_ = result >= kFirstSession ? result : 0;
    return session_ != 0;
}

void DeviceOperation::log_off()
{
    if (session_ >= kFirstSession)
        link_.user_logoff(session_);
    session_ = 0;
}

void DeviceOperation::show_progress(const std::string& text, int maximum)
{
    progress_max_ = maximum;
    progress_ = 1;
    progress_text_ = text;
    // After `start`, the flag is left alone so an ABORT pressed during connect or logon is not
    // lost.
    if (!shown_)
        view_.set_abort_flag(0);
    view_.show_progress(text, maximum);
    progress_shown_ = true;
}

void DeviceOperation::step()
{
    // The bar can reach its maximum: with a maximum of 3 it goes 1, 2, 3 and then stays.
    if (progress_shown_ && progress_ < progress_max_)
        view_.set_progress(++progress_);
}

void DeviceOperation::restart_progress()
{
    if (!progress_shown_)
        return;
    progress_ = 1;
    view_.set_progress(progress_);
}

void DeviceOperation::progress_to(int position)
{
    // Strictly below the maximum: with a maximum of 10, position 10 is ignored, and only
    // `progress_to_maximum` reaches it.
    if (progress_shown_ && position > progress_ && position < progress_max_)
        view_.set_progress(progress_ = position);
}

void DeviceOperation::set_progress_maximum(int maximum)
{
    if (!progress_shown_)
        return;
    // The flag is saved around the redrawn panel so that a pending ABORT survives it.
    const int flag = view_.abort_flag();
    progress_max_ = maximum;
    view_.show_progress(progress_text_, maximum);
    view_.set_abort_flag(flag);
    // The position is clamped to the new maximum, e.g. 8 with a new maximum of 5 becomes 5.
    progress_ = std::min(progress_, maximum);
    view_.set_progress(progress_);
}

void DeviceOperation::progress_to_maximum()
{
    if (!progress_shown_)
        return;
    progress_ = progress_max_;
    view_.set_progress(progress_);
}

void DeviceOperation::fail()
{
    // Only the first call reports. After ABORT, `failed_` is still set but nothing is shown.
    if (std::exchange(failed_, true) || aborted())
        return;
    // The text is read now, while `last_result` still holds the failing exchange.
    report_ = coms::error_text(link_.state.last_result, link_.state);
    if (report_.empty())
        report_ = plan_.failure_text;
    // The report is held only when `start` showed the dialog; otherwise it is shown at once.
    if (plan_.report_after_close && shown_)
        report_waiting_ = true;
    else
        show_report();
}

void DeviceOperation::show_report() noexcept
{
    // Cleared first, so a later `end` does not show the report twice.
    report_waiting_ = false;
    closing_step("the failure report", [&] { platform::inform(plan_.title, report_); });
}

void DeviceOperation::close() noexcept
{
    // The exchange makes a second `end`, or the destructor after `end`, skip the logoff and
    // disconnect.
    if (std::exchange(open_, false)) {
        closing_step("logoff", [&] {
            // Even after a drop: the device would keep the session otherwise.
            // After ABORT met a silent device the link keeps this short.
            if (session_ >= kFirstSession)
                link_.user_logoff(session_);
            session_ = 0;
        });
        closing_step("disconnect", [&] {
            // Only a TCP link is disconnected; a serial or modem link stays open.
            if (link_.state.tcp_link)
                link_.click_disconnect();
        });
        if (on_close)
            closing_step("the operation's closing steps", [&] { on_close(); });
    }
    if (!std::exchange(shown_, false))
        return;
    closing_step("the dialog", [&] {
        view_.set_abort_flag(0);
        progress_shown_ = false;
        view_.hide_progress();
    });
    closing_step("the pages", [&] { view_.set_pages_enabled(true); });
}

} // namespace qdeck
