#pragma once
// The device link without a window: a recorder stands in for the main window,
// scripted prompts for its message boxes, and the simulated device answers over
// loopback TCP and a pseudo-terminal on COM5.

#include "config/working_config.h"
#include "link/config_host.h"
#include "link/device_link.h"
#include "link/link_window.h"
#include "link/operation_view.h"
#include "platform/event_wait.h"
#include "support/fake_prompts.h"
#include "support/qt_app.h"
#include "support/simdevice/sim_device.h"
#include "support/temp_data_folder.h"

#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace linktest {

using coms::Bytes;

// Records what the link and the operations show; hooks let a test act at a given moment.
class RecordingWindow final : public qdeck::LinkWindow, public qdeck::OperationView, public qdeck::ConfigHost {
public:
    bool transmit = false, receive = false;
    bool pages = true, buttons = true, dialog = false, start_up = false;
    std::vector<std::string> lines; // the terminal, line by line
    std::vector<std::string> statuses;
    std::vector<std::string> waits;
    int info_changes = 0, syncs = 0;
    std::function<void(const std::string&)> on_terminal_line;

    bool display_transmit() const override { return transmit; }
    bool display_receive() const override { return receive; }
    void terminal_line(const std::string& text) override
    {
        lines.push_back(text);
        if (on_terminal_line)
            on_terminal_line(text);
    }
    void terminal_append(const std::string& text) override
    {
        if (lines.empty())
            lines.emplace_back();
        lines.back() += text;
    }
    void sync_terminal_enable() override { ++syncs; }
    void set_status(const std::string& text) override { statuses.push_back(text); }
    bool pages_enabled() const override { return pages; }
    void set_pages_enabled(bool on) override { pages = on; }
    void set_link_buttons_enabled(bool on) override { buttons = on; }
    bool wait_dialog_showing() const override { return dialog; }
    void show_wait(const std::string& text) override
    {
        waits.push_back(text);
        dialog = true;
    }
    void hide_wait() override { dialog = false; }
    bool starting_up() const override { return start_up; }
    void device_info_changed() override { ++info_changes; }

    // The progress panel, the debug page and the configuration host.
    bool panel = false, indicator = false, query_running = false, debug_page = false;
    int abort = 0, progress = 0, progress_max = 0, config_changes = 0, saves = 0, terminal_clears = 0;
    int read_backs = 0;
    std::string panel_text;
    std::vector<int> progress_steps;
    std::vector<qdeck::ConfigPage> refreshed;
    std::string password = "Quartermaster";
    std::function<void(int)> on_progress;

    void show_progress(const std::string& text, int maximum) override
    {
        panel = true;
        dialog = true;
        panel_text = text;
        progress_max = maximum;
        progress = 1;
    }
    void hide_progress() override
    {
        panel = false;
        dialog = false;
    }
    void set_progress(int position) override
    {
        progress = position;
        progress_steps.push_back(position);
        if (on_progress)
            on_progress(position);
    }
    int abort_flag() const override { return abort; }
    void set_abort_flag(int value) override { abort = value; }
    void show_debug_page() override { debug_page = true; }
    void clear_terminal() override { ++terminal_clears; }
    std::string comm_password() const override { return password; }
    bool config_changed_shown() const override { return indicator; }
    void show_config_changed(bool shown) override { indicator = shown; }
    void mark_config_changed() override { ++config_changes; }
    void set_query_in_progress(bool running) override { query_running = running; }
    void refresh_page(qdeck::ConfigPage page) override { refreshed.push_back(page); }
    void read_back_network_page() override { ++read_backs; }
    void save_changed_config() override { ++saves; }

    std::string status() const { return statuses.empty() ? std::string() : statuses.back(); }
};

enum class Via { tcp, serial };
inline const char* to_string(Via v) { return v == Via::tcp ? "tcp" : "serial"; }
// Names a case of a table run over both media: the row's name and the medium.
inline constexpr auto row_and_medium = [](const auto& info) {
    return std::string(std::get<0>(info.param).name) + "_" + to_string(std::get<1>(info.param));
};

inline constexpr uint16_t kCom = 5;

class LinkTest : public ::testing::Test {
public:
    explicit LinkTest(simdevice::Profile profile = simdevice::Profile::current) : device(profile)
    {
        testsupport::qt_app();
        config::reset_working_config();
        std::filesystem::create_directories(home.file("ports"));
        link.com232.SetComNumber(kCom);
    }
    ~LinkTest() override { device.model().set_observer({}); }

