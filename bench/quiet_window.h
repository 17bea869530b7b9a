#pragma once
// A window that shows nothing and answers every question with OK: the device
// link and its operations run in a benchmark without one.

#include "link/config_host.h"
#include "link/link_window.h"
#include "link/operation_view.h"
#include "platform/prompts.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace benchsupport {

// Answers each message box with its first button and counts the boxes, the
// questions a run asks of course (by title, see expect) apart; a file to open
// is the one given.
class QuietPrompts final : public platform::Prompts {
public:
    explicit QuietPrompts(std::string open_answer = {}) : open_answer_(std::move(open_answer)), installed_(*this) {}

    // A box under this title is part of the run, not a sign that it failed.
    void expect(std::string title) { expected_.push_back(std::move(title)); }

    platform::PromptAnswer message_box(const platform::MessageRequest& request) override
    {
        if (std::find(expected_.begin(), expected_.end(), request.title) != expected_.end())
            ++questions;
        else
            ++messages;
        return platform::buttons_of(request.buttons).buttons[0];
    }
    std::string open_file(const platform::FileRequest&) override { return open_answer_; }
    std::string save_file(const platform::FileRequest&) override { return {}; }
    std::string select_com_port(const platform::ComSelectRequest&) override { return {}; }
    std::string select_device(const platform::DeviceSelectRequest&) override { return {}; }

    int messages = 0;  // unexpected boxes
    int questions = 0; // expected ones

private:
    std::string open_answer_;
    std::vector<std::string> expected_;
    platform::ScopedPrompts installed_;
};

// ABORT is a flag a benchmark may set, as a click on the real window would.
class QuietWindow final : public qdeck::LinkWindow, public qdeck::OperationView, public qdeck::ConfigHost {
public:
    explicit QuietWindow(std::string open_answer = {}) : prompts_(std::move(open_answer)) {}

    // LinkWindow
    bool display_transmit() const override { return false; }
    bool display_receive() const override { return false; }
    void terminal_line(const std::string&) override {}
    void terminal_append(const std::string&) override {}
    void sync_terminal_enable() override {}
    void set_status(const std::string&) override {}
    void set_link_buttons_enabled(bool) override {}
    bool starting_up() const override { return false; }
    void device_info_changed() override {}
    std::string comm_password() const override { return "Quartermaster"; }

    // OperationView
    bool pages_enabled() const override { return true; }
    void set_pages_enabled(bool) override {}
    bool wait_dialog_showing() const override { return false; }
    void show_wait(const std::string&) override {}
    void hide_wait() override {}
    void show_progress(const std::string&, int) override {}
    void hide_progress() override {}
    void set_progress(int) override {}
    int abort_flag() const override { return abort; }
    void set_abort_flag(int v) override { abort = v; }
    void show_debug_page() override {}
    void clear_terminal() override {}

    // ConfigHost
    bool config_changed_shown() const override { return false; }
    void show_config_changed(bool) override {}
    void mark_config_changed() override {}
    void set_query_in_progress(bool) override {}
    void refresh_page(qdeck::ConfigPage) override {}
    void read_back_network_page() override {}
    void save_changed_config() override {}

    int messages() const { return prompts_.messages; }
    int questions() const { return prompts_.questions; }
    void expect(std::string title) { prompts_.expect(std::move(title)); }
    int abort = 0;

private:
    QuietPrompts prompts_;
};

} // namespace benchsupport
