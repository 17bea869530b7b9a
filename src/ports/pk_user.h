#pragma once
// The port-independent half of every open port: the buffers between the device
// and the application, the triggers, the handler lists and the delivery of
// trigger events. A descendant supplies the device operations.

#include "platform/gui_call.h"
#include "ports/lns_queue.h"
#include "ports/pk_misc.h"
#include "ports/pk_trace.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace PkUser {

// Messages of trigger and port events (wParam, lParam as documented per message).
constexpr uint32_t TriggerAvailMessage = 0x7E01;
constexpr uint32_t TriggerDataMessage = 0x7E02;
constexpr uint32_t TriggerTimerMessage = 0x7E03;
constexpr uint32_t TriggerStatusMessage = 0x7E04;
constexpr uint32_t PortOpenMessage = 0x7E08;
constexpr uint32_t PortCloseMessage = 0x7E09;
constexpr uint32_t PortClosingMessage = 0x7E0A;

constexpr uint32_t kDispatchBufferSize = 8192;
constexpr uint32_t kNotifyLimitMs = 3000;
constexpr uint32_t kEventThreadTimerWakeMs = 50;

// Status trigger kinds (low three bits of a status trigger handle).
enum StatusKind : uint16_t { stNotActive = 0, stModem = 1, stLine = 2, stOutBuffFree = 3, stOutBuffUsed = 4, stOutSent = 5 };

// Line error bits of the accumulated line errors; -1 means the device was lost.
constexpr int32_t leOverflow = 1, leOverrun = 2, leParity = 4, leFraming = 8, leBreak = 16;
constexpr int32_t kDeviceLost = -1;

// Event word bits of a status buffer.
constexpr uint32_t evRxChar = 0x001, evCts = 0x008, evDsr = 0x010, evRlsd = 0x020, evBreak = 0x040,
                   evErr = 0x080, evRing = 0x100, evRingTrailingEdge = 0x2000;

// Extended line functions.
constexpr int32_t SETRTS = 3, CLRRTS = 4, SETDTR = 5, CLRDTR = 6;

// The device-control block of a line.
struct LineState {
    enum : uint32_t {
        fBinary = 0x1, fParity = 0x2, fOutxCtsFlow = 0x4, fOutxDsrFlow = 0x8, fDtrControlMask = 0x30,
        fDsrSensitivity = 0x40, fTXContinueOnXoff = 0x80, fOutX = 0x100, fInX = 0x200, fNull = 0x800,
        fRtsControlMask = 0x3000,
    };
    enum : uint32_t { ControlDisable = 0, ControlEnable = 1, ControlHandshake = 2, RtsToggle = 3 };
    enum : uint8_t { OneStopBit = 0, One5StopBits = 1, TwoStopBits = 2 };
    uint32_t BaudRate = 9600;
    uint32_t Flags = fBinary;
    uint16_t XonLim = 0, XoffLim = 0;
    uint8_t ByteSize = 8, Parity = 0, StopBits = OneStopBit;
    uint8_t XonChar = 0x11, XoffChar = 0x13;

    uint32_t DtrControl() const { return (Flags & fDtrControlMask) >> 4; }
    uint32_t RtsControl() const { return (Flags & fRtsControlMask) >> 12; }
    void SetDtrControl(uint32_t v) { Flags = (Flags & ~fDtrControlMask) | (v << 4); }
    void SetRtsControl(uint32_t v) { Flags = (Flags & ~fRtsControlMask) | (v << 12); }
    bool operator==(const LineState&) const = default;
};

struct ComStatus {
    uint32_t Flags = 0;
    uint32_t InQue = 0;
};

// A receiver of trigger messages on its own thread (stands in for a window).
class TriggerWindow : public platform::CallSink {
public:
    using platform::CallSink::CallSink;
    virtual void TriggerMessage(uint32_t msg, uint32_t wparam, int32_t lparam) = 0;
};

using TriggerMethod = std::function<void(uint32_t msg, uint32_t wparam, int32_t lparam)>;

struct TimerTrigger {
    int32_t Handle = 0;
    PkMisc::EventTimer Timer;
    int32_t Ticks = 0;
    bool Active = false;
};

struct StatusTrigger {
    int32_t Handle = 0;
    uint16_t Kind = stNotActive;
    uint16_t Value = 0;
    bool Armed = false;
    bool Fired = false;
};

