#pragma once
// Data packets: a packet watches a port's received bytes and delivers, as one
// event, the stretch between a start condition (a string, or any data) and an
// end condition (a string and/or a byte count). Each port with packets has one
// manager that collects the port's input and feeds it to its packets; every
// manager sits in one program-wide list.

#include "ports/pk_misc.h"

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace PkPort {
class TPkCustomComPort;
}

namespace PkPacket {

enum TPacketStartCond : uint8_t { scString, scAnyData };
enum TPacketEndCond : uint8_t { ecString = 1, ecPacketSize = 2 };
using TPacketEndSet = uint8_t; // TPacketEndCond bits

constexpr int32_t ecStartStringEmpty = -5501, ecStartLongerThanSize = -5502, ecNoEndCondition = -5503,
                  ecEndStringEmpty = -5504, ecSizeZero = -5505, ecPacketTooLong = -5506;
// The most a manager holds for one capture.
constexpr size_t kMaxCaptureBytes = 1u << 20;
constexpr uint32_t PacketReleaseMessage = 0xB021;

class TPkDataPacket;
class TPkDataPacketManager;

using TPacketNotifyEvent = std::function<void(TPkDataPacket&, const uint8_t* data, int size)>;
using TStringPacketNotifyEvent = std::function<void(TPkDataPacket&, const std::string& data)>;
using TPacketEvent = std::function<void(TPkDataPacket&)>;

class TPkDataPacket : public QObject, public PkMisc::TPkBaseComponent {
public:
    explicit TPkDataPacket(QObject* owner = nullptr);
    ~TPkDataPacket() override;

    bool Enabled() const { return enabled_; }
    // Arming checks the settings and raises EInvalidProperty when they do not fit.
    void SetEnabled(bool v);
    bool AutoEnable() const { return auto_enable_; }
    void SetAutoEnable(bool v) { auto_enable_ = v; }
    TPacketStartCond StartCond() const { return start_cond_; }
    void SetStartCond(TPacketStartCond v);
    TPacketEndSet EndCond() const { return end_cond_; }
    void SetEndCond(TPacketEndSet v);
    const std::string& StartString() const { return start_string_; }
    void SetStartString(const std::string& v);
    const std::string& EndString() const { return end_string_; }
    void SetEndString(const std::string& v);
    bool IgnoreCase() const { return ignore_case_; }
    void SetIgnoreCase(bool v) { ignore_case_ = v; }
    PkPort::TPkCustomComPort* ComPort() const { return port_; }
    void SetComPort(PkPort::TPkCustomComPort* port);
    int32_t PacketSize() const { return packet_size_; }
    void SetPacketSize(int32_t v);
    bool IncludeStrings() const { return include_strings_; }
    void SetIncludeStrings(bool v) { include_strings_ = v; }
    // 55 ms ticks from the start condition to the end condition; 0: no limit.
    int32_t TimeOut() const { return timeout_; }
    void SetTimeOut(int32_t v) { timeout_ = v; }

    TPacketNotifyEvent OnPacket;
    TStringPacketNotifyEvent OnStringPacket;
    TPacketEvent OnTimeout;

    // Why the last capture ended without a packet: 0 the time-out, -5506 too long.
    int32_t EndCode() const { return end_code_; }
    // True while armed on an open port (waiting for or collecting a packet).
    bool Armed() const { return mode_ != 0; }
    void Loaded();

private:
    friend class TPkDataPacketManager;
    struct Pattern {
        std::string chars;
        std::string mask; // '1' where any byte matches
        bool Matches(size_t pos, uint8_t c, bool ignore_case) const;
    };
    static Pattern Prepare(const std::string& text, bool ignore_case);
    void CheckSettings() const;
    // Applies a setting change to an armed packet: disarm, change, arm again.
    template <typename F>
    void Rearming(F change);
    void ResetMatch();

    bool enabled_ = false, auto_enable_ = true;
    TPacketStartCond start_cond_ = scString;
    TPacketEndSet end_cond_ = 0;
    std::string start_string_, end_string_;
    bool ignore_case_ = true, include_strings_ = true;
    PkPort::TPkCustomComPort* port_ = nullptr;
    int32_t packet_size_ = 0;
    int32_t timeout_ = 2184;
    int32_t end_code_ = 0;
    bool arm_after_load_ = false;

    // Match state: mode 0 idle, 1 waiting for the start string, 2 collecting.
    int mode_ = 0;
    long start_index_ = -1, end_index_ = -1;
    size_t start_pos_ = 0, end_pos_ = 0; // characters matched so far
    Pattern start_, end_;
    size_t size_ = 0;
    bool wants_capture_ = false; // any-data packet waiting for another's capture to end
    TPkDataPacketManager* manager_ = nullptr;
};

class TPkDataPacketManager : public QObject {
public:
    explicit TPkDataPacketManager(PkPort::TPkCustomComPort& port);
    ~TPkDataPacketManager() override;

    PkPort::TPkCustomComPort* Port() const { return port_; }
    bool Hooked() const { return hooked_; }
    size_t Buffered() const { return buffer_.size(); }

    void Add(TPkDataPacket& p);
    void Remove(TPkDataPacket& p);
    bool Empty() const { return packets_.empty(); }
    // Arms a packet (now, or when the running event ends); false when the port is not open.
    void Arm(TPkDataPacket& p);
    void Disarm(TPkDataPacket& p);
    // The received bytes, as the port announced them.
    void Receive(const uint8_t* data, size_t n);
    void TimerFired();

private:
    class Window;
    void Hook();
    void Unhook();
    void Scan();
    bool Feed(TPkDataPacket& p, size_t i);
    void Retry(TPkDataPacket& p, const TPkDataPacket::Pattern& pat, long& index, size_t& pos, size_t i);
    bool Deliver(TPkDataPacket& p, size_t i, bool by_string);
    void EndCapture(int32_t code);
    void TakeCapture(TPkDataPacket& p);
    void ReleaseCapture();
    void RemoveFront(size_t n);
    void BeginEvent() { ++in_event_; }
    void EndEvent();
    void Log(TPkDataPacket& p, uint16_t subtype, const uint8_t* data = nullptr, size_t n = 0);
    void SetMode(TPkDataPacket& p, int mode);

    PkPort::TPkCustomComPort* port_;
    std::vector<TPkDataPacket*> packets_;
    std::vector<uint8_t> buffer_;
    size_t scan_pos_ = 0;
    TPkDataPacket* capture_ = nullptr;
    int32_t timer_handle_ = 0;
    bool hooked_ = false;
    int in_event_ = 0;
    std::vector<QPointer<TPkDataPacket>> deferred_arms_;
    Window* window_ = nullptr;
};

class TPkDataPacketManagerList {
public:
    ~TPkDataPacketManagerList();
    TPkDataPacketManager* Find(const PkPort::TPkCustomComPort* port) const;
    TPkDataPacketManager& Ensure(PkPort::TPkCustomComPort& port);
    // Frees the manager from the event loop when it still has no packets then.
    void ReleaseLater(TPkDataPacketManager& m);
    size_t Count() const { return managers_.size(); }

private:
    std::vector<std::unique_ptr<TPkDataPacketManager>> managers_;
};

// The program-wide list: made on first use, gone before the application object.
TPkDataPacketManagerList& PacketManagers();

} // namespace PkPacket
