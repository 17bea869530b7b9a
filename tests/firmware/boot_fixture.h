#pragma once
// The device link against the simulated device, with a recorder for what the
// programming shows and helpers that read the device's FLASH and its log.

#include "firmware/boot_programming.h"
#include "link/link_fixture.h"
#include "support/package_writer.h"
#include "util/quor_utils_text.h"

#include <string>
#include <vector>

namespace firmwaretest {

using testsupport::Bytes;

class RecordingProgress final : public qdeck::UpgradeProgress {
public:
    std::vector<std::string> labels, statuses;
    std::vector<int> ranges, positions;
    bool abort = false;
    int abort_after = -1; // positions reported before ABORT is pressed; -1: never

    void set_label(const std::string& text) override { labels.push_back(text); }
    void set_status(const std::string& text) override { statuses.push_back(text); }
    void set_range(int maximum) override { ranges.push_back(maximum); }
    void set_progress(int position) override
    {
        positions.push_back(position);
        if (abort_after >= 0 && int(positions.size()) > abort_after)
            abort = true;
    }
    bool aborted() const override { return abort; }
};

class BootTest : public linktest::LinkTest {
public:
    RecordingProgress progress;

    uint32_t loopback() const { return QuorUtils::ip_from_text("127.0.0.1"); }

    // The device waits in its boot loader with `fill` in every FLASH byte.
    void boot_loader_with(uint8_t fill)
    {
        device.model().with_state([&](simdevice::DeviceState& s) {
            s.hold_boot_loader();
            s.memory.flash.assign(simdevice::Memory::flash_size, fill);
            s.memory.log.clear();
        });
    }

    // The serial link open to the boot loader, as a connect for programming leaves it.
    void open_serial_to_boot_loader()
    {
        link_com(linktest::kCom, device.open_serial());
        link.state.tcp_link = false;
        ASSERT_TRUE(link.open_com232());
        link.state.connected = true;
        link.state.binary_protocol = false;
    }

    std::string write_image(const Bytes& image, const std::string& name = "image.bin")
    {
        const std::string path = home.file(name);
        testsupport::write_bytes(path, image);
        return path;
    }

    Bytes flash(uint32_t address, uint32_t length)
    {
        return device.model().with_state([&](simdevice::DeviceState& s) { return s.memory.read(address, length); });
    }
    std::vector<simdevice::FlashOp> flash_log()
    {
        return device.model().with_state([](simdevice::DeviceState& s) { return s.memory.log; });
    }

    // What reached the boot loader, one line per step; runs of S2 records
    // with rising addresses become one line.
    std::vector<std::string> boot_log();
    // The S2 records received, as a file ending in the S9 record.
    std::string received_srecords(const std::string& name);
};

std::string hex(uint32_t v, int digits);

} // namespace firmwaretest
