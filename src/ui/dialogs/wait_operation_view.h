#pragma once
// The operation view of the main window: the wait dialog's text, its progress
// panel and ABORT, and, through hooks the window sets, its page control, its
// debug switch, the debug page and the terminal.

#include "link/operation_view.h"

#include <functional>

class TwndQDECKmsg;

namespace qdeck {

class DeferredBarValue;

class WaitOperationView final : public OperationView {
public:
    // What the view reaches of the window; a missing hook does nothing (or answers no).
    struct Hooks {
        std::function<bool()> pages_enabled;
        std::function<void(bool)> set_pages_enabled;
        std::function<bool()> debug_mode;       // the progress panel offers "Enable Terminal" then
        std::function<void()> show_debug_page;  // when the debug page shows in the tabs
        std::function<void()> clear_terminal;
        std::function<void()> repaint_terminal;
    };

    WaitOperationView(TwndQDECKmsg& dialog, Hooks hooks);

    bool pages_enabled() const override;
    void set_pages_enabled(bool enabled) override;
    bool wait_dialog_showing() const override;
    void show_wait(const std::string& text) override;
    void hide_wait() override;
    void show_progress(const std::string& text, int maximum) override;
    void hide_progress() override;
    void set_progress(int position) override;
    void set_progress_soon(int position) override;
    int abort_flag() const override;
    void set_abort_flag(int value) override;
    void show_debug_page() override;
    void clear_terminal() override;

private:
    void stepped(); // the terminal repaints with each step while "Enable Terminal" is ticked

    TwndQDECKmsg& dialog_;
    Hooks hooks_;
    DeferredBarValue& bar_value_; // of the progress panel's bar
};

} // namespace qdeck
