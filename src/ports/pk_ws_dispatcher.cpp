// The dispatcher of a socket port: the device operations on a connection and the dispatch pass.
#include "ports/pk_wnsock.h"

#include "ports/pk_except.h"

#include <QTimer>
#include <QtDebug>
#include <algorithm>
#include <chrono>
#include <netinet/tcp.h>
#include <poll.h>

namespace PkWnsock {

using namespace PkUser;
using namespace PkSocket;

namespace {
// Rounds of one pass while the application keeps taking what arrives.
constexpr int kMaxPassRounds = 64;
// Past the rounds that hold the largest reply, a pass ends when its time is up:
// a peer that floods the link must not hold the event loop (and a wait's deadline).
constexpr int kMinPassRounds = 2;
constexpr auto kPassTime = std::chrono::milliseconds(2);
constexpr uint16_t kLogTelnet = 10;
} // namespace

TPkWinsockDispatcher::TPkWinsockDispatcher(void* owner) : TPkBaseDispatcher(owner) {}

TPkWinsockDispatcher::~TPkWinsockDispatcher()
{
    *alive_ = false;
    if (!PortDone()) {
        CloseCom();
        DonePort();
    }
    StopDispatcher();
}

void TPkWinsockDispatcher::SetWsParams(int32_t local_index, uint32_t remote_address, bool telnet, bool client,
                                       uint16_t net_port)
{
    local_index_ = local_index;
    telnet_ = telnet;
    client_ = client;
    Remote = {};
    Remote.sin_family = AF_INET;
    if (client) {
        Remote.sin_addr.s_addr = remote_address;
        Remote.sin_port = net_port;
        local_port_ = 0;
    } else {
        local_port_ = net_port;
    }
}

int32_t TPkWinsockDispatcher::EscapeComFunction(int32_t) { return 0; }

int32_t TPkWinsockDispatcher::FlushCom(int32_t queue)
{
    if (!conn_)
        return 0;
    if (queue == 0) {
        conn_->send.Clear();
        conn_->bytes_written = 0;
    } else {
        conn_->receive.Clear();
    }
    return 0;
}

int32_t TPkWinsockDispatcher::GetComError(ComStatus& status)
{
    if (conn_) {
        conn_->Receive(DeviceSocket());
        status.InQue = uint32_t(conn_->receive.Used());
    } else {
        status.InQue = 0;
    }
    // Socket errors are kept apart (LastSocketError); they are no line errors.
    return 0;
}

int32_t TPkWinsockDispatcher::GetComState(LineState& state)
{
    state = LineState{};
    state.BaudRate = 19200;
    state.ByteSize = 8;
    state.Parity = 0;
    state.StopBits = LineState::OneStopBit;
    return 0;
}

int32_t TPkWinsockDispatcher::ReadCom(uint8_t* buffer, uint32_t size)
{
    if (!conn_)
        return 0;
    return int32_t(conn_->receive.Pop(buffer, size));
}

int32_t TPkWinsockDispatcher::SetComState(const LineState&) { return 0; }

int32_t TPkWinsockDispatcher::WriteCom(const uint8_t* buffer, uint32_t size)
{
    if (!conn_ || conn_->Failure() != 0)
        return 0;
    const size_t taken = conn_->Write(buffer, size);
    TrySend();
    UpdateWatches();
    return int32_t(taken);
}

bool TPkWinsockDispatcher::TrySend()
{
    if (!conn_)
        return false;
    if (!conn_->Flush(DeviceSocket())) {
        DeviceSocket().ReportFailure(*conn_);
        return false;
    }
    return true;
}

bool TPkWinsockDispatcher::SetupCom(uint32_t, uint32_t)
{
    if (!conn_)
        return false;
    TPkDeviceSocket& ds = DeviceSocket();
    const int s = conn_->own_socket;
    auto failed = [&] {
        last_system_error_ = ds.LastError();
        return false;
    };
    if (ds.SetOption(s, SOL_SOCKET, SO_REUSEADDR, 1) == -1)
        return failed();
    // The device link is short requests and replies: no send delay.
    if (ds.SetOption(s, IPPROTO_TCP, TCP_NODELAY, 1) == -1)
        return failed();
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = client_ ? 0 : local_port_;
    local.sin_addr.s_addr = INADDR_ANY;
    if (ds.Bind(s, local) == -1)
        return failed();
    ds.AsyncSelect(s, kAllEvents);
    if (client_) {
        if (ds.Connect(s, Remote) == -1)
            return failed();
    } else if (ds.Listen(s, 5) == -1) {
        return failed();
    }
    conn_->client = client_;
    conn_->telnet = telnet_;
    conn_->codec.Log = [this](uint16_t subtype, uint8_t option) { AddDispatchEntry(kLogTelnet, subtype, option); };
    conn_->dispatcher = this;
    return true;
}

void TPkWinsockDispatcher::DonePort()
{
    StopDispatcher();
    TPkBaseDispatcher::DonePort();
}

void TPkWinsockDispatcher::StartDispatcher()
{
    if (started_)
        throw PkExcept::EPkException::CreatePlain("Dispatcher already started");
    started_ = true;
    pass_missed_ = false;
    // The notifiers bring the data and the room to send; the timer runs only
    // for what no notifier announces.
    timer_ = new QTimer(DeviceSocket().Window());
    timer_->setObjectName("pkDispatchTimer");
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_, &QTimer::timeout, timer_, [this, alive = alive_] {
        if (*alive)
            LoopPass();
    });
}

