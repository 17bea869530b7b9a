#pragma once
// A serial port component on COM5, which the data folder links to the slave of
// a pseudo-terminal pair; the test plays the device on the master side.

#include "platform/event_wait.h"
#include "ports/pk_port.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/temp_data_folder.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace porttest {

class SerialPortTest : public ::testing::Test {
protected:
    static constexpr uint16_t kCom = 5;

    SerialPortTest()
    {
        testsupport::qt_app();
        std::filesystem::create_directories(home.file("ports"));
        std::filesystem::create_symlink(pty.slave_path(), home.file("ports/COM5"));
        port.SetComNumber(kCom);
        port.SetBaud(9600);
        port.SetPromptForPort(false);
        port.SetAutoOpen(false);
        port.SetOnTriggerAvail([this](PkPort::TPkCustomComPort& p, uint16_t) {
            ++avail_events;
            while (p.CharReady())
                received += p.GetChar();
        });
    }

    // Turns the event loop until `n` bytes have arrived (or 5 s passed).
    bool receive(size_t n)
    {
        return platform::wait_until([&] { return received.size() >= n; }, 5000);
    }

    // Waits for a state that no event announces, looking every 10 ms (at most 5 s).
    static bool settles(const std::function<bool()>& done)
    {
        for (int i = 0; i < 500 && !done(); ++i)
            platform::pause_with_events(10);
        return done();
    }

    static std::string all_byte_values()
    {
        std::string s;
        for (int i = 0; i < 256; ++i)
            s += char(i);
        return s;
    }

    testsupport::TempDataFolder home;
    testsupport::PtyPair pty;
    PkPort::TPkComPort port;
    std::string received;
    int avail_events = 0;
};

} // namespace porttest
