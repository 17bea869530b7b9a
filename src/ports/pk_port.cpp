// Opening and closing the serial port component and turning trigger messages into its events.
#include "ports/pk_port.h"

#include "platform/com_path.h"
#include "platform/tty_device.h"
#include "ports/lns_posix.h"
#include "ports/pk_except.h"
#include "ports/pk_tsel.h"

#include <QSocketNotifier>
#include <QTimer>
#include <QtDebug>

namespace PkPort {

using namespace PkUser;
using PkExcept::RaiseForErrorCode;

std::function<uint16_t()> TPkCustomComPort::ComSelectPrompt = PkSelCom::PromptForComNumber;

namespace {
struct LoadFailure {};

// The port whose input this thread is reading just now: the dispatch step it
// runs next announces what it reads, so the reading posts no call for it.
thread_local const TPkCustomComPort* taking_input_here = nullptr;

struct TakingInputHere {
    explicit TakingInputHere(const TPkCustomComPort* port) { taking_input_here = port; }
    ~TakingInputHere() { taking_input_here = nullptr; }
    TakingInputHere(const TakingInputHere&) = delete;
    TakingInputHere& operator=(const TakingInputHere&) = delete;
};
} // namespace

// The port's receiver of trigger messages and of the close completion.
class TPkCustomComPort::ComWindow final : public TriggerWindow {
public:
    explicit ComWindow(TPkCustomComPort& port) : port_(port) { setObjectName("pkComWindow"); }
    void TriggerMessage(uint32_t msg, uint32_t wparam, int32_t lparam) override
    {
        if (disposed_)
            return; // the port may already be gone
        ++depth_;
        port_.ComWindowProc(msg, wparam, lparam);
        --depth_;
    }
    // Asks for the port's input to be taken on this window's thread, from its event loop.
    void PostInputDue()
    {
        post([this](bool) {
            if (!disposed_)
                port_.TakeInputHere();
        }, true);
    }
    // A window that is still running one of its own messages goes later.
    void Dispose()
    {
        disposed_ = true;
        if (depth_ > 0)
            deleteLater();
        else
            delete this;
    }

private:
    int depth_ = 0;
    bool disposed_ = false;
    TPkCustomComPort& port_;
};


TPkCustomComPort::TPkCustomComPort(QObject* owner) : QObject(owner)
{
    trace_.name = "PKIT.TRC";
    log_.name = "PKIT.LOG";
}

TPkCustomComPort::~TPkCustomComPort()
{
    destroying_ = true;
    try {
        if (port_state_ == psOpen)
            ClosePort();
        if (port_state_ == psClosing && dispatcher_) {
            dispatcher_->CompleteDeferredClose();
            FinishClose();
        }
    } catch (...) {
        qWarning("closing the port failed: %s", PkExcept::DescribeCurrentException().c_str());
    }
    RegisterComWindow(false);
}

int32_t TPkCustomComPort::Raise(int32_t code)
{
    // A system error without a code of its own keeps the system's text.
    return RaiseForErrorCode(this, code, dispatcher_ ? dispatcher_->LastSystemError() : 0);
}

// ---- dispatcher access ----

TPkBaseDispatcher* TPkCustomComPort::DispatcherOrAutoOpen()
{
    if (!dispatcher_ && !Loading() && port_state_ != psOpen && auto_open_)
        SetOpen(true);
    return dispatcher_.get();
}

TPkBaseDispatcher& TPkCustomComPort::RequireDispatcher()
{
    TPkBaseDispatcher* d = DispatcherOrAutoOpen();
    if (!d)
        PkExcept::ThrowForCode(PkExcept::ecNotOpen);
    return *d;
}

// ---- open and close ----

void TPkCustomComPort::SetOpen(bool v)
{
    // Open stays true until a close completes; asking for it again meanwhile
    // is a request to reopen.
    if (port_state_ == psClosing && !Loading()) {
        reopen_requested_ = v;
        return;
    }
    if (v == open_)
        return;
    if (Loading()) {
        open_ = v;
        open_requested_during_load_ = v;
        return;
    }
    if (v) {
        if (port_state_ == psClosed)
            InitPort();
        else
            reopen_requested_ = true;
    } else {
        ClosePort();
    }
}

std::unique_ptr<TPkBaseDispatcher> TPkCustomComPort::CreateDispatcher()
{
    if (DispatcherFactory)
        return DispatcherFactory(*this);
    if (device_layer_ != dlWin32)
        PkExcept::ThrowForCode(PkExcept::ecNullApi);
    if (tapi_mode_ == tmOn)
        return std::make_unique<LnsPosix::TPkTapiDispatcher>(this, HandedOverHandle);
    return std::make_unique<LnsPosix::TPkPosixDispatcher>(this);
}

void TPkCustomComPort::EnsureComNumber()
{
    if (com_number_ != 0)
        return;
    if (prompt_for_port_ && ComSelectPrompt) {
        if (uint16_t chosen = ComSelectPrompt(); chosen != 0) {
            com_number_ = chosen;
            return;
        }
    }
    PkExcept::ThrowForCode(PkExcept::ecNoPortSelected);
}

int32_t TPkCustomComPort::OpenDevice()
{
    uint32_t options = (dtr_ ? 1 : 0) | (rts_ ? 2 : 0) | ((hw_flow_ & hwfUseDTR) ? 16 : 0) |
                       ((hw_flow_ & hwfUseRTS) ? 32 : 0);
    const std::string name = tapi_mode_ == tmOn ? std::string() : ComPath::DevicePathForCom(com_number_);
    if (tapi_mode_ != tmOn && name.empty())
        return PkExcept::ecBadId;
    return dispatcher_->InitPort(name, uint32_t(baud_), options, in_size_, out_size_, parity_, uint8_t(data_bits_),
                                 uint8_t(stop_bits_));
}

void TPkCustomComPort::RegisterComWindow(bool reg)
{
    if (reg) {
        if (!window_)
            window_ = new ComWindow(*this);
        if (dispatcher_)
            dispatcher_->RegisterWndTriggerHandler(window_);
        return;
    }
    if (dispatcher_ && window_)
        dispatcher_->DeregisterWndTriggerHandler(window_);
    if (window_)
        window_->Dispose();
    window_ = nullptr;
}

void TPkCustomComPort::InitPort()
{
    if (tapi_mode_ != tmOn)
        EnsureComNumber();
    dispatcher_ = CreateDispatcher();
    dispatcher_->DeviceName = tapi_mode_ == tmOn ? std::string() : ComPath::DevicePathForCom(com_number_);
    try {
        if (tapi_mode_ == tmOn) {
            if (HandedOverHandle < 0)
                PkExcept::ThrowForCode(PkExcept::ecNotOpenedByTapi);
            TakeSettingsOfHandedOverLine();
        }
        // The receiver is in place, and told whether events are wanted, before
        // the dispatcher's threads start: bytes that arrive at once are announced.
        RegisterComWindow(true);
        dispatcher_->UpdateHandlerFlags(AnyTriggerHandler() ? 1 : 2);
        ComWindow* window = window_;
        // The close is completed from the event loop, never from inside the
        // dispatcher that asks for it.
        dispatcher_->OnThreadsGone = [window] {
            window->post([window](bool) { window->TriggerMessage(PortClosingMessage, 0, 0); }, true);
        };
        // An event of its own wakes a GUI thread that waits for the output to drain or the device to go.
        dispatcher_->OnOutputDrained = [window] { window->post([](bool) {}, true); };
        int32_t r = OpenDevice();
        if (r == -5)
            r = PkExcept::ecAlreadyOpen;
        else if (r == -2 || r == -3)
            r = PkExcept::ecBadId;
        if (r != 0) {
            Raise(r);
            throw LoadFailure{}; // being loaded: the failure is not raised
        }
        port_state_ = psOpen;
        UpdateTriggerHandlers();
        force_ = true;
        SetTracing(trace_.state);
        SetLogging(log_.state);
        SetHWFlowOptions(hw_flow_);
        SetSWFlowOptions(sw_flow_);
        SetXOnChar(xon_);
        SetXOffChar(xoff_);
        SetTriggerLength(trigger_length_);
        SetDTR(dtr_);
        SetRTS(rts_);
        SetUseEventWord(use_event_word_);
        SetRS485Mode(rs485_);
        SetThreadBoost(thread_boost_);
        force_ = false;
        open_ = true;
        if (saved_triggers_flag_) {
            saved_triggers_flag_ = false;
            dispatcher_->RestoreTriggers(saved_triggers_);
            dispatcher_->SetTriggerLength(trigger_length_);
        }
        AttachDirectInput();
    } catch (const LoadFailure&) {
        AbandonOpen();
        return;
    } catch (...) {
        AbandonOpen();
        throw;
    }
    NotifyPortOpen();
}

void TPkCustomComPort::Loaded()
{
    SetLoading(false);
    if (open_requested_during_load_)
        open_ = true;
    open_requested_during_load_ = false;
    if (!open_)
        return;
    open_ = false;
    try {
        InitPort();
    } catch (...) {
        open_ = false;
        qWarning("opening the port failed: %s", PkExcept::DescribeCurrentException().c_str());
    }
}

void TPkCustomComPort::Assign(const TPkCustomComPort& source)
{
    callbacks_ = source.callbacks_;
    if (source.port_state_ == psOpen && source.dispatcher_) {
        source.dispatcher_->SaveTriggers(saved_triggers_);
        saved_triggers_flag_ = true;
    }
    force_ = source.force_;
    device_layer_ = source.device_layer_;
    com_number_ = source.com_number_;
    baud_ = source.baud_;
    parity_ = source.parity_;
    data_bits_ = source.data_bits_;
    stop_bits_ = source.stop_bits_;
    in_size_ = source.in_size_;
    out_size_ = source.out_size_;
    auto_open_ = source.auto_open_;
    prompt_for_port_ = source.prompt_for_port_;
    rs485_ = source.rs485_;
    thread_boost_ = source.thread_boost_;
    dtr_ = source.dtr_;
    rts_ = source.rts_;
    buffer_full_ = source.buffer_full_;
    buffer_resume_ = source.buffer_resume_;
    hw_flow_ = source.hw_flow_;
    sw_flow_ = source.sw_flow_;
    xon_ = source.xon_;
    xoff_ = source.xoff_;
    trace_ = source.trace_;
    log_ = source.log_;
    trigger_length_ = source.trigger_length_;
    tapi_mode_ = source.tapi_mode_;
    on_trigger_ = source.on_trigger_;
    on_trigger_avail_ = source.on_trigger_avail_;
    on_trigger_data_ = source.on_trigger_data_;
    on_trigger_status_ = source.on_trigger_status_;
    on_trigger_timer_ = source.on_trigger_timer_;
    UpdateTriggerHandlers();
    OnPortOpen = source.OnPortOpen;
    OnPortClose = source.OnPortClose;
    if (port_state_ == psClosed)
        open_ = false;
}

void TPkCustomComPort::AbandonOpen()
{
    DetachDirectInput();
    force_ = false;
    open_ = false;
    port_state_ = psClosed;
    dispatcher_.reset();
    RegisterComWindow(false);
}

void TPkCustomComPort::TakeSettingsOfHandedOverLine()
{
    platform::tty::LineSettings line;
    if (platform::tty::get_line(HandedOverHandle, line) != 0)
        return;
    if (line.baud)
        baud_ = int32_t(line.baud);
    parity_ = TParity(line.parity);
    data_bits_ = line.data_bits;
    stop_bits_ = line.stop_bits;
    hw_flow_ = line.rts_cts ? THWFlowOptionSet(hwfUseRTS | hwfRequireCTS) : THWFlowOptionSet(0);
    sw_flow_ = line.xon_input ? (line.xon_output ? swfBoth : swfReceive) : (line.xon_output ? swfTransmit : swfNone);
    xon_ = char(line.xon_char);
    xoff_ = char(line.xoff_char);
}

void TPkCustomComPort::ClosePort()
{
    if (port_state_ != psOpen)
        return;
    DetachDirectInput(); // before its descriptor goes
    SetTracing(tlDump);
    SetLogging(tlDump);
    port_state_ = psClosing;
    NotifyPortClosing();
    dispatcher_->SaveTriggers(saved_triggers_);
    saved_triggers_flag_ = true;
    dispatcher_->ShutdownPort();
    // Closed from inside one of its own events: the dispatcher finishes once the
    // event has returned and its threads are gone (PortClosingMessage).
    if (!dispatcher_->ClosePending())
        FinishClose();
    NotifyPortClose();
}

void TPkCustomComPort::FinishClose()
{
    // The dispatcher goes first: its threads are joined before the window they
    // send to is destroyed.
    dispatcher_.reset();
    RegisterComWindow(false);
    port_state_ = psClosed;
    open_ = false;
    // A handed-over line served one call; its number may belong to another file by the next open.
    HandedOverHandle = -1;
}

void TPkCustomComPort::CompleteDeferredClose()
{
    if (port_state_ != psClosing || !dispatcher_)
        return;
    dispatcher_->CompleteDeferredClose();
    FinishClose();
    if (reopen_requested_) {
        reopen_requested_ = false;
        InitPort();
    }
}

void TPkCustomComPort::ComWindowProc(uint32_t msg, uint32_t wparam, int32_t lparam)
{
    if (msg == PortClosingMessage) {
        // Posted by the last worker thread; nothing may leave the event loop.
        try {
            CompleteDeferredClose();
        } catch (...) {
            qWarning("reopening the port failed: %s", PkExcept::DescribeCurrentException().c_str());
        }
        return;
    }
    const uint16_t handle = uint16_t(wparam);
    const uint16_t data = msg == TriggerAvailMessage ? uint16_t(wparam) : uint16_t(uint32_t(lparam) & 0xFFFF);
    DoTrigger(msg, handle, data);
    switch (msg) {
    case TriggerAvailMessage: DoTriggerAvail(uint16_t(wparam)); break;
    case TriggerDataMessage: DoTriggerData(handle); break;
    case TriggerTimerMessage: DoTriggerTimer(handle); break;
    case TriggerStatusMessage:
        DoTriggerStatus(handle);
        switch (wparam & 7) {
        case stModem: DoTriggerModemStatus(); break;
        case stLine: {
            const bool brk = LineBreak();
            DoTriggerLineError(LineError(), brk);
            break;
        }
        case stOutBuffFree: DoTriggerOutbuffFree(); break;
        case stOutBuffUsed: DoTriggerOutbuffUsed(); break;
        case stOutSent: DoTriggerOutSent(); break;
        default: break;
        }
        break;
    default: break;
    }
}

// ---- notifications and triggers ----

void TPkCustomComPort::NotifyPortOpen()
{
    for (auto it = callbacks_.rbegin(); it != callbacks_.rend(); ++it)
        it->callback(*this, 0);
    if (OnPortOpen)
        OnPortOpen(*this);
}

void TPkCustomComPort::NotifyPortClose()
{
    for (auto it = callbacks_.rbegin(); it != callbacks_.rend(); ++it)
        it->callback(*this, 2);
    if (OnPortClose)
        OnPortClose(*this);
}

void TPkCustomComPort::NotifyPortClosing()
{
    for (auto it = callbacks_.rbegin(); it != callbacks_.rend(); ++it)
        it->callback(*this, 1);
}

void TPkCustomComPort::RegisterUserCallbackEx(TPortCallbackEx cb, const void* key)
{
    callbacks_.push_back({key, std::move(cb)});
}

void TPkCustomComPort::DeregisterUserCallbackEx(const void* key)
{
    if (destroying_)
        return;
    std::erase_if(callbacks_, [key](const UserCallback& c) { return c.key == key; });
}

void TPkCustomComPort::UpdateTriggerHandlers()
{
    if (port_state_ != psOpen || !dispatcher_)
        return;
    dispatcher_->UpdateHandlerFlags(AnyTriggerHandler() ? 1 : 2);
}

bool TPkCustomComPort::AnyTriggerHandler() const
{
    return on_trigger_ || on_trigger_avail_ || on_trigger_data_ || on_trigger_status_ || on_trigger_timer_ ||
           on_line_error_ || on_modem_status_ || on_outbuff_free_ || on_outbuff_used_ || on_out_sent_;
}

void TPkCustomComPort::DoTrigger(uint32_t msg, uint16_t handle, uint16_t data)
{
    if (on_trigger_)
        on_trigger_(*this, uint16_t(msg), handle, data);
}
void TPkCustomComPort::DoTriggerAvail(uint16_t count)
{
    if (on_trigger_avail_)
        on_trigger_avail_(*this, count);
}
void TPkCustomComPort::DoTriggerData(uint16_t handle)
{
    if (on_trigger_data_)
        on_trigger_data_(*this, handle);
}
void TPkCustomComPort::DoTriggerStatus(uint16_t handle)
{
    if (on_trigger_status_)
        on_trigger_status_(*this, handle);
}
void TPkCustomComPort::DoTriggerTimer(uint16_t handle)
{
    if (on_trigger_timer_)
        on_trigger_timer_(*this, handle);
}
void TPkCustomComPort::DoTriggerLineError(uint16_t error, bool line_break)
{
    if (on_line_error_)
        on_line_error_(*this, error, line_break);
}
void TPkCustomComPort::DoTriggerModemStatus()
{
    if (on_modem_status_)
        on_modem_status_(*this);
}
void TPkCustomComPort::DoTriggerOutbuffFree()
{
    if (on_outbuff_free_)
        on_outbuff_free_(*this);
}
void TPkCustomComPort::DoTriggerOutbuffUsed()
{
    if (on_outbuff_used_)
        on_outbuff_used_(*this);
}
void TPkCustomComPort::DoTriggerOutSent()
{
    if (on_out_sent_)
        on_out_sent_(*this);
}
void TPkCustomComPort::DoWaitChar(char c)
{
    if (OnWaitChar)
        OnWaitChar(*this, c);
}

// ---- byte operations ----

void TPkCustomComPort::PutString(const std::string& s)
{
    if (Closing())
        return;
    TPkBaseDispatcher& d = RequireDispatcher();
    if (!s.empty())
        Raise(d.PutBlock(reinterpret_cast<const uint8_t*>(s.data()), uint32_t(s.size())));
}

void TPkCustomComPort::PutChar(char c)
{
    if (Closing())
        return;
    Raise(RequireDispatcher().PutChar(uint8_t(c)));
}

bool TPkCustomComPort::CharReady()
{
    if (Closing())
        return false;
    return RequireDispatcher().CharReady();
}

char TPkCustomComPort::GetChar()
{
    if (Closing())
        return 0;
    uint8_t c = 0;
    if (Raise(RequireDispatcher().GetChar(c)) < 0)
        return 0;
    return char(c);
}

void TPkCustomComPort::FlushInBuffer()
{
    if (Closing())
        return;
    Raise(RequireDispatcher().FlushInBuffer());
}

void TPkCustomComPort::FlushOutBuffer()
{
    if (Closing())
        return;
    Raise(RequireDispatcher().FlushOutBuffer());
}

uint16_t TPkCustomComPort::OutBuffUsed()
{
    return port_state_ == psOpen ? uint16_t(dispatcher_->OutBuffUsed()) : 0;
}

uint16_t TPkCustomComPort::OutBuffFree()
{
    return port_state_ == psOpen ? uint16_t(dispatcher_->OutBuffFree()) : out_size_;
}

uint16_t TPkCustomComPort::LineError()
{
    if (port_state_ != psOpen)
        return 0;
    return uint16_t(Raise(dispatcher_->GetLineError()));
}

bool TPkCustomComPort::LineBreak() { return port_state_ == psOpen && dispatcher_->GetLineBreak(); }

void TPkCustomComPort::SetDirectInput(bool on)
{
    const bool was = direct_input_ > 0;
    direct_input_ = std::max(0, direct_input_ + (on ? 1 : -1));
    if (was == (direct_input_ > 0))
        return;
    if (direct_input_ > 0)
        AttachDirectInput();
    else
        DetachDirectInput();
}

void TPkCustomComPort::AttachDirectInput()
{
    if (direct_input_ == 0 || port_state_ != psOpen || !dispatcher_ || !window_)
        return;
    DetachDirectInput();
    // Bytes this thread finds itself are handled at once; what another thread
    // queued first is announced by one posted call until it has run.
    if (const int fd = dispatcher_->InputFd(); fd >= 0) {
        input_notifier_ = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read);
        QObject::connect(input_notifier_, &QSocketNotifier::activated, input_notifier_, [this] { TakeInputHere(); });
        input_hold_ = new QTimer;
        input_hold_->setSingleShot(true);
        input_hold_->setTimerType(Qt::PreciseTimer);
        QObject::connect(input_hold_, &QTimer::timeout, input_hold_, [this] { TakeInputHere(); });
    }
    input_due_posted_ = false;
    ComWindow* window = window_;
    dispatcher_->SetInputWaiter([this, window] {
        if (taking_input_here != this && !input_due_posted_.exchange(true))
            window->PostInputDue();
    });
    // What came before is taken the same way.
    input_due_posted_ = true;
    window->PostInputDue();
}

