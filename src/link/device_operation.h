#pragma once
// The one road of a device operation. Constructed, it holds the one-operation
// guard; `start` turns the pages off, shows the wait dialog with ABORT,
// connects and logs on as the plan says. On every way out (success, a failure,
// ABORT, an exception from a step) it logs off when a session was opened,
// disconnects a TCP link, runs the operation's own closing steps, hides the
// dialog and turns the pages on. An operation's body is its list of steps,
// nothing else.

#include "link/device_link.h"
#include "link/operation_view.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qdeck {

// Whether `start` logs on.
enum class Logon {
    never,      // no session: the operation's commands carry 0
    always,
    off_serial, // over TCP or the modem; the direct serial line needs no session
};

// What an operation states once.
struct OperationPlan {
    std::string title;        // the failure report's title
    std::string failure_text; // the report's text when the link has none of its own
    Logon logon = Logon::never;
    // Shown by `start` with ABORT until the body shows its progress; empty: the dialog's default.
    std::string wait_text = kDefaultWaitText;
    // The failure report waits until the road is closed (the dialog hidden, the link let go).
    bool report_after_close = false;
    // How a tool that goes its own way brings the link up (a boot loader over
    // TCP, the serial line): true when connected. Empty: the main window's connect.
    std::function<bool()> connect = {};
};

// A plan whose failure report is the link's own: a device that does not
// answer, under "Encoder/Decoder Communications Error".
OperationPlan comm_error_plan();

class DeviceOperation {
public:
    // Takes the guard; a refused start has told the operator.
    DeviceOperation(DeviceLink& link, OperationView& view, OperationPlan plan);
    ~DeviceOperation();
    DeviceOperation(const DeviceOperation&) = delete;
    DeviceOperation& operator=(const DeviceOperation&) = delete;

    // False when another operation runs: nothing may be asked or done.
    explicit operator bool() const { return bool(guard_); }

    // Turns the pages off, shows the plan's wait text with ABORT, connects and
    // logs on by the plan. False when the guard is not held, the connect
    // failed, the logon was refused (the connect and the logon have said why)
    // or the operator pressed ABORT meanwhile.
    bool start();
    // Logs on now, for the operations that log on part-way; false when refused.
    bool log_on();
    // Logs off now when a session is open; a later `log_on` opens another.
    void log_off();
    // The session number, or 0 while none is open.
    int32_t session() const { return session_; }

    // The progress panel: the bar at 1 of `maximum`. ABORT's flag is cleared
    // only when `start` has not already offered ABORT.
    void show_progress(const std::string& text, int maximum);
    // One step up the bar, never past its maximum; nothing without the panel.
    void step();
    void progress_to_maximum();
    // The bar back at 1, ABORT's flag kept: a looped stream starts over.
    void restart_progress();
    // The bar to `position` when that lies above where it stands and below its maximum.
    void progress_to(int position);
    // A new maximum for the bar, keeping its position and ABORT's flag.
    void set_progress_maximum(int maximum);
    int progress() const { return progress_; }
    bool aborted() const { return view_.abort_flag() != 0; }
    void abort() { view_.set_abort_flag(1); }

    // The one failure report: the link's error text of this moment, else the
    // plan's own text, under the plan's title; shown now or, when the plan
    // says so, once the road is closed. Later calls add nothing; after ABORT
    // there is nothing to report.
    void fail();
    bool failed() const { return failed_; }

    // The operation's own closing steps: run after the link was let go and
    // before the dialog hides, whenever `start` got as far as the connect.
    std::function<void()> on_close;

    // Closes the road now, for steps that follow it while the guard is still
    // held; the destructor does it otherwise.
    void end() noexcept;

private:
    void close() noexcept;
    void show_report() noexcept;

    DeviceLink& link_;
    OperationView& view_;
    OperationPlan plan_;
    OperationGuard::Scope guard_;
    bool shown_ = false; // by `start`: the pages are off, the dialog shows
    bool open_ = false;  // connected by `start`
    bool progress_shown_ = false;
    bool failed_ = false;
    bool report_waiting_ = false;
    std::string report_;
    int32_t session_ = 0;
    int progress_ = 0;
    int progress_max_ = 0;
    std::string progress_text_;
};

} // namespace qdeck
