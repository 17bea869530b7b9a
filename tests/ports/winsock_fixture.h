#pragma once
// A socket port on the loopback interface with its events recorded in order.

#include "platform/event_wait.h"
#include "ports/pk_wn_port.h"
#include "ports/pk_wnsock.h"
#include "ports/pk_wutil.h"
#include "support/loopback_peer.h"
#include "support/qt_app.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace porttest {

// Replaces one entry of the program's socket table for the life of a scope.
class ScopedEntry {
public:
    ScopedEntry(const char* name, void* entry)
    {
        PkWnsock::DeviceSocket().LoadEntries([=](const char* n) {
            return std::strcmp(n, name) == 0 ? entry : PkWUtil::SystemEntry(n);
        });
    }
    ~ScopedEntry() { PkWnsock::DeviceSocket().LoadEntries(PkWUtil::SystemEntry); }
    ScopedEntry(const ScopedEntry&) = delete;
    ScopedEntry& operator=(const ScopedEntry&) = delete;
};

class WinsockPortTest : public ::testing::Test {
protected:
    WinsockPortTest()
    {
        testsupport::qt_app();
        port.SetDeviceLayer(PkPort::dlWinsock);
        port.SetWsTelnet(false);
        port.SetAutoOpen(false);
        port.SetInSize(8192);
        port.SetOutSize(8192);
        port.SetWsAddress("127.0.0.1");
        port.OnWsConnect = [this](auto&) { events.push_back("connect"); };
        port.OnWsDisconnect = [this](auto&) { events.push_back("disconnect"); };
        port.OnWsError = [this](auto&, int32_t code) {
            events.push_back("error " + std::to_string(code));
            errors.push_back(code);
        };
        port.SetOnTriggerAvail([this](PkPort::TPkCustomComPort& p, uint16_t) {
            std::string got;
            while (p.CharReady())
                got += p.GetChar();
            if (!got.empty() && (events.empty() || events.back() != "data"))
                events.push_back("data");
            received += got;
        });
    }

    void open_to(uint16_t tcp_port)
    {
        port.SetWsPort(std::to_string(tcp_port));
        port.SetOpen(true);
    }
    bool wait_for(const std::function<bool()>& done, uint32_t ms = 5000) { return platform::wait_until(done, ms); }
    bool wait_connected() { return wait_for([&] { return port.WsConnected(); }); }
    bool wait_received(size_t n) { return wait_for([&] { return received.size() >= n; }); }
    bool wait_closed() { return wait_for([&] { return !port.Open(); }); }
    // Waits for `n` bytes, as counted by `count`, for as long as they keep coming:
    // a long stream moves at the machine's pace, and only one that stalls fails.
    static bool wait_stream(size_t n, const std::function<size_t()>& count, const std::function<bool(size_t)>& wait)
    {
        for (size_t seen = count(); !wait(n);) {
            const size_t now = count();
            if (now == seen)
                return false;
            seen = now;
        }
        return true;
    }
    int count(const std::string& e) const { return int(std::count(events.begin(), events.end(), e)); }

    // Writes all of `bytes`, waiting for room in the output buffer between pieces.
    bool write_all(const std::string& bytes, size_t piece = 4096)
    {
        for (size_t at = 0; at < bytes.size(); at += piece) {
            const std::string part = bytes.substr(at, piece);
            if (!wait_for([&] { return port.OutBuffFree() >= part.size(); }))
                return false;
            port.PutString(part);
        }
        return true;
    }

    static std::string pattern(size_t n)
    {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i)
            s[i] = char((i * 7 + i / 251) & 0xFF);
        return s;
    }

    // The records outlive the port, whose close may still report.
    std::vector<std::string> events;
    std::vector<int32_t> errors;
    std::string received;
    PkWnPort::TPkWinsockPort port;
};

} // namespace porttest