void TPkCustomComPort::DetachDirectInput()
{
    if (dispatcher_)
        dispatcher_->SetInputWaiter(nullptr);
    if (input_notifier_) {
        // This may run inside the notifier's own signal (a handler closing the port).
        input_notifier_->setEnabled(false);
        input_notifier_->deleteLater();
    }
    input_notifier_ = nullptr;
    if (input_hold_) {
        input_hold_->stop();
        input_hold_->deleteLater();
    }
    input_hold_ = nullptr;
}

void TPkCustomComPort::TakeInputHere()
{
    input_due_posted_ = false;
    if (port_state_ != psOpen || !dispatcher_)
        return;
    // Called from the event loop: nothing may leave.
    try {
        // While the reader thread reads, or once the line fails, the line stays
        // readable: the reader announces what it takes, or the failure, instead.
        bool watch = false;
        uint32_t hold_ms = 0;
        {
            const TakingInputHere here(this);
            watch = dispatcher_->ReadHere(hold_ms);
        }
        // Bytes on their way at the line's pace are taken together when the
        // last can have come, not each as it comes.
        if (input_notifier_)
            input_notifier_->setEnabled(watch && hold_ms == 0);
        if (input_hold_ && watch && hold_ms > 0)
            input_hold_->start(int(hold_ms));
        else if (input_hold_)
            input_hold_->stop();
        // What was read here is announced by this step or, when another thread
        // held the step just now, by a later one. A step this thread is inside of
        // (a handler's nested wait) takes it when the handler returns.
        if (!dispatcher_->RunDispatchStep() && dispatcher_->InputAwaitsStep() && window_ &&
            !input_due_posted_.exchange(true))
            window_->PostInputDue();
    } catch (...) {
        qWarning("taking the port's input failed: %s", PkExcept::DescribeCurrentException().c_str());
    }
}

void TPkCustomComPort::ProcessCommunications()
{
    if (Closing())
        return;
    Raise(RequireDispatcher().ProcessCommunications());
}

uint16_t TPkCustomComPort::AddTimerTrigger()
{
    if (Closing())
        return 0;
    return uint16_t(Raise(RequireDispatcher().AddTimerTrigger()));
}

void TPkCustomComPort::SetTimerTrigger(uint16_t handle, int32_t ticks, bool activate)
{
    if (Closing())
        return;
    Raise(RequireDispatcher().SetTimerTrigger(handle, ticks, activate));
}

TPkCustomComPort* SearchComPort(QObject* component)
{
    if (!component)
        return nullptr;
    if (auto* port = dynamic_cast<TPkCustomComPort*>(component))
        return port;
    for (QObject* child : component->children())
        if (auto* found = SearchComPort(child))
            return found;
    return nullptr;
}

TPkCustomComPort* FindComPort(QObject* owner) { return owner ? SearchComPort(owner) : nullptr; }

} // namespace PkPort
