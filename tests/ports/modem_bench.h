#pragma once
// A modem device bound to a serial port, the fake Hayes modem listed in the data
// folder's modems file, and a clock the test can move forward. Events of the
// device are recorded by name in the order they arrive.

#include "platform/event_wait.h"
#include "ports/pk_tapi.h"
#include "ports/pk_tutil.h"
#include "support/fake_modem.h"
#include "support/qt_app.h"
#include "support/stepping_clock.h"
#include "support/temp_data_folder.h"

#include <QTimer>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace porttest {

using Events = std::vector<std::string>;

struct ModemBench {
    ModemBench()
    {
        testsupport::qt_app();
        PkTUtil::UnloadTapi();
        port.SetAutoOpen(false);
        port.SetPromptForPort(false);
    }
    ~ModemBench()
    {
        device.reset(); // before the layer it calls goes
        PkTUtil::UnloadTapi();
    }

    // One line for the fake modem; `fields` follow the device path.
    void list_modem(const std::string& fields = "")
    {
        std::ofstream(home.file("modems")) << modem.device_path() << fields << "\n";
    }

    PkTapi::TPkTapiDevice& make_device()
    {
        device = std::make_unique<PkTapi::TPkTapiDevice>();
        device->SetComPort(&port);
        device->MaxAttempts = 1;
        device->OnTapiPortOpen = [this](auto&) { events.push_back("port open"); };
        device->OnTapiConnect = [this](auto&) { events.push_back("connect"); };
        device->OnTapiPortClose = [this](auto&) { events.push_back("port close"); };
        device->OnTapiFail = [this](auto&) { events.push_back("fail"); };
        return *device;
    }

    bool wait_events(size_t n, uint32_t ms = 10000)
    {
        return platform::wait_until([&] { return events.size() >= n; }, ms);
    }

    // What happened so far, for a failed expectation.
    std::string story() const
    {
        std::string s = "events:";
        for (const std::string& e : events)
            s += " [" + e + "]";
        s += "; modem heard:";
        for (const std::string& c : modem.commands())
            s += " [" + c + "]";
        if (device)
            s += "; failure code " + std::to_string(device->FailureCode());
        return s;
    }

    // Moves the clock forward by `ms` once `due` holds (looked at every 20 ms).
    void jump_when(std::function<bool()> due, uint32_t ms)
    {
        jumper.setInterval(20);
        QObject::disconnect(&jumper, nullptr, nullptr, nullptr);
        QObject::connect(&jumper, &QTimer::timeout, [this, due, ms] {
            if (due()) {
                jumper.stop();
                clock.jump(ms);
            }
        });
        jumper.start();
    }

    testsupport::TempDataFolder home;
    testsupport::SteppingClock clock;
    platform::ScopedClock use_clock{clock};
    testsupport::FakeModem modem;
    PkPort::TPkComPort port;
    std::unique_ptr<PkTapi::TPkTapiDevice> device;
    Events events;
    QTimer jumper;
};

} // namespace porttest