struct DataTrigger {
    int32_t Handle = 0;
    std::string Text;
    bool IgnoreCase = false;
    std::vector<bool> Partial; // Partial[i]: the first i characters matched up to the last byte
    bool Matched = false;
    bool Feed(uint8_t c);      // true when the whole text has just matched
    void Reset();
};

struct SavedTriggers {
    uint32_t LenTrigger = 0;
    std::vector<TimerTrigger> Timers;
    std::vector<DataTrigger> Data;
    std::vector<StatusTrigger> Status;
};

class TPkBaseDispatcher {
public:
    explicit TPkBaseDispatcher(void* owner = nullptr);
    virtual ~TPkBaseDispatcher();
    TPkBaseDispatcher(const TPkBaseDispatcher&) = delete;
    TPkBaseDispatcher& operator=(const TPkBaseDispatcher&) = delete;

    // ---- device operations of a descendant ----
    virtual int32_t EscapeComFunction(int32_t func) = 0;
    virtual int32_t FlushCom(int32_t queue) = 0;       // 0 output, 1 input
    virtual int32_t GetComError(ComStatus& status) = 0;
    virtual int32_t GetComState(LineState& state) = 0;
    virtual int32_t ReadCom(uint8_t* buffer, uint32_t size);
    virtual int32_t SetComState(const LineState& state) = 0;
    virtual int32_t WriteCom(const uint8_t* buffer, uint32_t size) = 0;
    virtual bool SetupCom(uint32_t in_size, uint32_t out_size) = 0;
    virtual void DonePort();
    virtual void StartDispatcher() = 0;
    virtual void StopDispatcher() = 0;
    virtual uint32_t OutBufUsed() = 0;
    virtual uint32_t InQueueHeadBytes();
    virtual int32_t OpenCom(const std::string& name, uint32_t in_queue, uint32_t out_queue) = 0;
    virtual int32_t CloseCom() = 0;
    virtual int32_t ProcessCommunications() { return 0; }
    virtual void SetThreadBoost(uint8_t boost) { ThreadBoost = boost; }
    virtual void UpdateHandlerFlags(int mode);
    // Current modem lines in the high nibble (CTS 0x10, DSR 0x20, RI 0x40, DCD 0x80).
    virtual uint8_t ReadModemLines() = 0;
    // The descriptor the device's input arrives on, for a thread that reads it itself; -1 when none.
    virtual int InputFd() const { return -1; }
    // Reads what the device holds into the input queue on the calling thread. False when the
    // thread should stop watching the line itself until the reader thread announces input: the
    // reader is reading just now, or the line fails (the reader reports it). `hold_ms`: how long
    // the thread may leave the line alone, the bytes it waits for coming at the line's pace.
    virtual bool ReadHere(uint32_t& hold_ms)
    {
        hold_ms = 0;
        return true;
    }

    // ---- input handled on a waiting thread ----
    // While set, arriving input is announced through `due` (called on the thread that queued it)
    // instead of waking the event thread: the thread that waits for the input runs the dispatch
    // step itself, and its handlers run there directly. Cleared, the event thread takes over again.
    void SetInputWaiter(std::function<void()> due);
    // The event thread's dispatch step on the calling thread, unless another thread runs it now or
    // this one is already inside it (a handler's nested wait). True when it ran.
    bool RunDispatchStep();
    // True while the calling thread runs the dispatch step (its handlers ask).
    bool StepRunsHere() const { return step_owner_.load() == std::this_thread::get_id(); }
    // Input is queued that a later dispatch step on this thread must announce: the
    // step could not run here just now because another thread held it.
    bool InputAwaitsStep() { return !kill_ && !close_pending_ && !StepRunsHere() && InputReady(); }

    // ---- opening and closing ----
    int32_t InitPort(const std::string& name, uint32_t baud, uint32_t options, uint32_t in_size,
                     uint32_t out_size, uint8_t parity, uint8_t data_bits, uint8_t stop_bits);
    // The socket form: no line, no output ring.
    int32_t InitSocketPort(uint32_t in_size, uint32_t out_size);
    int32_t OpenDevice(const std::string& name, uint32_t in_size, uint32_t out_size);
    int32_t SetupBuffers(uint32_t in_size, uint32_t out_size);
    // Flushes and closes the device. Called from inside a handler of this port it
    // only asks the threads to end; `ClosePending()` then holds until they have.
    void ShutdownPort();
    // Ends a deferred close once the threads are gone: joins, closes, frees.
    void CompleteDeferredClose();
    // Called (from a worker thread) when a deferred close can be completed.
    std::function<void()> OnThreadsGone;
    // Called (from a worker thread) when all accepted output has left or the device is lost; set before
    // the threads start.
    std::function<void()> OnOutputDrained;

