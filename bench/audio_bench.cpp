// Audio against the simulated device over loopback TCP: the largest section
// upload (1,920,000 bytes, 727 blocks of 2648 bytes), its time per block
// against the bytes moved; and a looped CAP audio stream, the share of one
// core the program spends while it paces 4096-byte blocks to the audio port.
// A timed runner: each case runs once and prints its figures.
#include "ops/audio.h"
#include "ops/cap_alert.h"
#include "platform/event_wait.h"
#include "process_cost.h"
#include "quiet_window.h"
#include "support/simdevice/device_model.h"
#include "support/simdevice/sim_device.h"
#include "support/temp_data_folder.h"

#include <QApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

using steady = std::chrono::steady_clock;

// Picks the given WAV file and answers every box with its first button.
class PickingPrompts final : public platform::Prompts {
public:
    explicit PickingPrompts(std::string wav) : wav_(std::move(wav)), installed_(*this) {}
    platform::PromptAnswer message_box(const platform::MessageRequest& r) override
    {
        ++messages;
        return platform::buttons_of(r.buttons).buttons[0];
    }
    std::string open_file(const platform::FileRequest&) override { return wav_; }
    std::string save_file(const platform::FileRequest&) override { return {}; }
    std::string select_com_port(const platform::ComSelectRequest&) override { return {}; }
    std::string select_device(const platform::DeviceSelectRequest&) override { return {}; }
    int messages = 0;

private:
    std::string wav_;
    platform::ScopedPrompts installed_;
};

// A quiet window whose ABORT a timer can press.
class AbortableView final : public qdeck::OperationView {
public:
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
    int abort = 0;
};

void write_file(const std::string& path, size_t n)
{
    std::ofstream f(path, std::ios::binary);
    for (size_t i = 0; i < n; ++i)
        f.put(char(i * 7));
}

void upload_case()
{
    testsupport::TempDataFolder home;
    simdevice::SimDevice device;
    device.model().with_state([](simdevice::DeviceState& s) { return s.board.main_version = 0x70000; });
    std::mutex m;
    steady::time_point first{}, last{};
    size_t bytes = 0, requests = 0;
    device.model().set_observer([&](const simdevice::Request& r, const simdevice::Reply&) {
        if (r.command != coms::CMD_AUDIO_UPLOAD_START && r.command != coms::CMD_AUDIO_UPLOAD_DATA)
            return;
        std::lock_guard lock(m);
        if (requests++ == 0)
            first = steady::now();
        last = steady::now();
        bytes += r.raw.size() + 32;
    });
    benchsupport::QuietWindow window;
    write_file(home.file("big.raw"), 2000000);
    std::filesystem::create_directories(home.file("sox"));
    std::ofstream(home.file("sox/sox")) << "#!/bin/sh\ncp '" << home.file("big.raw") << "' eas_audio.raw\n";
    std::filesystem::permissions(home.file("sox/sox"), std::filesystem::perms::owner_all);
    PickingPrompts prompts(home.file("a.wav"));
    // The WAV check needs a real header: three seconds of 8 kHz 8-bit silence.
    {
        std::ofstream f(home.file("a.wav"), std::ios::binary);
        const uint32_t v[] = {0x46464952, 36 + 24000, 0x45564157, 0x20746d66, 16, 0x00010001, 8000, 8000, 0x00080001,
                              0x61746164, 24000};
        f.write(reinterpret_cast<const char*>(v), sizeof v);
        f << std::string(24000, char(0x80));
    }
    qdeck::DeviceLink link(window, window);
    link.state.tcp_link = true;
    link.settings.ip_text = "127.0.0.1";
    link.settings.tcp_port = device.listen_tcp();
    qdeck::click_upload_audio(link, window, 0);
    std::lock_guard lock(m);
    const double seconds = std::chrono::duration<double>(last - first).count();
    const size_t blocks = requests >= 2 ? requests - 2 : 0; // the start and the end block
    std::printf("upload 1920000 bytes  %zu blocks  %7.3f s  %6.3f ms a block  %6.2f us a byte moved  "
                "(%zu bytes, %d messages)\n",
                blocks, seconds, blocks ? seconds * 1000 / double(blocks) : 0, bytes ? seconds * 1e6 / double(bytes) : 0,
                bytes, prompts.messages);
}

void loop_case()
{
    testsupport::TempDataFolder home;
    simdevice::SimDevice device;
    benchsupport::QuietWindow window;
    AbortableView view;
    write_file(qdeck::cap_audio_path(false), 400000);
    qdeck::DeviceLink link(window, view);
    link.state.tcp_link = true;
    link.settings.ip_text = "127.0.0.1";
    link.settings.tcp_port = device.listen_tcp();
    qdeck::CapSend send;
    send.alert = {"ZCZC-EAS-EAN-000000+0015-3461200-CAP SOFT-", "WXYZ", "", "", false, true};
    send.english_audio = true;
    send.audio_port = device.listen_audio();
    send.utc_now = [] { return endec_log::DateTime{2026, 12, 12, 0, 0, 0}; };
    constexpr int kRunMs = 4000;
    QObject owner;
    QTimer::singleShot(kRunMs, &owner, [&] { view.abort = 1; });
    const double cpu = benchsupport::process_cpu_seconds(), device_cpu = device.thread_cpu_seconds();
    const auto start = steady::now();
    qdeck::click_send_cap_msg(link, view, send);
    const double wall = std::chrono::duration<double>(steady::now() - start).count();
    const double used = benchsupport::process_cpu_seconds() - cpu - (device.thread_cpu_seconds() - device_cpu);
    size_t streamed = 0;
    device.model().with_state([&](simdevice::DeviceState& s) {
        for (const auto& st : s.audio.streams)
            streamed += st.bytes.size();
        return 0;
    });
    std::printf("looped stream  %7.3f s  %zu bytes streamed (%.2f x real time)  cpu %.3f s = %.2f %% of one core\n",
                wall, streamed, double(streamed) / 16000.0 / wall, used, 100.0 * used / wall);
}

} // namespace

// Arguments pick cases ("upload", "loop"); none runs both.
int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    const auto chosen = [&](const char* name) {
        if (argc < 2)
            return true;
        for (int i = 1; i < argc; ++i)
            if (std::string(argv[i]) == name)
                return true;
        return false;
    };
    if (chosen("upload"))
        upload_case();
    if (chosen("loop"))
        loop_case();
    return 0;
}
