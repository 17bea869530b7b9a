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
#include "support/wav_file.h"
#include "timed_runner.h"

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
    benchsupport::QuietWindow window(home.file("a.wav"));
    write_file(home.file("big.raw"), 2000000);
    std::filesystem::create_directories(home.file("sox"));
    std::ofstream(home.file("sox/sox")) << "#!/bin/sh\ncp '" << home.file("big.raw") << "' eas_audio.raw\n";
    std::filesystem::permissions(home.file("sox/sox"), std::filesystem::perms::owner_all);
    // The WAV check needs a real header: three seconds of 8 kHz 8-bit silence.
    testsupport::write_wav(home.file("a.wav"), 3);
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
                bytes, window.messages());
}

void loop_case()
{
    testsupport::TempDataFolder home;
    simdevice::SimDevice device;
    benchsupport::QuietWindow window;
    write_file(qdeck::cap_audio_path(false), 400000);
    qdeck::DeviceLink link(window, window);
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
    QTimer::singleShot(kRunMs, &owner, [&] { window.abort = 1; });
    const double cpu = benchsupport::process_cpu_seconds(), device_cpu = device.thread_cpu_seconds();
    const auto start = steady::now();
    qdeck::click_send_cap_msg(link, window, send);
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

// Arguments pick cases by name ("upload", "loop"); none runs both.
int main(int argc, char** argv)
{
    const benchsupport::TimedRunner runner(argc, argv);
    if (runner.chosen("upload"))
        upload_case();
    if (runner.chosen("loop"))
        loop_case();
    return 0;
}