    // When the operator pressed ABORT, and whether the dialog offered it then.
    struct AbortPress {
        bool pressed = false;
        bool offered = false;
        std::chrono::steady_clock::time_point at{};
        // Since the press.
        std::chrono::steady_clock::duration since() const { return std::chrono::steady_clock::now() - at; }
    };
    AbortPress abort_press;
    // ABORT is pressed on the window's thread as soon as the device has
    // received the first request for which `when` holds (called on the
    // device's thread, in the order requests come).
    void press_abort_at(std::function<bool(const simdevice::Request&)> when)
    {
        device.model().set_observer([this, when = std::move(when), done = false](const simdevice::Request& r,
                                                                                const simdevice::Reply&) mutable {
            if (done || !when(r))
                return;
            done = true;
            QMetaObject::invokeMethod(
                &timer_owner,
                [this] {
                    abort_press = {true, window.panel && window.dialog, std::chrono::steady_clock::now()};
                    window.abort = 1;
                },
                Qt::QueuedConnection);
        });
    }
    // The operation ended by ABORT, pressed while the dialog offered it, within
    // a second and a half of the press, and gave the window back.
    void expect_ended_by_abort()
    {
        ASSERT_TRUE(abort_press.pressed);
        EXPECT_LT(abort_press.since(), std::chrono::milliseconds(1500));
        EXPECT_TRUE(abort_press.offered) << "the dialog offered ABORT";
        EXPECT_FALSE(window.panel);
        EXPECT_TRUE(window.pages);
        EXPECT_EQ(window.abort, 0);
    }
    // ABORT as the device receives its request number `n` from now on (from 1).
    void press_abort_at_request(size_t n)
    {
        press_abort_at([n, seen = size_t(0)](const simdevice::Request&) mutable { return ++seen == n; });
    }
    // The device answers `answered` requests from now on, then none.
    void silent_after(int answered)
    {
        simdevice::Fault silent;
        silent.kind = simdevice::Fault::Kind::silence;
        silent.skip = answered;
        silent.times = -1;
        device.model().inject(silent);
    }

    // Links COM<n> of the data folder to `path`.
    void link_com(uint16_t com, const std::string& path)
    {
        const auto at = home.file("ports/COM" + std::to_string(com));
        std::filesystem::remove(at);
        std::filesystem::create_symlink(path, at);
    }

    // TCP: the medium flag and the device's address. Serial: COM5 leads to the device.
    void select(Via via)
    {
        link.state.tcp_link = via == Via::tcp;
        link.state.modem_link = false;
        if (via == Via::tcp) {
            link.settings.ip_text = "127.0.0.1";
            link.settings.tcp_port = device.listen_tcp();
        } else {
            link_com(kCom, device.open_serial());
        }
    }

    // Selects the medium and connects at 9600 (serial) without the automatic rate search.
    bool connect(Via via)
    {
        select(via);
        link.settings.rate_choice = qdeck::kRate9600;
        link.ConnectClick();
        return link.state.connected;
    }

    size_t requests_of(uint32_t command)
    {
        size_t n = 0;
        for (const auto& r : device.model().requests())
            n += r.command == command;
        return n;
    }

    // Message boxes the test expects next, in order, each answered OK.
    void expect_boxes(const std::vector<std::string>& titles)
    {
        for (const auto& title : titles)
            prompts.expect_message(platform::PromptAnswer::ok, title);
    }
    // The boxes with only OK shown so far (title, text), and their titles.
    std::vector<std::pair<std::string, std::string>> messages() const { return boxes(platform::PromptButtons::ok); }
    std::vector<std::string> titles() const
    {
        std::vector<std::string> t;
        for (const auto& m : messages())
            t.push_back(m.first);
        return t;
    }
    // The questions with OK and Cancel asked so far (title, text).
    std::vector<std::pair<std::string, std::string>> questions() const
    {
        return boxes(platform::PromptButtons::ok_cancel);
    }

    static Bytes ping() { return coms::build_frame(coms::CMD_PING, {}, 0, 0); }
    static Bytes query(uint32_t command, int kind = 0) { return coms::build_frame(command, {}, 0, kind); }

    // Calls `f` after `ms` of the event loop.
    void later(uint32_t ms, std::function<void()> f) { QTimer::singleShot(int(ms), &timer_owner, std::move(f)); }
    // Calls `f` once, at the first turn of the event loop that finds `ready()`:
    // a step that must come after another thread's, however late that one is.
    void when(std::function<bool()> ready, std::function<void()> f)
    {
        auto* look = new QTimer(&timer_owner);
        QObject::connect(look, &QTimer::timeout, [look, ready = std::move(ready), f = std::move(f)] {
            if (!ready())
                return;
            look->stop();
            look->deleteLater();
            f();
        });
        look->start(10);
    }

    // Every message box goes here; one the test did not script fails it.
    testsupport::FakePrompts prompts;
    testsupport::TempDataFolder home;
    simdevice::SimDevice device;
    RecordingWindow window;
    qdeck::DeviceLink link{window, window};
    QObject timer_owner;

private:
    std::vector<std::pair<std::string, std::string>> boxes(platform::PromptButtons kind) const
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& call : prompts.calls())
            if (call.kind == testsupport::FakePrompts::Kind::message_box && call.message.buttons == kind)
                out.emplace_back(call.message.title, call.message.text);
        return out;
    }
};

} // namespace linktest