void TPkWinsockDispatcher::LoopPass()
{
    auto alive = alive_;
    in_timer_ = true; // a stop from inside leaves the timer to the loop
    try {
        DispatchPass(false);
    } catch (...) {
        qWarning("socket dispatch failed: %s", PkExcept::DescribeCurrentException().c_str());
    }
    if (*alive)
        in_timer_ = false;
}

void TPkWinsockDispatcher::StopDispatcher()
{
    if (timer_) {
        timer_->stop();
        if (in_timer_)
            timer_->deleteLater(); // this runs inside its own time-out
        else
            delete timer_;
        timer_ = nullptr;
    }
    started_ = false;
}

void TPkWinsockDispatcher::SchedulePass(uint32_t ms)
{
    if (!timer_ || !started_ || ClosePending() || PortDone())
        return;
    if (timer_->isActive() && uint32_t(std::max(0, timer_->remainingTime())) <= ms)
        return;
    timer_->start(int(std::min<uint32_t>(ms, INT32_MAX)));
}

void TPkWinsockDispatcher::WorkDue()
{
    // A trigger was set, bytes were taken or written: what that makes due is
    // looked at from the event loop, after the caller has returned.
    SchedulePass(0);
}

void TPkWinsockDispatcher::ScheduleAfterPass(bool announced)
{
    if (in_socket_event_ > 0)
        return; // the event's end asks for a pass
    const bool more_to_move = conn_ && !conn_->receive.Empty() && InBuffUsed() < kDispatchBufferSize;
    const bool unannounced = !announced && InBuffUsed() > 0;
    if (pass_missed_ || more_to_move || unannounced) {
        pass_missed_ = false;
        SchedulePass(0);
        return;
    }
    if (const uint32_t due = NextTimerDueMs(); due != kNoTimerDue)
        SchedulePass(due);
}

uint32_t TPkWinsockDispatcher::OutBufUsed()
{
    if (!conn_)
        return 0;
    if (!conn_->send.Empty())
        TrySend();
    return uint32_t(conn_->send.Used());
}

uint32_t TPkWinsockDispatcher::InQueueHeadBytes()
{
    if (!conn_)
        return 0;
    conn_->Receive(DeviceSocket());
    return uint32_t(conn_->receive.Used());
}

int32_t TPkWinsockDispatcher::OpenCom(const std::string&, uint32_t in_queue, uint32_t out_queue)
{
    conn_ = DeviceSocket().OpenConnection(in_queue, out_queue);
    return conn_->own_socket;
}

int32_t TPkWinsockDispatcher::CloseCom()
{
    if (!conn_)
        return -1;
    DeviceSocket().CloseConnection(conn_);
    conn_.reset();
    return 0;
}

int32_t TPkWinsockDispatcher::ProcessCommunications()
{
    DispatchPass(true);
    return 0;
}

uint8_t TPkWinsockDispatcher::ReadModemLines() { return Connected() ? 0x80 : 0; }

