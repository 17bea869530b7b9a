/*
 * Adapts a LinkWindow to the OperationView interface, so pages drive the wait dialog, progress,
 * abort flag, page enabling, debug page and terminal without knowing the window. Each override
 * forwards to the window method of the same purpose, and the progress calls go to the window's
 * transfer panel.
 */
#pragma once
// The pages' operation view, served by the window's own link-window methods.

#include "link/link_window.h"
#include "link/operation_view.h"

namespace qdeck {

class LinkWindowView final : public OperationView {
public:
    explicit LinkWindowView(LinkWindow& window) : w_(window) {}

    bool pages_enabled() const override { return w_.pages_enabled(); }
    void set_pages_enabled(bool enabled) override { w_.set_pages_enabled(enabled); }
    bool wait_dialog_showing() const override { return w_.wait_dialog_showing(); }
    void show_wait(const std::string& text) override { w_.show_wait(text); }
    void hide_wait() override { w_.hide_wait(); }
    void show_progress(const std::string& text, int maximum) override { w_.show_transfer_panel(text, maximum); }
    void hide_progress() override { w_.hide_transfer_panel(); }
    void set_progress(int position) override { w_.set_transfer_progress(position); }
    int abort_flag() const override { return w_.abort_flag(); }
    void set_abort_flag(int value) override { w_.set_abort_flag(value); }
    void show_debug_page() override { w_.show_debug_page(); }
    void clear_terminal() override { w_.clear_terminal(); }

private:
    // Only a reference is held, so the window must outlive this view.
    LinkWindow& w_;
};

} // namespace qdeck
