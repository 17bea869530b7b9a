#pragma once
// The modem device: places an outgoing call through the telephony layer and,
// once it is connected, hands the call's serial device to a serial port
// component, which then carries the data as it would on a direct line. It only
// dials out: no answering, voice, tones or caller identification.

#include "platform/telephony.h"
#include "ports/pk_misc.h"
#include "ports/pk_port.h"

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QTimer;

namespace PkTapi {

enum TTapiLogCode : uint8_t {
    ltapiNone, ltapiCallStart, ltapiCallFinish, ltapiDial, ltapiAccept, ltapiAnswer, ltapiConnect,
    ltapiCancel, ltapiDrop, ltapiBusy, ltapiDialFail, ltapiReceivedDigit
};

// The component's own posted events (wParam of the message).
constexpr uint32_t TapiEventMessage = 0x7EB5;
enum TTapiEvent : uint32_t { teConnect = 0, tePortOpen = 1, tePortClose = 2, teFail = 3, teNewDevice = 4 };

// Status message kinds.
constexpr int32_t smCallState = 2, smLineDevState = 8, smLineReply = 12, smDevice = 32;
// Device status bits (smDevice).
constexpr int32_t dsStateChange = 1, dsBusy = 2, dsDialFailed = 4, dsRetryWait = 8, dsInUse = 16;

constexpr uint32_t kWaitLimitMs = 30000;
constexpr uint32_t kReinitRetryMs = 5000;
constexpr int kRetryTickMs = 1000;

class TPkCustomTapiDevice;

using TTapiStatusEvent = std::function<void(TPkCustomTapiDevice&, bool first, bool last, int32_t device,
                                            int32_t message, int32_t param1, int32_t param2, int32_t param3)>;
using TTapiLogEvent = std::function<void(TPkCustomTapiDevice&, TTapiLogCode log)>;
using TTapiNotifyEvent = std::function<void(TPkCustomTapiDevice&)>;

// The call history: one line per event appended to a file in the data folder.
class TPkTapiLog : public PkMisc::TPkBaseComponent {
public:
    virtual ~TPkTapiLog() = default;
    std::string TapiHistoryName = "PKITTAPI.HIS";
    TPkCustomTapiDevice* TapiDevice = nullptr;
    virtual void UpdateLog(TTapiLogCode log);
};

// The base of a call-progress display; it receives every status event.
class TPkAbstractTapiStatus : public PkMisc::TPkBaseComponent {
public:
    virtual ~TPkAbstractTapiStatus() = default;
    std::string Caption = "Call Progress";
    TPkCustomTapiDevice* TapiDevice = nullptr;
    virtual void UpdateDisplay(bool first, bool last, int32_t device, int32_t message, int32_t param1,
                               int32_t param2, int32_t param3) = 0;
};

// The text of a status message (the state's lowest set bit picks the row).
std::string TapiStatusText(int32_t message, uint32_t param1, uint32_t param2);
// The text of a failure code: a telephony error, a disconnect mode (0 or
// more), or a library code of the port library.
std::string FailureCodeText(int32_t code);
// The library code an error of the telephony layer is raised with.
int32_t LibraryCode(int32_t result);

class TPkCustomTapiDevice : public QObject, public PkMisc::TPkBaseComponent {
public:
    explicit TPkCustomTapiDevice(QObject* owner = nullptr);
    ~TPkCustomTapiDevice() override;

    // ---- properties ----
    const std::string& SelectedDevice() const { return selected_device_; }
    void SetSelectedDevice(const std::string& v);
    PkPort::TPkCustomComPort* ComPort() const { return com_port_; }
    void SetComPort(PkPort::TPkCustomComPort* port) { com_port_ = port; }
    TPkAbstractTapiStatus* StatusDisplay = nullptr;
    TPkTapiLog* TapiLog = nullptr;
    uint16_t RetryWait = 60;
    uint16_t MaxAttempts = 3;
    bool ShowTapiDevices = true;
    bool ShowPorts = true;
    bool FilterUnsupportedDevices = true;
    int32_t Tag = 0;

    // ---- events ----
    TTapiStatusEvent OnTapiStatus;
    TTapiLogEvent OnTapiLog;
    TTapiNotifyEvent OnTapiPortOpen, OnTapiPortClose, OnTapiConnect, OnTapiFail;

