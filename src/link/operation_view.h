#pragma once
// What a device operation shows while it runs: the page control turned off
// and on, the wait dialog's text, its progress panel with ABORT, the debug
// page and its terminal. Served by an adapter over the wait dialog; tests use
// a recorder.

#include <string>

namespace qdeck {

// The wait dialog's text when nothing else was put there.
inline constexpr const char* kDefaultWaitText = "... Wait a Moment ...\nUploading Data to the QuorDECK";

class OperationView {
public:
    virtual ~OperationView() = default;

    // The page control of the main window.
    virtual bool pages_enabled() const = 0;
    virtual void set_pages_enabled(bool enabled) = 0;

    // The wait dialog: shown with a wait text and its CANCEL button; hidden with
    // its text back to the default and CANCEL hidden.
    virtual bool wait_dialog_showing() const = 0;
    virtual void show_wait(const std::string& text) = 0;
    virtual void hide_wait() = 0;

    // The progress panel: its text, the bar (maximum, position 1; a maximum of
    // 0 shows it busy, with no position), ABORT, and the "Enable Terminal" box
    // in debug mode only; the dialog is shown. Hiding puts the text back to its
    // default and hides the panel and the dialog.
    virtual void show_progress(const std::string& text, int maximum) = 0;
    virtual void hide_progress() = 0;
    // The bar's position; the terminal repaints when "Enable Terminal" is ticked.
    virtual void set_progress(int position) = 0;
    // The same for a step of a quick run (a file's lines): the bar may take it at
    // the next turn of the event loop, so that the next request leaves at once.
    virtual void set_progress_soon(int position) { set_progress(position); }
    // ABORT's flag: 1 once the operator pressed it (or a failed step set it).
    virtual int abort_flag() const = 0;
    virtual void set_abort_flag(int value) = 0;

    // The debug page becomes current when it is shown in the tabs; its
    // terminal is cleared.
    virtual void show_debug_page() = 0;
    virtual void clear_terminal() = 0;
};

} // namespace qdeck
