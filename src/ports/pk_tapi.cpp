/*
 * Places one outgoing modem call through the telephony layer and, once it connects, hands the
 * call's file descriptor to the bound com port. Dial checks the port and the state, and
 * StartAttempt initialises the layer, resolves the device, opens the line and makes the call.
 * EndCall tears a call down and then either arms a one-second retry timer that leads back to
 * StartAttempt, or finishes the call with a log entry and, if it never connected, a teFail event.
 * Line messages come through the static LineCallback to Dispatch and the Handle* methods, which
 * set the flags that WaitForReply and WaitForCallState poll. The flags call_active_, dialling_,
 * ending_ and retry_wanted_ are shared by all of these and decide which path each step takes.
 */
#include "ports/pk_tapi.h"

#include "platform/event_wait.h"
#include "platform/prompts.h"
#include "platform/selection_values.h"
#include "ports/pk_except.h"
#include "ports/pk_tsel.h"
#include "ports/pk_tutil.h"

#include <QTimer>
#include <QtDebug>
#include <algorithm>
#include <set>
#include <unistd.h>

namespace PkTapi {

using namespace platform::tapi;
using PkTUtil::Tapi;

namespace {

// The devices alive, so that a message for one that has gone is dropped.
std::set<TPkCustomTapiDevice*>& live_devices()
{
    // A function-local static shared by every device. The constructor inserts and the destructor
    // erases, so LineCallback can drop a message whose instance pointer names a device that no
    // longer exists.
    static std::set<TPkCustomTapiDevice*> devices;
    return devices;
}

// These are codes of the port library's message table in pk_str_map.cpp. For example, -13928 reads
// "TAPI already open, dialing or answering" there.
constexpr int32_t ecPortNotAssigned = -1005;
constexpr int32_t ecTapiBusy = -13928;
constexpr int32_t ecTapiNotSet = -13929;
constexpr int32_t ecTapiNoSelect = -13930;
constexpr int32_t ecTapiCallUnavail = -13805;

// These are values of a line device-state message's first parameter. HandleLineDevState compares
// each one exactly, so a parameter carrying two of these bits at once matches no case.
constexpr uint32_t LINEDEVSTATE_RINGING = 0x2, LINEDEVSTATE_DISCONNECTED = 0x8,
                   LINEDEVSTATE_OUTOFSERVICE = 0x80, LINEDEVSTATE_MAINTENANCE = 0x100,
                   LINEDEVSTATE_REINIT = 0x40000;

void report(const char* where)
{
    // Used only inside catch blocks, where a current exception always exists to describe.
    qWarning("modem device: %s failed: %s", where, PkExcept::DescribeCurrentException().c_str());
}

} // namespace

TPkCustomTapiDevice::TPkCustomTapiDevice(QObject* owner) : QObject(owner)
{
    // Registered before anything else, so line messages can reach this device as soon as it has
    // opened a line.
    live_devices().insert(this);
    // A missing or failing layer surfaces at Dial, never while the window is built.
    try {
        // The result is ignored here. A failure leaves app_ at 0, and StartAttempt then tries to
        // initialise again on every dial.
        InitTapi();
    } catch (...) {
        report("initialising the telephony layer");
    }
}

TPkCustomTapiDevice::~TPkCustomTapiDevice()
{
    // Set first, so that any PostEvent reached during teardown is dropped instead of being queued
    // against an object that is being destroyed.
    destroying_ = true;
    live_devices().erase(this);
    try {
        StopRetryTimer();
        // Teardown goes straight to the port and the layer rather than through EndCall, so no
        // retry, log entry or teFail comes out of destruction.
        if (call_active_) {
            ClosePortOnCall();
            // Deallocating and closing hang a live call up without waiting.
            if (call_)
                Tapi().deallocate_call(call_);
            if (line_)
                Tapi().close(line_);
        }
        ShutdownTapi();
    } catch (...) {
        report("ending the call");
    }
}

void TPkCustomTapiDevice::SetSelectedDevice(const std::string& v)
{
    selected_device_ = v;
    // The cached id is cleared so that no stale id is reported in status calls. StartAttempt
    // resolves the id again through FindDeviceId on every attempt.
    device_id_ = -1;
}

void TPkCustomTapiDevice::Loaded()
{
    // If no port is set, the first port found under the parent is bound. A port left on automatic
    // becomes a modem port and is closed. A failing close is only logged, so loading always
    // completes.
    SetLoading(false);
    if (!com_port_)
        com_port_ = PkPort::FindComPort(parent());
    if (com_port_ && com_port_->TapiMode() == PkPort::tmAuto) {
        com_port_->SetTapiMode(PkPort::tmOn);
        try {
            com_port_->SetOpen(false);
        } catch (...) {
            report("closing the port");
        }
    }
}

// ---- the layer ----

int32_t TPkCustomTapiDevice::InitTapi()
{
    // A nonzero app_ means the layer is already initialised, so repeated calls return 0 without
    // touching the layer.
    if (app_)
        return 0;
    uint32_t app = 0, count = 0;
    int32_t r = Tapi().initialize(LineCallback, app, count);
    // A reinit reply gets exactly one more try, after a pause of kReinitRetryMs (5000 ms). A
    // second failure is returned as it is.
    if (r == LINEERR_REINIT) {
        platform::pause_with_events(kReinitRetryMs);
        r = Tapi().initialize(LineCallback, app, count);
    }
    // On failure, app_ and device_count_ are left as they were and the settings file is never
    // touched.
    if (r != 0)
        return r;
    app_ = app;
    device_count_ = count;
    // Without a layer the settings file is left alone (never created for nothing).
    TapiRegistry::ClearValues();
    TapiRegistry::StoreHandle(app_);
    BuildDeviceList();
    return 0;
}

void TPkCustomTapiDevice::ShutdownTapi()
{
    // Does nothing when no layer is open. Otherwise it clears the device list and the id, so the
    // next InitTapi rebuilds both from scratch.
    if (!app_)
        return;
    Tapi().shutdown(app_);
    app_ = 0;
    devices_.clear();
    device_id_ = -1;
    TapiRegistry::RemoveHandle();
}

void TPkCustomTapiDevice::BuildDeviceList()
{
    // Device ids run from 0 to device_count_ - 1, and lines that PkTSel::UsableLine rejects are
    // skipped. The index in devices_ can therefore differ from the device id, which is why each
    // pair keeps its id.
    devices_.clear();
    for (uint32_t id = 0; id < device_count_; ++id) {
        LineDevCaps caps;
        if (!PkTSel::UsableLine(app_, id, FilterUnsupportedDevices, caps))
            continue;
        devices_.emplace_back(caps.line_name, id);
    }
}

int32_t TPkCustomTapiDevice::FindDeviceId()
{
    // Records the chosen name and id and negotiates the API version. Every path that picks a
    // device goes through here, and it always reports success.
    auto use = [this](const std::pair<std::string, uint32_t>& d) {
        selected_device_ = d.first;
        device_id_ = int32_t(d.second);
        uint32_t version = 0;
        Tapi().negotiate_api_version(app_, d.second, kApiVersion, kApiVersion, version);
        api_version_ = version;
        return 0;
    };
    for (const auto& d : devices_)
        if (d.first == selected_device_)
            return use(d);
    // This tests device_count_, the layer's count, not the usable list. With one device and no
    // name chosen, that device is used without a prompt; with two devices, the prompt is shown.
    if (device_count_ == 1 && selected_device_.empty() && !devices_.empty())
        return use(devices_.front());
    if (!ShowTapiDevices && !ShowPorts)
        return ecTapiNoSelect;
    platform::DeviceSelectRequest request;
    for (const auto& d : devices_)
        request.devices.push_back({d.first, {}});
    request.current = selected_device_;
    // The prompt lists only usable lines, with no direct ports. An empty choice, or one that is
    // not a listed name, gives ecTapiNoSelect.
    const std::string chosen = platform::prompts().select_device(request);
    for (const auto& d : devices_)
        if (!chosen.empty() && d.first == chosen)
            return use(d);
    return ecTapiNoSelect;
}

int TPkCustomTapiDevice::SelectDevice()
{
    PkPort::TPkCustomComPort* port = com_port_;
    // When the port is in tmOff, the prompt opens with the port's own direct entry preselected;
    // otherwise it opens with the selected device.
    const bool direct = port && port->TapiMode() == PkPort::tmOff;
    const platform::DeviceSelectRequest request = PkTSel::DeviceRequest(
        ShowTapiDevices, ShowPorts, FilterUnsupportedDevices,
        direct ? platform::direct_com_entry(port->ComNumber()) : selected_device_);
    const std::string chosen = platform::prompts().select_device(request);
    // A choice that was not one of the offered values counts as cancelled, just like an empty one,
    // and returns 2.
    const bool listed = std::any_of(request.devices.begin(), request.devices.end(),
                                    [&](const platform::ChoiceItem& i) { return i.value == chosen; });
    if (chosen.empty() || !listed)
        return 2;
    const platform::DeviceChoice choice = platform::parse_device_choice(chosen);
    // The port's mode follows the kind chosen before the port number or device name is stored.
    if (port)
        port->SetTapiMode(PkTSel::TapiModeForKind(choice.kind));
    if (choice.kind == platform::kSelectDirectCom) {
        if (port)
            port->SetComNumber(choice.com_number);
    } else {
        SetSelectedDevice(choice.device_name);
    }
    return 1;
}

// ---- dialling ----

void TPkCustomTapiDevice::Dial(const std::string& number)
{
    // The checks run in this order: port assigned, automatic mode switched on, mode on, no call in
    // progress. Each raises before any call state changes.
    if (!com_port_)
        PkExcept::ThrowForCode(ecPortNotAssigned);
    if (com_port_->TapiMode() == PkPort::tmAuto)
        com_port_->SetTapiMode(PkPort::tmOn);
    if (com_port_->TapiMode() != PkPort::tmOn)
        PkExcept::ThrowForCode(ecTapiNotSet);
    if (call_active_ || dialling_ || ending_)
        PkExcept::ThrowForCode(ecTapiBusy);
    // Resets the state for a new call, starting from attempt 1. Retries are wanted until a cancel,
    // an immediate failure or a connection clears the flag.
    attempt_ = 1;
    retry_wanted_ = true;
    number_ = number;
    failure_code_ = 0;
    fail_reported_ = false;
    was_connected_ = false;
    StartAttempt();
}

void TPkCustomTapiDevice::StartAttempt()
{
    // Guards against a retry tick arriving after a call has become active.
    if (call_active_)
        return;
    int32_t r = InitTapi();
    if (r != 0) {
        // A layer error is raised with its library code. FindDeviceId already returns library
        // codes, so its result serves as both values below.
        FailAttempt(r, LibraryCode(r));
        return;
    }
    if ((r = FindDeviceId()) != 0) {
        FailAttempt(r, r);
        return;
    }
    cancelled_ = false;
    uint32_t line = 0;
    // The instance value is this, which LineCallback casts back to find the device.
    r = Tapi().open(app_, uint32_t(device_id_), line, api_version_, uintptr_t(this), LINECALLPRIVILEGE_NONE,
                    LINEMEDIAMODE_DATAMODEM);
    if (r != 0) {
        FailAttempt(r, LibraryCode(r));
        return;
    }
    line_ = line;
    // dialling_ stays true through every retry until EndCall finishes the call, which is what
    // sends FailAttempt down its redial path.
    call_active_ = dialling_ = true;
    line_open_ = true;
    // ltapiCallStart is logged only once per Dial, while every attempt logs ltapiDial.
    if (attempt_ == 1)
        Log(ltapiCallStart);
    fail_reported_ = false;
    was_connected_ = false;
    last_state_ = 0;
    call_info_ = {};
    Log(ltapiDial);
    uint32_t call = 0;
    r = Tapi().make_call(line_, call, number_, LINEMEDIAMODE_DATAMODEM);
    // A positive result is an asynchronous request whose outcome arrives as LINE_REPLY.
    // WaitForReply returns 1 when the call ended during the wait; that result is not negative, so
    // the ending already done by the handlers stands.
    if (r > 0) {
        call_ = call;
        r = WaitForReply(r);
        if (r == 2)
            r = LINEERR_OPERATIONFAILED; // no reply in time
    }
    // An immediate failure turns off retries, so EndCall finishes the call and already posts
    // teFail. fail_reported_ keeps that to a single posting. The exception is raised only when no
    // OnTapiFail handler is set.
    if (r < 0) {
        failure_code_ = r;
        Log(ltapiDialFail);
        retry_wanted_ = false;
        EndCall(true);
        if (OnTapiFail)
            PostFail();
        else
            PkExcept::ThrowForCode(ecTapiCallUnavail);
    }
}

void TPkCustomTapiDevice::FailAttempt(int32_t code, int32_t raised)
{
    // failure_code_ keeps the raw code, while raised is the library code used when the failure is
    // thrown.
    failure_code_ = code;
    if (dialling_) {
        // A redial that could not start ends the call that was being retried.
        retry_wanted_ = false;
        EndCall(true);
        return;
    }
    // The first attempt has no call under way to finish, so the failure is logged here, then
    // posted or thrown.
    Log(ltapiDialFail);
    if (OnTapiFail)
        PostFail();
    else
        PkExcept::ThrowForCode(raised);
}

void TPkCustomTapiDevice::CancelCall()
{
    // EndCall(true) stops any retry. If the call was still dialling and had never connected,
    // teFail follows.
    cancelled_ = true;
    Log(ltapiCancel);
    EndCall(true);
}

int32_t TPkCustomTapiDevice::BPSRate()
{
    // Returns 0 unless connected; otherwise the call info is queried fresh on each call.
    if (!connected_)
        return 0;
    RefreshCallInfo();
    return int32_t(call_info_.rate);
}

void TPkCustomTapiDevice::RefreshCallInfo()
{
    CallInfo info;
    // When there is no call or the query fails, call_info_ keeps its previous value.
    if (call_ && Tapi().get_call_info(call_, info) == 0)
        call_info_ = info;
}

// ---- waits ----

int32_t TPkCustomTapiDevice::WaitForReply(int32_t request)
{
    // A zero or negative value is an immediate result, not a request, and comes back unchanged. A
    // nested wait returns 1 at once.
    if (request <= 0)
        return request;
    if (waiting_reply_)
        return 1;
    waiting_reply_ = true;
    pending_request_ = request;
    reply_arrived_ = false;
    // Preset so that a missing reply never reads as success. The result is the reply's own value,
    // 1 when the call has gone, or 2 on timeout (kWaitLimitMs, 30 s).
    reply_result_ = LINEERR_OPERATIONFAILED;
    platform::wait_until([this] { return reply_arrived_ || !call_active_; }, kWaitLimitMs);
    const int32_t result = reply_arrived_ ? reply_result_ : !call_active_ ? 1 : 2;
    waiting_reply_ = false;
    pending_request_ = 0;
    return result;
}

int32_t TPkCustomTapiDevice::WaitForCallState(uint32_t state)
{
    if (waiting_state_)
        return 1;
    waiting_state_ = true;
    state_changed_ = false;
    // A state of 0 waits for any change; any other value waits for that exact state. The result is
    // 0 when reached, 1 when the call has gone, or 2 on timeout.
    auto reached = [this, state] { return state ? last_state_ == state : state_changed_; };
    platform::wait_until([&] { return reached() || !call_active_; }, kWaitLimitMs);
    const int32_t result = reached() ? 0 : !call_active_ ? 1 : 2;
    waiting_state_ = false;
    return result;
}

// ---- the end of a call ----

void TPkCustomTapiDevice::EndCall(bool cancel)
{
    // Re-entry is expected: an idle or disconnected state arriving during the waits below calls
    // EndCall again, and this guard makes that inner call return at once.
    if (ending_)
        return;
    ending_ = true;
    if (call_active_) {
        // The port is closed and the descriptor released before the call is dropped, so the port
        // never reads from a call that is being torn down.
        const bool port_was_open = ClosePortOnCall();
        // There is no drop once the call is already idle. Otherwise the drop reply is awaited,
        // then the idle state, each for up to 30 s.
        if (call_ && last_state_ != LINECALLSTATE_IDLE) {
            const int32_t r = Tapi().drop(call_);
            if (r > 0)
                WaitForReply(r);
            if (r >= 0)
                WaitForCallState(LINECALLSTATE_IDLE);
        }
        if (call_)
            Tapi().deallocate_call(call_);
        if (line_)
            Tapi().close(line_);
        call_ = line_ = 0;
        line_open_ = connected_ = call_active_ = false;
        if (port_was_open)
            PostEvent(tePortClose);
        Log(ltapiDrop);
    }
    if (cancel)
        retry_wanted_ = false;
    bool finished = true;
    // With MaxAttempts 3, attempts 1 and 2 arm the timer and attempt 3 finishes the call, since 3
    // < 3 is false. RetryWait 60 gives 60 ticks of 1000 ms.
    if (retry_wanted_ && attempt_ < MaxAttempts) {
        if (!retry_timer_) {
            retry_timer_ = new QTimer(this);
            retry_timer_->setInterval(kRetryTickMs);
            connect(retry_timer_, &QTimer::timeout, this, [this] { RetryTick(); });
        }
        retry_countdown_ = RetryWait;
        retry_timer_->start();
        finished = false;
    } else {
        retry_wanted_ = false;
    }
    // Only a dialling call reports its end, so a later EndCall with nothing left in progress adds
    // no log entries or events.
    if (finished && dialling_) {
        dialling_ = false;
        StopRetryTimer();
        // All four values are zero, so only the display is told, with last set; OnTapiStatus is
        // skipped.
        Status(false, true, 0, 0, 0, 0);
        Log(ltapiCallFinish);
        // A call that connected ends with its port's close, never as a failure.
        if (!was_connected_) {
            Log(ltapiDialFail);
            PostFail();
        }
    }
    ending_ = false;
}

void TPkCustomTapiDevice::RetryTick()
{
    try {
        // With RetryWait 60, ticks 1 to 59 report 59 down to 1 seconds left, and tick 60 redials.
        --retry_countdown_;
        if (call_active_) {
            StopRetryTimer();
            return;
        }
        if (retry_countdown_ > 0) {
            // A retry cancelled during the countdown only stops the timer.
            if (retry_wanted_)
                Status(false, false, smDevice, dsRetryWait, uint32_t(retry_countdown_), 0);
            else
                StopRetryTimer();
            return;
        }
        // At (or, with no wait at all, past) zero: the next attempt.
        StopRetryTimer();
        ++attempt_;
        StartAttempt();
    } catch (...) {
        // A timer slot has no caller to receive an exception, such as one raised by a failed
        // immediate dial, so it is logged here.
        report("redialling");
    }
}

void TPkCustomTapiDevice::StopRetryTimer()
{
    if (retry_timer_)
        retry_timer_->stop();
}

// ---- the port on the call ----

bool TPkCustomTapiDevice::OpenPortOnCall(int fd)
{
    // Stored first so that ClosePortOnCall releases the descriptor even when opening the port
    // fails.
    comm_fd_ = fd;
    PkPort::TPkCustomComPort* port = com_port_;
    if (!port)
        return false;
    try {
        port->SetOpen(false);
        port->HandedOverHandle = fd;
        port->SetOpen(true);
    } catch (...) {
        report("opening the port on the call");
        port->HandedOverHandle = -1;
        return false;
    }
    // SetOpen may return without throwing and still leave the port closed, so the port's own state
    // decides the result.
    if (!port->Open())
        return false;
    if (auto* d = port->Dispatcher())
        d->DeviceName = selected_device_;
    // Queued before the teConnect that HandleCallState posts next, so handlers see tePortOpen
    // first.
    PostEvent(tePortOpen);
    return true;
}

bool TPkCustomTapiDevice::ClosePortOnCall()
{
    bool was_open = false;
    PkPort::TPkCustomComPort* port = com_port_;
    if (port && comm_fd_ >= 0) {
        // The port is closed only while it is open on this call's descriptor; a port reopened on
        // something else is left alone.
        was_open = port->Open() && port->HandedOverHandle == comm_fd_;
        try {
            if (was_open)
                port->SetOpen(false);
        } catch (...) {
            report("closing the port on the call");
        }
        port->HandedOverHandle = -1;
    }
    // The descriptor is closed exactly once, here. Setting comm_fd_ to -1 makes any repeat call
    // close nothing.
    if (comm_fd_ >= 0)
        ::close(comm_fd_);
    comm_fd_ = -1;
    return was_open;
}

// ---- line messages ----

void TPkCustomTapiDevice::LineCallback(const LineMessage& m)
{
    // Messages whose instance is null or names a device that is no longer live are ignored.
    auto* device = reinterpret_cast<TPkCustomTapiDevice*>(m.instance);
    if (device && live_devices().count(device))
        device->Dispatch(m);
}

void TPkCustomTapiDevice::Dispatch(const LineMessage& m)
{
    using Handler = void (TPkCustomTapiDevice::*)(uint32_t, uintptr_t, uintptr_t, uintptr_t);
    struct Row {
        uint32_t message;
        Handler handler;
    };
    // The handlers are virtual, so calling through these member pointers reaches a subclass
    // override. Messages not listed here are ignored.
    static const Row rows[] = {
        {LINE_CALLINFO, &TPkCustomTapiDevice::HandleCallInfo},
        {LINE_CALLSTATE, &TPkCustomTapiDevice::HandleCallState},
        {LINE_CLOSE, &TPkCustomTapiDevice::HandleLineClose},
        {LINE_LINEDEVSTATE, &TPkCustomTapiDevice::HandleLineDevState},
        {LINE_REPLY, &TPkCustomTapiDevice::HandleLineReply},
        {LINE_CREATE, &TPkCustomTapiDevice::HandleLineCreate},
    };
    for (const Row& r : rows)
        if (r.message == m.message) {
            (this->*r.handler)(m.device, m.param1, m.param2, m.param3);
            return;
        }
}

void TPkCustomTapiDevice::HandleCallInfo(uint32_t device, uintptr_t p1, uintptr_t p2, uintptr_t p3)
{
    // Only messages about this device's own call handle are handled.
    if (!call_ || device != call_)
        return;
    RefreshCallInfo();
    Status(false, false, int32_t(LINE_CALLINFO), uint32_t(p1), uint32_t(p2), uint32_t(p3));
}

void TPkCustomTapiDevice::HandleCallState(uint32_t device, uintptr_t p1, uintptr_t p2, uintptr_t p3)
{
    if (!call_ || device != call_)
        return;
    const uint32_t state = uint32_t(p1), detail = uint32_t(p2);
    // Recorded before the switch, because these are the values WaitForCallState polls, including
    // during an EndCall already under way.
    last_state_ = state;
    state_changed_ = true;
    switch (state) {
    // Idle, busy, special information and disconnect all end the call with cancel false, so a
    // retry stays possible.
    case LINECALLSTATE_IDLE:
        Status(false, false, smCallState, state, detail, uint32_t(p3));
        EndCall(false);
        break;
    case LINECALLSTATE_DIALTONE:
        Status(true, false, smCallState, state, detail, uint32_t(p3));
        break;
    case LINECALLSTATE_BUSY:
        // Reported with its own code, never with one left from an earlier call.
        failure_code_ = int32_t(LINEDISCONNECTMODE_BUSY);
        Log(ltapiBusy);
        Status(false, false, smCallState, state, detail, uint32_t(p3));
        EndCall(false);
        break;
    case LINECALLSTATE_SPECIALINFO:
        Status(false, false, smCallState, state, detail, uint32_t(p3));
        EndCall(false);
        break;
    case LINECALLSTATE_CONNECTED: {
        // A connection that comes while the call is being ended is hung up with it.
        if (connected_ || ending_)
            break;
        RefreshCallInfo();
        int fd = -1;
        // The call's descriptor becomes the port's handle. From here on, comm_fd_ owns it.
        const int32_t r = Tapi().get_comm_handle(call_, fd);
        if (r != 0 || fd < 0) {
            // Without the call's device there is no connection to hand over.
            if (fd >= 0)
                ::close(fd);
            failure_code_ = r != 0 ? r : LINEERR_OPERATIONFAILED;
            EndCall(false);
            break;
        }
        // A connection ends all retrying. If the port then fails to open, the flags are cleared,
        // so the ending counts as a failure and posts teFail.
        connected_ = was_connected_ = true;
        StopRetryTimer();
        retry_wanted_ = false;
        if (!OpenPortOnCall(fd)) {
            connected_ = was_connected_ = false;
            failure_code_ = LINEERR_OPERATIONFAILED;
            EndCall(false);
            break;
        }
        Status(false, true, smCallState, state, detail, uint32_t(p3));
        PostEvent(teConnect);
        Log(ltapiConnect);
        break;
    }
    case LINECALLSTATE_DISCONNECTED:
        // The disconnect mode becomes the failure code that FailureCodeText reads as a mode of 0
        // or more.
        failure_code_ = int32_t(detail);
        Status(false, false, smCallState, state, detail, uint32_t(p3));
        if (detail == LINEDISCONNECTMODE_BUSY)
            Log(ltapiBusy);
        EndCall(false);
        break;
    default:
        Status(false, false, smCallState, state, detail, uint32_t(p3));
        break;
    }
}

void TPkCustomTapiDevice::HandleLineClose(uint32_t device, uintptr_t, uintptr_t, uintptr_t)
{
    if (!line_ || device != line_)
        return;
    // The handles are zeroed first, because the layer has already closed the line; EndCall then
    // skips drop, deallocate and close. Cancel true means no retry.
    line_ = call_ = 0;
    EndCall(true);
}

void TPkCustomTapiDevice::HandleLineCreate(uint32_t, uintptr_t p1, uintptr_t, uintptr_t)
{
    // p1 is the new device id. With a count of 2 and p1 = 2, the count becomes 3 and the list is
    // rebuilt to include the new line.
    if (uint32_t(p1) >= device_count_)
        device_count_ = uint32_t(p1) + 1;
    BuildDeviceList();
}

void TPkCustomTapiDevice::HandleLineDevState(uint32_t device, uintptr_t p1, uintptr_t p2, uintptr_t p3)
{
    if (!line_ || device != line_)
        return;
    switch (uint32_t(p1)) {
    case LINEDEVSTATE_RINGING:
        Status(false, false, smLineDevState, uint32_t(p1), uint32_t(p2), uint32_t(p3));
        break;
    case LINEDEVSTATE_DISCONNECTED:
    case LINEDEVSTATE_OUTOFSERVICE:
    case LINEDEVSTATE_MAINTENANCE:
        EndCall(true);
        break;
    case LINEDEVSTATE_REINIT:
        // Only a reinit with p2 = 0 ends the call and shuts the layer down; StartAttempt
        // initialises it again on the next dial.
        if (p2 == 0) {
            EndCall(true);
            ShutdownTapi();
        }
        break;
    default:
        break;
    }
}

void TPkCustomTapiDevice::HandleLineReply(uint32_t, uintptr_t p1, uintptr_t p2, uintptr_t)
{
    // Only the reply to the request currently awaited counts; other replies are dropped.
    if (pending_request_ != 0 && int32_t(uint32_t(p1)) == pending_request_) {
        reply_arrived_ = true;
        reply_result_ = int32_t(uint32_t(p2));
    }
}

// ---- events, status and log ----

void TPkCustomTapiDevice::PostEvent(TTapiEvent e)
{
    // Queued through Qt, so owner handlers run after the current step returns and never inside a
    // line message or a wait.
    if (destroying_)
        return;
    QMetaObject::invokeMethod(this, [this, e] { DeliverEvent(e); }, Qt::QueuedConnection);
}

void TPkCustomTapiDevice::DeliverEvent(TTapiEvent e)
{
    // teNewDevice has no handler and is never delivered.
    const TTapiNotifyEvent* handler = nullptr;
    switch (e) {
    case teConnect: handler = &OnTapiConnect; break;
    case tePortOpen: handler = &OnTapiPortOpen; break;
    case tePortClose: handler = &OnTapiPortClose; break;
    case teFail: handler = &OnTapiFail; break;
    case teNewDevice: break;
    }
    if (!handler || !*handler)
        return;
    // The handler is copied first, so it may reassign its own property while it runs. An exception
    // from it is logged.
    const TTapiNotifyEvent call = *handler;
    try {
        call(*this);
    } catch (...) {
        report("an event handler");
    }
}

void TPkCustomTapiDevice::PostFail()
{
    // Cleared at each Dial and each attempt, so teFail is posted at most once per attempt.
    if (fail_reported_)
        return;
    fail_reported_ = true;
    PostEvent(teFail);
}

// Status and log handlers are told in the middle of a call's steps: one that
// throws is reported, and the call goes on to its end.
void TPkCustomTapiDevice::Status(bool first, bool last, int32_t message, uint32_t p1, uint32_t p2, uint32_t p3)
{
    try {
        if (StatusDisplay)
            StatusDisplay->UpdateDisplay(first, last, device_id_, message, int32_t(p1), int32_t(p2), int32_t(p3));
        // OnTapiStatus is skipped when all four values are zero, while the display always receives
        // every call.
        if (OnTapiStatus && (message || p1 || p2 || p3))
            OnTapiStatus(*this, first, last, device_id_, message, int32_t(p1), int32_t(p2), int32_t(p3));
    } catch (...) {
        report("a status handler");
    }
}

void TPkCustomTapiDevice::Log(TTapiLogCode code)
{
    try {
        if (TapiLog)
            TapiLog->UpdateLog(code);
        // The history log is written before the event handler runs, and both are skipped when
        // unset.
        if (OnTapiLog)
            OnTapiLog(*this, code);
    } catch (...) {
        report("a log handler");
    }
}

} // namespace PkTapi
