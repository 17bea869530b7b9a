#pragma once
// The line between the link and the simulated device: what crosses it, and
// the link's way onto it.

#include "link/device_link.h"
#include "support/simdevice/device_model.h"
#include "support/simdevice/sim_device.h"
#include "support/simdevice/sim_wire.h"
#include "support/temp_data_folder.h"

#include <atomic>
#include <cstdint>
#include <filesystem>

namespace benchsupport {

// Counts the requests and the bytes both ways, on the device's thread: a
// binary reply with its header and padding, an ASCII reply as sent.
struct LineCount {
    std::atomic<uint64_t> requests{0}, bytes{0};

    void watch(simdevice::SimDevice& device)
    {
        device.model().set_observer([this](const simdevice::Request& r, const simdevice::Reply& reply) {
            requests += 1;
            bytes += r.raw.size();
            if (reply.silent)
                return;
            if (r.form == simdevice::Request::Form::binary)
                bytes += simdevice::wire::header_size + (reply.payload.size() + 3) / 4 * 4;
            else
                bytes += simdevice::ascii_reply(reply).size();
        });
    }
};

// Loopback TCP for baud 0; else COM5 in the "ports" folder of `home`, paced
// at `baud`, the link's rate chosen to match.
inline void reach_device(qdeck::DeviceLink& link, simdevice::SimDevice& device, const testsupport::TempDataFolder& home,
                         uint32_t baud)
{
    if (baud == 0) {
        link.state.tcp_link = true;
        link.settings.ip_text = "127.0.0.1";
        link.settings.tcp_port = device.listen_tcp();
        return;
    }
    std::filesystem::create_symlink(device.open_serial(), home.file("ports/COM5"));
    link.com232.SetComNumber(5);
    device.set_serial_rate(baud, false);
    link.settings.rate_choice = baud == 9600 ? qdeck::kRate9600 : qdeck::kRate38400;
}

} // namespace benchsupport
