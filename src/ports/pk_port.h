/*
 * Declares the serial port component, which keeps every line setting in a plain field behind a
 * getter and setter pair and owns, through a unique pointer, the dispatcher that serves the port
 * while it is open. Each event setter stores its std::function and then calls
 * UpdateTriggerHandlers, so the handler set is looked at again whenever one is assigned. Trace and
 * log share one TraceLogSide layout and one group of private helpers, which are told apart by the
 * TraceLogOps value passed with the side. DirectInputScope wraps a SetDirectInput(true) and
 * SetDirectInput(false) pair around a scope, so the nested count stays balanced even when the
 * scope is left by an exception.
 */
#pragma once
// The serial port component. It lives on the GUI thread, keeps the line settings
// as properties, opens and closes its dispatcher in a fixed order, and turns the
// dispatcher's trigger messages into calls of its trigger operations and events.

#include "ports/pk_misc.h"
#include "ports/pk_user.h"

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace PkPort {

// Unless a subclass overrides SupportsDeviceLayer, dlWin32 is the only layer it accepts.
enum TDeviceLayer : uint8_t { dlWin32, dlWinsock };
enum TParity : uint8_t { pNone, pOdd, pEven, pMark, pSpace };
// The values are distinct powers of two so they can be combined in a THWFlowOptionSet, for example
// hwfUseRTS | hwfRequireCTS gives 10 and hwfUseDTR | hwfUseRTS gives 3.
enum THWFlowOptions : uint8_t { hwfUseDTR = 1, hwfUseRTS = 2, hwfRequireDSR = 4, hwfRequireCTS = 8 };
using THWFlowOptionSet = uint8_t; // a set of THWFlowOptions bits
enum TSWFlowOptions : uint8_t { swfNone, swfReceive, swfTransmit, swfBoth };
enum TTraceLogState : uint8_t { tlOff, tlOn, tlDump, tlAppend, tlClear, tlPause, tlAppendAndContinue };
enum TTapiMode : uint8_t { tmNone, tmAuto, tmOn, tmOff };

// psClosing lies between open and closed, and the private Closing() is true only for that value.
constexpr uint8_t psClosed = 0, psClosing = 1, psOpen = 2;

// Declared ahead of the event aliases because every one of them takes a reference to the port.
class TPkCustomComPort;

using TNotifyEvent = std::function<void(TPkCustomComPort&)>;
using TTriggerEvent = std::function<void(TPkCustomComPort&, uint16_t msg, uint16_t handle, uint16_t data)>;
using TTriggerAvailEvent = std::function<void(TPkCustomComPort&, uint16_t count)>;
using TTriggerHandleEvent = std::function<void(TPkCustomComPort&, uint16_t handle)>;
using TTriggerLineErrorEvent = std::function<void(TPkCustomComPort&, uint16_t error, bool line_break)>;
using TWaitCharEvent = std::function<void(TPkCustomComPort&, char c)>;
// Kind: 0 opened, 1 closing, 2 closed.
using TPortCallbackEx = std::function<void(TPkCustomComPort&, int kind)>;

// The setters defined inline here, such as those for PromptForPort, AutoOpen, TraceHex, LogAllHex,
// CommNotificationLevel and TapiMode, only store the value and make no dispatcher call. Setters
// with more work are declared out of line.
class TPkCustomComPort : public QObject, public PkMisc::TPkBaseComponent {
public:
    explicit TPkCustomComPort(QObject* owner = nullptr);
    ~TPkCustomComPort() override;

    // ---- properties ----
    TDeviceLayer DeviceLayer() const { return device_layer_; }
    void SetDeviceLayer(TDeviceLayer v);
    uint16_t ComNumber() const { return com_number_; }
    void SetComNumber(uint16_t v);
    int32_t Baud() const { return baud_; }
    void SetBaud(int32_t v);
    bool PromptForPort() const { return prompt_for_port_; }
    void SetPromptForPort(bool v) { prompt_for_port_ = v; }
    TParity Parity() const { return parity_; }
    void SetParity(TParity v);
    uint16_t DataBits() const { return data_bits_; }
    void SetDataBits(uint16_t v);
    uint16_t StopBits() const { return stop_bits_; }
    void SetStopBits(uint16_t v);
    uint16_t InSize() const { return in_size_; }
    void SetInSize(uint16_t v);
    uint16_t OutSize() const { return out_size_; }
    void SetOutSize(uint16_t v);
    bool AutoOpen() const { return auto_open_; }
    void SetAutoOpen(bool v) { auto_open_ = v; }
    bool Open() const { return open_; }
    void SetOpen(bool v);
    bool DTR() const { return dtr_; }
    void SetDTR(bool v);
    bool RTS() const { return rts_; }
    void SetRTS(bool v);
    THWFlowOptionSet HWFlowOptions() const { return hw_flow_; }
    void SetHWFlowOptions(THWFlowOptionSet v);
    TSWFlowOptions SWFlowOptions() const { return sw_flow_; }
    void SetSWFlowOptions(TSWFlowOptions v);
    char XOnChar() const { return xon_; }
    void SetXOnChar(char v);
    char XOffChar() const { return xoff_; }
    void SetXOffChar(char v);
    uint16_t BufferFull() const { return buffer_full_; }
    void SetBufferFull(uint16_t v);
    uint16_t BufferResume() const { return buffer_resume_; }
    void SetBufferResume(uint16_t v);
    TTraceLogState Tracing() const { return trace_.state; }
    void SetTracing(TTraceLogState v);
    uint32_t TraceSize() const { return trace_.size; }
    void SetTraceSize(uint32_t v);
    const std::string& TraceName() const { return trace_.name; }
    // Stores at most the first 255 characters, so a 300-character name keeps its first 255. A
    // shorter name is kept whole because substr stops at the end of the string. SetLogName follows
    // the same rule.
    void SetTraceName(const std::string& v) { trace_.name = v.substr(0, 255); }
    bool TraceHex() const { return trace_.hex; }
    void SetTraceHex(bool v) { trace_.hex = v; }
    bool TraceAllHex() const { return trace_.all_hex; }
    void SetTraceAllHex(bool v) { trace_.all_hex = v; }
    TTraceLogState Logging() const { return log_.state; }
    void SetLogging(TTraceLogState v);
    uint32_t LogSize() const { return log_.size; }
    void SetLogSize(uint32_t v);
    const std::string& LogName() const { return log_.name; }
    void SetLogName(const std::string& v) { log_.name = v.substr(0, 255); }
    bool LogHex() const { return log_.hex; }
    void SetLogHex(bool v) { log_.hex = v; }
    bool LogAllHex() const { return log_.all_hex; }
    void SetLogAllHex(bool v) { log_.all_hex = v; }
    bool UseMSRShadow() const { return use_msr_shadow_; }
    // This is the only property setter that is virtual, so a subclass can react to the change. The
    // base version only stores the flag.
    virtual void SetUseMSRShadow(bool v) { use_msr_shadow_ = v; }
    bool UseEventWord() const { return use_event_word_; }
    void SetUseEventWord(bool v);
    uint16_t CommNotificationLevel() const { return comm_notification_level_; }
    void SetCommNotificationLevel(uint16_t v) { comm_notification_level_ = v; }
    TTapiMode TapiMode() const { return tapi_mode_; }
    void SetTapiMode(TTapiMode v) { tapi_mode_ = v; }
    bool RS485Mode() const { return rs485_; }
    void SetRS485Mode(bool v);
    uint16_t TriggerLength() const { return trigger_length_; }
    void SetTriggerLength(uint16_t v);
    uint8_t ThreadBoost() const { return thread_boost_; }
    void SetThreadBoost(uint8_t v);
    int32_t Tag = 0;

    uint8_t PortState() const { return port_state_; }
    // The pointer remains owned by dispatcher_ and is null whenever dispatcher_ holds nothing, so
    // callers must not delete it or keep it past that point.
    PkUser::TPkBaseDispatcher* Dispatcher() const { return dispatcher_.get(); }
    // The descriptor a modem call hands over (TapiMode tmOn); -1 when none. The
    // port works on a duplicate and forgets this one at close; it stays the caller's.
    int HandedOverHandle = -1;
    // When set, used instead of the built-in dispatcher choice.
    std::function<std::unique_ptr<PkUser::TPkBaseDispatcher>(TPkCustomComPort&)> DispatcherFactory;
    // Asks the user for a port when ComNumber is 0 and PromptForPort is set: the
    // chosen number, or 0 when cancelled. The port selection by default.
    static std::function<uint16_t()> ComSelectPrompt;

    // ---- events ----
    TNotifyEvent OnPortOpen, OnPortClose;
    // Passing an empty function clears the handler. In both cases UpdateTriggerHandlers runs
    // straight after the store, so it always sees the new set. Each of the setters below does the
    // same.
    void SetOnTrigger(TTriggerEvent e) { on_trigger_ = std::move(e); UpdateTriggerHandlers(); }
    void SetOnTriggerAvail(TTriggerAvailEvent e) { on_trigger_avail_ = std::move(e); UpdateTriggerHandlers(); }
    void SetOnTriggerData(TTriggerHandleEvent e) { on_trigger_data_ = std::move(e); UpdateTriggerHandlers(); }
    void SetOnTriggerStatus(TTriggerHandleEvent e) { on_trigger_status_ = std::move(e); UpdateTriggerHandlers(); }
    void SetOnTriggerTimer(TTriggerHandleEvent e) { on_trigger_timer_ = std::move(e); UpdateTriggerHandlers(); }
    void SetOnTriggerLineError(TTriggerLineErrorEvent e) { on_line_error_ = std::move(e); UpdateTriggerHandlers(); }
    void SetOnTriggerModemStatus(TNotifyEvent e) { on_modem_status_ = std::move(e); UpdateTriggerHandlers(); }
    void SetOnTriggerOutbuffFree(TNotifyEvent e) { on_outbuff_free_ = std::move(e); UpdateTriggerHandlers(); }
    void SetOnTriggerOutbuffUsed(TNotifyEvent e) { on_outbuff_used_ = std::move(e); UpdateTriggerHandlers(); }
    void SetOnTriggerOutSent(TNotifyEvent e) { on_out_sent_ = std::move(e); UpdateTriggerHandlers(); }
    // OnWaitChar, OnPortOpen and OnPortClose are plain fields, so assigning them does not call
    // UpdateTriggerHandlers.
    TWaitCharEvent OnWaitChar;

    // ---- byte and buffer operations ----
    void PutString(const std::string& s);
    void PutChar(char c);
    bool CharReady();
    char GetChar();
    void FlushInBuffer();
    void FlushOutBuffer();
    uint16_t OutBuffUsed();
    uint16_t OutBuffFree();
    uint16_t LineError();
    bool LineBreak();
    virtual void ProcessCommunications();
    // While on (the calls nest), input is read and announced on the GUI thread itself as it
    // arrives, for an exchange that waits for it there: no other thread stands between the line
    // and the waiting code. Kept across a reopen.
    void SetDirectInput(bool on);
    // The returned handle is the one SetTimerTrigger expects, and DoTriggerTimer receives it when
    // that timer fires.
    uint16_t AddTimerTrigger();
    void SetTimerTrigger(uint16_t handle, int32_t ticks, bool activate);
    // The key identifies the entry for DeregisterUserCallbackEx, and callbacks_ is a vector, so
    // entries keep the order they were registered in.
    void RegisterUserCallbackEx(TPortCallbackEx cb, const void* key);
    void DeregisterUserCallbackEx(const void* key);

    // ---- trace and log ----
    void InitTracing(uint32_t size);
    void DumpTrace(const std::string& file, bool in_hex);
    void AppendTrace(const std::string& file, bool in_hex, TTraceLogState new_state);
    void ClearTracing();
    void AbortTracing();
    void StartTracing();
    void StopTracing();
    void InitLogging(uint32_t size);
    void DumpLog(const std::string& file, bool in_hex);
    void AppendLog(const std::string& file, bool in_hex, TTraceLogState new_state);
    void ClearLogging();
    void AbortLogging();
    void StartLogging();
    void StopLogging();

    // Declared here but defined elsewhere. The private trace and log helpers take it beside a
    // TraceLogSide so one body can serve both.
    struct TraceLogOps; // the dispatcher operations behind Tracing or Logging

    // After the component was filled from a stored description: opens the port
    // when that asked for it. A failure is reported, not raised.
    void Loaded();
    // Copies the settings, events and callbacks of another port (which may be open).
    void Assign(const TPkCustomComPort& source);

    // May return null. RequireDispatcher returns a reference instead, so its callers have no null
    // result to check.
    PkUser::TPkBaseDispatcher* DispatcherOrAutoOpen();
    PkUser::TPkBaseDispatcher& RequireDispatcher();

protected:
    // Runs only where DispatcherFactory is empty, since the factory otherwise takes the place of
    // the built-in choice. The result is owned by dispatcher_.
    virtual std::unique_ptr<PkUser::TPkBaseDispatcher> CreateDispatcher();
    virtual void DeviceLayerChanged() {}
    virtual bool SupportsDeviceLayer(TDeviceLayer v) const { return v == dlWin32; }
    virtual int32_t OpenDevice();
    virtual void RegisterComWindow(bool reg);
    virtual void EnsureComNumber();
    virtual void DoTrigger(uint32_t msg, uint16_t handle, uint16_t data);
    virtual void DoTriggerAvail(uint16_t count);
    virtual void DoTriggerData(uint16_t handle);
    virtual void DoTriggerStatus(uint16_t handle);
    virtual void DoTriggerTimer(uint16_t handle);
    virtual void UpdateTriggerHandlers();
    virtual void DoTriggerLineError(uint16_t error, bool line_break);
    virtual void DoTriggerModemStatus();
    virtual void DoTriggerOutbuffFree();
    virtual void DoTriggerOutbuffUsed();
    virtual void DoTriggerOutSent();
    virtual void DoWaitChar(char c);
    virtual void ClosePort();
    virtual void InitPort();
    virtual void NotifyPortOpen();
    virtual void NotifyPortClose();
    virtual void NotifyPortClosing();

private:
    class ComWindow;
    // Both trace_ and log_ start from these values: off, a size of 10000, hex output on, and
    // all-hex off.
    struct TraceLogSide {
        TTraceLogState state = tlOff;
        uint32_t size = 10000;
        std::string name;
        bool hex = true;
        bool all_hex = false;
    };
    void ApplyTraceLog(TraceLogSide& side, const TraceLogOps& ops, TTraceLogState v);
    void WriteTraceLog(TraceLogSide& side, const TraceLogOps& ops, const std::string& file, bool in_hex,
                       bool append, TTraceLogState new_state);
    // Takes the limit separately from the side, so the trace and log sizes can each be bounded by
    // their own limit.
    void ResizeTraceLog(TraceLogSide& side, const TraceLogOps& ops, uint32_t v, uint32_t limit);
    bool AnyTriggerHandler() const;
    void ComWindowProc(uint32_t msg, uint32_t wparam, int32_t lparam);
    void CompleteDeferredClose();
    void FinishClose();
    void AbandonOpen();
    void AttachDirectInput();
    void DetachDirectInput();
    void TakeInputHere();
    void TakeSettingsOfHandedOverLine();
    void ApplyFlowLimits(double full_ratio, double resume_ratio);
    // Returns true when the value changed or when force_ is set. With changed false and force_
    // true, the setting is still applied.
    bool Applies(bool changed) const { return changed || force_; }
    void ApplyLine();
    bool Closing() const { return port_state_ == psClosing; }
    int32_t Raise(int32_t code);

    TDeviceLayer device_layer_ = dlWin32;
    uint16_t com_number_ = 0;
    int32_t baud_ = 19200;
    bool prompt_for_port_ = true;
    TParity parity_ = pNone;
    uint16_t data_bits_ = 8, stop_bits_ = 1;
    uint16_t in_size_ = 4096, out_size_ = 4096;
    bool auto_open_ = true;
    bool open_ = false;
    bool dtr_ = true, rts_ = true;
    THWFlowOptionSet hw_flow_ = 0;
    TSWFlowOptions sw_flow_ = swfNone;
    // 0x11 and 0x13 are the standard DC1 and DC3 control codes used for software flow control.
    char xon_ = 0x11, xoff_ = 0x13;
    // Zero is the starting value for both, until a setter or ApplyFlowLimits changes them.
    uint16_t buffer_full_ = 0, buffer_resume_ = 0;
    TraceLogSide trace_, log_;
    bool use_msr_shadow_ = true, use_event_word_ = true;
    uint16_t comm_notification_level_ = 10;
    TTapiMode tapi_mode_ = tmAuto;
    bool rs485_ = false;
    uint16_t trigger_length_ = 1;
    uint8_t thread_boost_ = 0;

    uint8_t port_state_ = psClosed;
    std::unique_ptr<PkUser::TPkBaseDispatcher> dispatcher_;
    ComWindow* window_ = nullptr;
    // Counts the nested SetDirectInput(true) calls that are still active, kept paired by
    // DirectInputScope.
    int direct_input_ = 0;
    QSocketNotifier* input_notifier_ = nullptr;
    QTimer* input_hold_ = nullptr; // ends a time the line is left alone while awaited bytes come
    // Declared std::atomic, so it can be read and written from more than one thread without a data
    // race.
    std::atomic<bool> input_due_posted_{false};
    // Read by Applies, where setting it makes every setting count as changed.
    bool force_ = false;
    bool open_requested_during_load_ = false;
    bool reopen_requested_ = false;
    bool destroying_ = false;
    bool saved_triggers_flag_ = false;
    PkUser::SavedTriggers saved_triggers_;
    // One registered callback together with the key it was registered under.
    struct UserCallback {
        const void* key;
        TPortCallbackEx callback;
    };
    std::vector<UserCallback> callbacks_;

    TTriggerEvent on_trigger_;
    TTriggerAvailEvent on_trigger_avail_;
    TTriggerHandleEvent on_trigger_data_, on_trigger_status_, on_trigger_timer_;
    TTriggerLineErrorEvent on_line_error_;
    TNotifyEvent on_modem_status_, on_outbuff_free_, on_outbuff_used_, on_out_sent_;
};

// The same class with its properties published.
class TPkComPort : public TPkCustomComPort {
public:
    using TPkCustomComPort::TPkCustomComPort;
};

// The first serial port component among an owner's children, depth first.
TPkCustomComPort* SearchComPort(QObject* component);
TPkCustomComPort* FindComPort(QObject* owner);

// Direct input for the length of a scope.
class DirectInputScope {
public:
    explicit DirectInputScope(TPkCustomComPort& port) : port_(port) { port_.SetDirectInput(true); }
    ~DirectInputScope() { port_.SetDirectInput(false); }
    // Copying is deleted so that each scope makes exactly one SetDirectInput(false) call for its
    // one SetDirectInput(true).
    DirectInputScope(const DirectInputScope&) = delete;
    DirectInputScope& operator=(const DirectInputScope&) = delete;

private:
    // Held by reference, so the port must outlive the scope or the destructor would call into a
    // destroyed object.
    TPkCustomComPort& port_;
};

} // namespace PkPort