int32_t TPkWinsockDispatcher::TellPort(uint32_t wparam, uint32_t lparam)
{
    if (wparam != wsAccept && wparam != wsConnect && wparam != wsClose && wparam != wsDisconnect)
        last_socket_error_ = int32_t(wparam);
    const auto message = SocketMessage; // the port may go (and this with it) inside the call
    if (!message)
        return 0;
    auto alive = alive_;
    ++in_socket_event_;
    int32_t r = 0;
    try {
        r = message(wparam, lparam);
    } catch (...) {
        qWarning("socket event handler failed: %s", PkExcept::DescribeCurrentException().c_str());
    }
    if (*alive && --in_socket_event_ == 0)
        SchedulePass(0); // what came during the event is announced now
    return r;
}

void TPkWinsockDispatcher::DispatchPass(bool process_mode)
{
    if (ClosePending() && conn_ && conn_->comm_socket >= 0) {
        // Closing once the running handler returns: nothing more to wait for.
        DeviceSocket().WatchRead(conn_->comm_socket, false);
        DeviceSocket().WatchWrite(conn_->comm_socket, false);
    }
    if (in_pass_) {
        pass_missed_ = true; // a handler of the running pass waits in the event loop
        return;
    }
    if (!started_ || ClosePending() || PortDone())
        return;
    in_pass_ = true;
    auto alive = alive_;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < kMaxPassRounds; ++round) {
        RefreshStatus(); // receives what came
        if (process_mode || in_socket_event_ > 0) {
            FillDispatchBuffer();
        } else {
            ProcessInput();
            if (round == 0)
                ProcessTimers();
        }
        if (!*alive)
            return;
        if (ClosePending() || !conn_ || conn_->receive.Empty() || InBuffUsed() >= kDispatchBufferSize)
            break;
        // The rest follows from the event loop (ScheduleAfterPass): a pause, not a stall.
        if (round + 1 >= kMinPassRounds && std::chrono::steady_clock::now() - start >= kPassTime)
            break;
    }
    in_pass_ = false;
    if (!ClosePending() && !PortDone()) {
        AfterPass();
        ScheduleAfterPass(!process_mode);
    }
}

void TPkWinsockDispatcher::AfterPass()
{
    if (!conn_)
        return;
    if (conn_->Failure() != 0)
        DeviceSocket().ReportFailure(*conn_);
    else if (conn_->peer_closed && conn_->receive.Empty())
        DeviceSocket().ReportPeerClose(*conn_); // only once every byte that came has been handed on
    UpdateWatches();
}

void TPkWinsockDispatcher::UpdateWatches()
{
    if (!conn_)
        return;
    TPkDeviceSocket& ds = DeviceSocket();
    if (conn_->Connected() && !conn_->send.Empty())
        TrySend();
    const int s = conn_->comm_socket;
    if (s < 0)
        return;
    const bool usable = conn_->Connected() && conn_->Failure() == 0;
    ds.WatchRead(s, usable && !conn_->peer_closed && !conn_->receive.Full());
    ds.WatchWrite(s, usable && !conn_->send.Empty());
}

bool TPkWinsockDispatcher::EndOutput()
{
    if (!conn_ || !conn_->Connected() || conn_->Failure() != 0 || conn_->comm_socket < 0 || !conn_->send.Empty())
        return false;
    if (DeviceSocket().ShutdownSend(conn_->comm_socket) != 0)
        return false;
    conn_->output_ended = true;
    UpdateWatches();
    return true;
}

bool TPkWinsockDispatcher::DrainOutput(uint32_t limit_ms)
{
    if (!conn_)
        return true;
    // Real time, whatever clock the program runs on: this waits on the network.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (!conn_->Connected() || conn_->Failure() != 0 || conn_->comm_socket < 0)
            return conn_->send.Empty();
        TrySend();
        if (conn_->send.Empty())
            return true;
        const auto elapsed = uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
        if (elapsed >= limit_ms)
            return false;
        pollfd p{conn_->comm_socket, POLLOUT, 0};
        ::poll(&p, 1, int(std::min<uint32_t>(limit_ms - elapsed, 50)));
    }
}

} // namespace PkWnsock
