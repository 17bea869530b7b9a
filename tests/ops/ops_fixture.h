#pragma once
// The operations against the simulated device over loopback TCP: the link
// fixture, a device whose firmware takes audio uploads, WAV files and a
// converter of the test's own when the real one is not the point.

#include "link/link_fixture.h"
#include "support/simdevice/device_model.h"
#include "support/wav_file.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

namespace opstest {

using coms::Bytes;
using testsupport::write_wav;

inline Bytes pattern(size_t n, uint32_t seed = 7)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t((i * 131 + seed + i / 251) & 0xFF);
    return b;
}

inline void write_bytes(const std::string& path, const Bytes& b)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

inline Bytes read_bytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

class OpsTest : public linktest::LinkTest {
public:
    OpsTest()
    {
        device.model().with_state([](simdevice::DeviceState& s) { return s.board.main_version = 0x70000; });
        link.state.tcp_link = true;
        link.settings.ip_text = "127.0.0.1";
        link.settings.tcp_port = device.listen_tcp();
    }

    // sox/sox of the data folder: a stand-in that leaves `raw` as its output.
    void converter_giving(const Bytes& raw)
    {
        write_bytes(home.file("prepared.raw"), raw);
        write_script("#!/bin/sh\ncp '" + home.file("prepared.raw") + "' eas_audio.raw\n");
    }
    void write_script(const std::string& text)
    {
        std::filesystem::create_directories(home.file("sox"));
        const std::string path = home.file("sox/sox");
        std::ofstream(path) << text;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    // A 3-second WAV the operator picks; the converter decides what comes of it.
    void operator_picks_wav()
    {
        const std::string wav = home.file("alert.wav");
        if (!std::filesystem::exists(wav))
            write_wav(wav, 3);
        prompts.expect_open_file(wav, "Alert Audio File");
    }

    simdevice::AudioState audio()
    {
        return device.model().with_state([](simdevice::DeviceState& s) { return s.audio; });
    }
    template <class F>
    void set_audio(F&& f)
    {
        device.model().with_state([&](simdevice::DeviceState& s) {
            f(s.audio);
            return 0;
        });
    }
    std::vector<simdevice::Request> requests_for(uint32_t command)
    {
        std::vector<simdevice::Request> out;
        for (auto& r : device.model().requests())
            if (r.command == command)
                out.push_back(r);
        return out;
    }
    // The audio port's streams once each has ended (the sender closes before the operation ends).
    std::vector<simdevice::AudioStream> ended_streams(size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            auto streams = audio().streams;
            size_t ended = 0;
            for (auto& s : streams)
                ended += s.ended;
            if ((streams.size() >= count && ended == streams.size()) || std::chrono::steady_clock::now() > deadline)
                return streams;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::vector<std::string> box_texts() const
    {
        std::vector<std::string> out;
        for (const auto& m : messages())
            out.push_back(m.second);
        return out;
    }
};

} // namespace opstest
