#pragma once
// The device socket (the one program-wide socket object, owning every
// connection) and the dispatcher of a socket port. No worker threads: all of it
// runs on the GUI thread, driven by socket notifications and by a timer that
// runs only when something is due (a timer trigger, a change that may make a
// trigger due), so that an idle link never wakes the process.

#include "ports/pk_socket.h"
#include "ports/pk_user.h"
#include "ports/pk_ws_connection.h"

#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <vector>

class QObject;
class QTimer;

namespace PkWnsock {

// Events the port receives as a socket message (wParam).
constexpr uint32_t wsAccept = 8, wsConnect = 16, wsClose = 32, wsDisconnect = 48;
// lParam bit of an error message: the error ended the connection.
constexpr uint32_t wsEndsConnection = 1;

class TPkWinsockDispatcher;

class TPkDeviceSocket : public PkSocket::TPkSocket {
public:
    explicit TPkDeviceSocket(const PkWUtil::EntryResolver& resolve = PkWUtil::SystemEntry);
    ~TPkDeviceSocket() override;

    std::string TerminalType = "vt100";

    // A new connection with its own socket; raises when no socket can be made.
    std::shared_ptr<TWsConnection> OpenConnection(uint32_t in_size, uint32_t out_size);
    // Closes the connection's sockets (unread input is read away first, so the
    // close is an orderly one) and forgets it.
    void CloseConnection(const std::shared_ptr<TWsConnection>& conn);
    // The connection of an own or a comm socket (one-entry cache in front).
    std::shared_ptr<TWsConnection> Find(int s);
    // Reports a receive or send failure of the connection from the event loop, once.
    void ReportFailure(TWsConnection& conn);
    // Reports the peer's close from the event loop, once.
    void ReportPeerClose(TWsConnection& conn);
    QObject* Window() const { return window_; }

protected:
    void DoAccept(int s) override;
    void DoConnect(int s) override;
    void DoDisconnect(int s) override;
    void DoError(int s, int32_t code) override;
    void DoRead(int s) override;
    void DoWrite(int s) override;

private:
    void EndAcceptedConnection(TWsConnection& conn);
    std::recursive_mutex lock_;
    std::vector<std::shared_ptr<TWsConnection>> connections_;
    int cached_socket_ = -1;
    std::weak_ptr<TWsConnection> cached_;
    QObject* window_ = nullptr; // parent of the dispatchers' timers
};

// The program-wide device socket: made on first use, gone before the application object.
TPkDeviceSocket& DeviceSocket();

class TPkWinsockDispatcher : public PkUser::TPkBaseDispatcher {
public:
    explicit TPkWinsockDispatcher(void* owner = nullptr);
    ~TPkWinsockDispatcher() override;

    int32_t EscapeComFunction(int32_t func) override;
    int32_t FlushCom(int32_t queue) override;
    int32_t GetComError(PkUser::ComStatus& status) override;
    int32_t GetComState(PkUser::LineState& state) override;
    int32_t ReadCom(uint8_t* buffer, uint32_t size) override;
    int32_t SetComState(const PkUser::LineState& state) override;
    int32_t WriteCom(const uint8_t* buffer, uint32_t size) override;
    bool SetupCom(uint32_t in_size, uint32_t out_size) override;
    void DonePort() override;
    void StartDispatcher() override;
    void StopDispatcher() override;
    uint32_t OutBufUsed() override;
    uint32_t InQueueHeadBytes() override;
    int32_t OpenCom(const std::string& name, uint32_t in_queue, uint32_t out_queue) override;
    int32_t CloseCom() override;
    int32_t ProcessCommunications() override;
    uint8_t ReadModemLines() override;

    void SetWsParams(int32_t local_index, uint32_t remote_address, bool telnet, bool client, uint16_t net_port);

    // One pass: read what came, then (in event mode, outside a socket event)
    // the triggers and their events.
    void DispatchPass(bool process_mode);
    // Read and write interest from the connection's state.
    void UpdateWatches();
    // Sends the queued output, waiting at most `limit_ms`; true when all went.
    bool DrainOutput(uint32_t limit_ms);
    // Sends the end of the stream once all queued output has gone; the peer's
    // close or reset comes as usual. False when it could not be sent.
    bool EndOutput();
    // A dispatch pass from the event loop within `ms` (sooner if one is already due sooner).
    void SchedulePass(uint32_t ms);

    // The port's procedure for socket messages (event or error code, parameter).
    std::function<int32_t(uint32_t wparam, uint32_t lparam)> SocketMessage;
    int32_t TellPort(uint32_t wparam, uint32_t lparam);

    TWsConnection* Connection() const { return conn_.get(); }
    bool Connected() const { return conn_ && conn_->Connected(); }
    bool InSocketEvent() const { return in_socket_event_ > 0; }
    // The last socket error, kept apart from the line errors.
    int32_t LastSocketError() const { return last_socket_error_; }
    int32_t LocalAddressIndex() const { return local_index_; }
    sockaddr_in Remote{};

protected:
    void WorkDue() override;

private:
    void AfterPass();
    // The next pass for what is still to do once a pass has run; `announced`:
    // the pass delivered the trigger events (it did not only fill the buffer).
    void ScheduleAfterPass(bool announced);
    bool TrySend();
    // A pass from the event loop's timer.
    void LoopPass();

    std::shared_ptr<TWsConnection> conn_;
    int32_t local_index_ = 0;
    bool client_ = true, telnet_ = false;
    uint16_t local_port_ = 0;
    bool started_ = false;
    bool in_pass_ = false;
    int in_socket_event_ = 0;
    int32_t last_socket_error_ = 0;
    QTimer* timer_ = nullptr; // single shot, started only when a pass is due
    bool in_timer_ = false;
    bool pass_missed_ = false; // asked for while a pass ran: one more after it
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace PkWnsock
