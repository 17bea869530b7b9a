#pragma once
// A window that shows nothing and answers every question with OK: the device
// link runs in a benchmark without one.

#include "link/link_window.h"

namespace benchsupport {

class QuietWindow final : public qdeck::LinkWindow {
public:
    bool display_transmit() const override { return false; }
    bool display_receive() const override { return false; }
    void terminal_line(const std::string&) override {}
    void terminal_append(const std::string&) override {}
    void sync_terminal_enable() override {}
    void set_status(const std::string&) override {}
    bool pages_enabled() const override { return true; }
    void set_pages_enabled(bool) override {}
    void set_link_buttons_enabled(bool) override {}
    bool wait_dialog_showing() const override { return false; }
    void show_wait(const std::string&) override {}
    void hide_wait() override {}
    void message(const std::string&, const std::string&) override { ++messages; }
    bool starting_up() const override { return false; }
    void device_info_changed() override {}
    void show_transfer_panel(const std::string&, int) override {}
    void hide_transfer_panel() override {}
    void set_transfer_progress(int) override {}
    int abort_flag() const override { return 0; }
    void set_abort_flag(int) override {}
    void show_debug_page() override {}
    void clear_terminal() override {}
    bool ask_ok_cancel(const std::string&, const std::string&) override { return true; }
    std::string comm_password() const override { return "Quartermaster"; }
    bool config_changed_shown() const override { return false; }
    void show_config_changed(bool) override {}
    void mark_config_changed() override {}
    void set_query_in_progress(bool) override {}
    void refresh_page(qdeck::ConfigPage) override {}
    void read_back_network_page() override {}
    void save_changed_config() override {}

    int messages = 0;
};

} // namespace benchsupport