    // ---- operations ----
    // Shows the device selection: 1 chosen, 2 cancelled.
    int SelectDevice();
    // Starts a call to `number`. After it, either OnTapiPortOpen then
    // OnTapiConnect, or OnTapiFail with the failure code set.
    void Dial(const std::string& number);
    // Ends the call; OnTapiFail follows when it had not connected.
    void CancelCall();
    int32_t BPSRate();
    std::string FailureCodeMsg(int32_t code) const { return FailureCodeText(code); }
    int32_t FailureCode() const { return failure_code_; }
    const std::string& Number() const { return number_; }
    // Names of the usable modem lines, with their device identifiers.
    const std::vector<std::pair<std::string, uint32_t>>& DeviceList() const { return devices_; }
    bool CallActive() const { return call_active_; }
    bool Connected() const { return connected_; }
    uint16_t Attempt() const { return attempt_; }

    // After the component was filled from a stored description: binds the first
    // port of the owner when none is set, and makes an automatic port a modem port.
    void Loaded();

    // ---- line message handlers ----
    virtual void HandleCallInfo(uint32_t device, uintptr_t p1, uintptr_t p2, uintptr_t p3);
    virtual void HandleCallState(uint32_t device, uintptr_t p1, uintptr_t p2, uintptr_t p3);
    virtual void HandleLineClose(uint32_t device, uintptr_t p1, uintptr_t p2, uintptr_t p3);
    virtual void HandleLineCreate(uint32_t device, uintptr_t p1, uintptr_t p2, uintptr_t p3);
    virtual void HandleLineDevState(uint32_t device, uintptr_t p1, uintptr_t p2, uintptr_t p3);
    virtual void HandleLineReply(uint32_t device, uintptr_t p1, uintptr_t p2, uintptr_t p3);

private:
    static void LineCallback(const platform::tapi::LineMessage& m);
    void Dispatch(const platform::tapi::LineMessage& m);
    int32_t InitTapi();
    void ShutdownTapi();
    void BuildDeviceList();
    int32_t FindDeviceId();
    void StartAttempt();
    // A failure before the call was made: reported by event, else raised.
    void FailAttempt(int32_t code, int32_t raised);
    int32_t WaitForReply(int32_t request);
    int32_t WaitForCallState(uint32_t state);
    void EndCall(bool cancel);
    bool OpenPortOnCall(int fd);
    bool ClosePortOnCall();
    void RefreshCallInfo();
    void RetryTick();
    void StopRetryTimer();
    void PostEvent(TTapiEvent e);
    void DeliverEvent(TTapiEvent e);
    void PostFail();
    void Status(bool first, bool last, int32_t message, uint32_t p1, uint32_t p2, uint32_t p3);
    void Log(TTapiLogCode code);

    std::string selected_device_;
    QPointer<PkPort::TPkCustomComPort> com_port_;
    uint32_t app_ = 0, line_ = 0, call_ = 0;
    int32_t device_id_ = -1;
    uint32_t api_version_ = 0;
    uint32_t device_count_ = 0;
    std::vector<std::pair<std::string, uint32_t>> devices_;
    std::string number_;
    uint16_t attempt_ = 0;
    int retry_countdown_ = 0;
    QTimer* retry_timer_ = nullptr;
    bool cancelled_ = false;
    bool call_active_ = false;
    bool dialling_ = false;
    bool line_open_ = false;
    bool connected_ = false;
    bool was_connected_ = false; // this call reached the connected state
    bool ending_ = false;
    bool retry_wanted_ = false;
    bool fail_reported_ = false;
    bool waiting_reply_ = false, waiting_state_ = false;
    bool destroying_ = false;
    int32_t pending_request_ = 0;
    bool reply_arrived_ = false;
    int32_t reply_result_ = 0;
    uint32_t last_state_ = 0;
    bool state_changed_ = false;
    platform::tapi::CallInfo call_info_;
    int32_t failure_code_ = 0;
    int comm_fd_ = -1; // the call's device as the layer handed it; ours to close
};

class TPkTapiDevice : public TPkCustomTapiDevice {
public:
    using TPkCustomTapiDevice::TPkCustomTapiDevice;
};

// The registry value of the telephony application handle, kept in a settings
// file of the data folder: cleared at initialisation, one value per process.
namespace TapiRegistry {
void ClearValues();
void StoreHandle(uint32_t app);
void RemoveHandle();
std::string FileName();
} // namespace TapiRegistry

} // namespace PkTapi