    // ---- line ----
    int32_t SetLine(uint32_t baud, uint8_t parity, uint8_t data_bits, uint8_t stop_bits);
    int32_t GetLine(uint32_t& baud, uint8_t& parity, uint8_t& data_bits, uint8_t& stop_bits);
    int32_t SetDTR(bool on);
    int32_t SetRTS(bool on);
    int32_t SetHWFlowOptions(uint32_t buffer_full, uint32_t buffer_resume, uint32_t options);
    int32_t SetSWFlowOptions(uint32_t buffer_full, uint32_t buffer_resume, uint32_t options);
    int32_t SWFlowDisable();
    int32_t SetXOnXOffChars(uint8_t xon, uint8_t xoff);
    void GetFlowOptions(uint32_t& hw, uint32_t& sw, uint8_t& xon, uint8_t& xoff);
    void SetRS485Mode(bool on);
    uint8_t GetModemStatus(uint8_t mask = 0xF0);
    void UpdateModemStatus();
    int32_t GetLineError();
    bool GetLineBreak();
    void SetDispatcherFlag(uint32_t flag);
    void ClearDispatcherFlag(uint32_t flag);
    void RefreshStatus();

    // ---- data ----
    bool CharReady();
    int32_t GetChar(uint8_t& c);
    int32_t PeekChar(uint8_t& c, uint32_t offset);
    int32_t GetBlock(uint8_t* block, uint32_t len);
    int32_t PeekBlock(uint8_t* block, uint32_t len);
    int32_t PutChar(uint8_t c) { return PutBlock(&c, 1); }
    int32_t PutBlock(const uint8_t* block, uint32_t len);
    uint32_t InBuffUsed();
    uint32_t OutBuffUsed();
    uint32_t OutBuffFree();
    int32_t FlushInBuffer();
    int32_t FlushOutBuffer();
    // Bytes the application still waits for before a bytes-available event is
    // due (its trigger length less what has come); 0 when every byte is news
    // to it (a trigger length of one, a data trigger, nobody listening).
    uint32_t BytesAwaited();
    // The time one character takes on the line, from its rate and framing.
    uint64_t CharTimeNs();

    // ---- triggers ----
    int32_t AddTimerTrigger();
    int32_t SetTimerTrigger(int32_t handle, int32_t ticks, bool activate);
    int32_t AddDataTrigger(const std::string& text, bool ignore_case);
    int32_t AddStatusTrigger(uint16_t kind);
    int32_t SetStatusTrigger(int32_t handle, uint16_t value, bool activate);
    int32_t RemoveTrigger(int32_t handle);
    int32_t SetTriggerLength(uint32_t len);
    void SaveTriggers(SavedTriggers& save);
    void RestoreTriggers(const SavedTriggers& save);
    void ClearTriggers();
    int32_t GetTriggerHandle();

    // ---- handlers ----
    void RegisterWndTriggerHandler(TriggerWindow* window);
    void DeregisterWndTriggerHandler(TriggerWindow* window);
    // Returns an id for deregistering; `synchronised` is kept with the record.
    int RegisterEventTriggerHandler(TriggerMethod method, bool synchronised = false);
    void DeregisterEventTriggerHandler(int id);

    // ---- trace and log ----
    int32_t InitTracing(uint32_t entries);
    void StartTracing();
    void StopTracing();
    void ClearTracing();
    void AbortTracing();
    int32_t DumpTrace(const std::string& file, bool in_hex, bool all_hex);
    int32_t AppendTrace(const std::string& file, bool in_hex, bool all_hex);
    int32_t InitLogging(uint32_t size_bytes);
    void StartLogging();
    void StopLogging();
    void ClearLogging();
    void AbortLogging();
    int32_t DumpLog(const std::string& file, bool in_hex, bool all_hex);
    int32_t AppendLog(const std::string& file, bool in_hex, bool all_hex);
    // Also written by what watches the port from outside (its data packets).
    void AddDispatchEntry(uint8_t type, uint16_t subtype, uint32_t data, const uint8_t* bytes = nullptr,
                          uint32_t count = 0, uint32_t other = 0);
    bool Tracing();
    bool Logging();
    std::vector<std::pair<char, uint8_t>> TraceEntries();
    std::vector<PkTrace::LogEntry> LogEntries();

    // ---- the event thread's work (public so tests drive it without threads) ----
    void ProcessInput();
    void ProcessTimers();
    bool CheckReceiveTriggers();
    bool CheckStatusTriggers();
    bool CheckTimerTriggers();
    bool FillDispatchBuffer();
    bool NotifyHandlers(uint32_t msg, uint32_t wparam, uint32_t data);

    // ---- state ----
    LnsQueue::TIOQueue& InputQueue() { return in_queue_; }
    int32_t PortIndex() const { return port_index_; }
    uint32_t Generation() const { return generation_; }
    void* Owner() const { return owner_; }
    bool Notifying() const { return notifying_.load(); }
    bool ClosePending() const { return close_pending_.load(); }
    bool ThreadsActive() const { return threads_active_.load(); }
    bool InsideHandler() const { return handler_depth_.load() > 0; }
    bool DeviceLost() const { return device_lost_.load(); }
    bool DeliverEvents();
    uint32_t InSize() const { return in_size_; }
    uint32_t OutSize() const { return out_size_; }
    int32_t LastSystemError() const { return last_system_error_.load(); }

    std::string DeviceName;
    int32_t DeviceHandle = -1;
    // How long the event thread waits for a handler on another thread.
    std::atomic<uint32_t> NotifyLimitMs{kNotifyLimitMs};
    uint8_t ThreadBoost = 0;

protected:
    // Worker thread bookkeeping: a thread counts itself in when it starts and out
    // when it ends, with its result (-160/-161: the device was lost).
    void ThreadStarted();
    void ThreadGone(int32_t result);
    // Starts the event thread (a descendant starts its I/O threads beside it).
    void StartEventThread();
    // Sets kill, withdraws a queued notification and wakes the event thread.
    void KillThreads();
    void JoinEventThread();
    // Tells the event thread that there is work (input, space in the buffer, a
    // trigger changed, a death), then WorkDue().
    void Wake();
    // A dispatcher without an event thread arranges a dispatch step of its own here.
    virtual void WorkDue() {}
    // Milliseconds until the earliest active timer trigger is due (0: one is);
    // kNoTimerDue when none is active.
    uint32_t NextTimerDueMs();
    static constexpr uint32_t kNoTimerDue = UINT32_MAX;
    // Marks the device lost; the dispatcher keeps its buffers until closed.
    void MarkDeviceLost(int32_t system_error);
    // Runs OnOutputDrained; posts to the GUI thread go one thread at a time.
    void NotifyOutputDrained();
    virtual void WakeIoThreads() {}
    // The input waiter came or went, or found the line failing: a reader that
    // keeps off the line while a waiter takes the input looks again.
    virtual void WakeReader() {}
    // A thread waits for the input and takes it itself (SetInputWaiter).
    bool InputWaited() const { return input_waited_.load(); }
    // Tells that thread there is input for it; false when none waits.
    bool WakeInputWaiter();
    bool Killed() const { return kill_.load(); }
    bool PortDone() const { return done_; }
    std::recursive_mutex data_lock_;
    std::recursive_mutex output_lock_;
    std::recursive_mutex dispatch_lock_;
    LnsQueue::TIOQueue in_queue_;
    std::atomic<int32_t> line_errors_{0};
    std::atomic<bool> output_sent_pending_{false};
    std::atomic<int32_t> last_system_error_{0};
    uint32_t in_size_ = 0, out_size_ = 0;
    uint32_t option_flags_ = 0;
    bool rs485_ = false;
    LineState line_;
    ComStatus status_;
    // The output ring, for devices that drain it from a writer thread.
    std::vector<uint8_t> out_ring_;
    uint32_t out_head_ = 0, out_tail_ = 0;
    bool out_full_ = false;

private:
    void EventThreadLoop();
    void WaitForWork();
    bool InputReady();
    void DispatchStep(); // under the step lock
    uint64_t StoredCount(); // bytes ever stored in the dispatch buffer
    void WakeEventThread();
    bool NeedsTimerWake();
    bool OutputTriggerArmed(); // an output status trigger (room, queue, sent) waits to fire
    bool SendToWindow(TriggerWindow* window, uint32_t msg, uint32_t wparam, int32_t lparam);
    void RunHandler(const std::function<void()>& call, bool peek_owner);
    void RunWindowHandler(TriggerWindow* window, uint32_t msg, uint32_t wparam, int32_t lparam, bool late);
    // The count a bytes-available event still announces when its handler runs; false when none.
    bool RecountAvail(uint32_t& count, int32_t& lparam, bool late);
    void SetDeliverEvents(bool on); // under the data lock
    void HandlerReturned();
    void PurgeDeletedHandlers();
    void ResetStatusHits();
    bool PeekActive() const;
    void Consume(uint64_t count); // under the dispatch lock
    void WaitForOutputDrain();
    int32_t SetCommStateFix(LineState& state);
    void AddTraceBytes(char kind, const uint8_t* bytes, uint32_t count);
    bool UsedHandle(int32_t handle) const;

    void* owner_;
    int32_t port_index_ = -1;
    uint32_t generation_ = 0;

    // The dispatch ring; positions count every byte ever stored and taken, so
    // a full ring and an empty one never look alike.
    std::vector<uint8_t> dbuf_;
    uint64_t head_ = 0, tail_ = 0;
    uint64_t check_pos_ = 0, last_avail_pos_ = 0;
    bool peek_mode_ = false;
    uint64_t peek_count_ = 0, peek_max_ = 0;

    uint8_t modem_status_ = 0;
    std::atomic<bool> ring_flag_{false};
    bool dtr_state_ = true, dtr_flow_ = false, rts_state_ = true, rts_flow_ = false;
    uint32_t last_baud_ = 115200;

    struct WndHandler {
        TriggerWindow* Window;
        bool Deleted = false;
    };
    struct MethodHandler {
        int Id;
        TriggerMethod Method;
        bool Deleted = false;
        bool Synchronised = false;
    };
    std::vector<std::shared_ptr<WndHandler>> wnd_handlers_;
    std::vector<std::shared_ptr<MethodHandler>> method_handlers_;
    int next_method_id_ = 1;
    bool component_wants_events_ = false;
    bool deliver_events_ = false;
    bool handlers_deleted_ = false;
    // Unread bytes are to be announced again (a handler came after they did).
    std::atomic<bool> reannounce_{false};

    std::vector<TimerTrigger> timer_triggers_;
    std::vector<DataTrigger> data_triggers_;
    std::vector<StatusTrigger> status_triggers_;
    uint32_t len_trigger_ = 0;
    int32_t trigger_counter_ = 1;
    bool status_fired_ = false;

    PkTrace::TraceRing trace_;
    PkTrace::DispatchLog log_;

    std::atomic<bool> notifying_{false};
    std::atomic<bool> close_pending_{false};
    std::atomic<bool> kill_{false};
    std::atomic<bool> threads_active_{false};
    std::atomic<bool> device_lost_{false};
    std::atomic<int> thread_count_{0};
    std::atomic<int> handler_depth_{0};
    std::atomic<bool> completion_waiting_{false};
    bool done_ = false;

    std::thread event_thread_;
    // One thread at a time runs the dispatch step: the event thread, or a thread waiting for input.
    std::mutex step_mutex_;
    std::atomic<std::thread::id> step_owner_{};
    // A wake from inside a step that a waiting thread runs itself: the step
    // takes another round instead of posting a call back to its own thread.
    bool step_again_ = false; // the step owner's alone
    std::mutex waiter_mutex_;
    std::function<void()> input_waiter_;
    std::atomic<bool> input_waited_{false}; // a waiter is set
    std::mutex wake_mutex_;
    std::condition_variable wake_cv_;
    bool wake_pending_ = false;

    std::mutex ticket_mutex_;
    std::shared_ptr<platform::CallTicket> current_ticket_;
};

// The process-wide list of dispatchers. An event names its dispatcher by index
// and generation, so an event for a dispatcher that has gone is dropped.
namespace PortList {
std::recursive_mutex& PortListLock();
// Runs `fn` with the dispatcher under the list lock when it still exists.
bool WithDispatcher(int32_t index, uint32_t generation, const std::function<void(TPkBaseDispatcher&)>& fn);
TPkBaseDispatcher* FindDispatcher(int32_t device_handle);
} // namespace PortList

} // namespace PkUser
