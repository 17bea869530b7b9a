// The device socket: the connections and the socket notifications that reach their ports.
#include "ports/pk_wnsock.h"

#include <QCoreApplication>
#include <QObject>
#include <algorithm>
#include <netinet/tcp.h>

namespace PkWnsock {

using namespace PkSocket;

namespace {
// Unread input read away before a close, so that the close is a FIN, not a reset.
constexpr int kCloseDrainReads = 64;

std::unique_ptr<TPkDeviceSocket>& device_socket_slot()
{
    // Never destroyed at exit: only the application's post routine ends what it holds, whenever that runs.
    static auto* slot = new std::unique_ptr<TPkDeviceSocket>;
    return *slot;
}

void release_device_socket() { device_socket_slot().reset(); }
} // namespace

// Made on the first call; only then is the post routine registered, and it resets the slot when
// the application object goes.
TPkDeviceSocket& DeviceSocket()
{
    auto& slot = device_socket_slot();
    if (!slot) {
        slot = std::make_unique<TPkDeviceSocket>();
        // Gone while the application object still stands.
        qAddPostRoutine(release_device_socket);
    }
    return *slot;
}

TPkDeviceSocket::TPkDeviceSocket(const PkWUtil::EntryResolver& resolve) : TPkSocket(resolve)
{
    window_ = new QObject;
    window_->setObjectName("pkDispatch");
}

TPkDeviceSocket::~TPkDeviceSocket()
{
    // The mutex is recursive because CloseConnection locks it again; each pass removes the last
    // connection until none is left.
    std::lock_guard l(lock_);
    while (!connections_.empty())
        CloseConnection(connections_.back());
    delete window_;
}

std::shared_ptr<TWsConnection> TPkDeviceSocket::OpenConnection(uint32_t in_size, uint32_t out_size)
{
    std::lock_guard l(lock_);
    auto conn = std::make_shared<TWsConnection>(in_size, out_size);
    // If CreateSocket raises, the connection is never added to the list.
    conn->own_socket = CreateSocket();
    conn->codec.TerminalType = TerminalType;
    connections_.push_back(conn);
    return conn;
}

void TPkDeviceSocket::CloseConnection(const std::shared_ptr<TWsConnection>& conn)
{
    std::lock_guard l(lock_);
    auto quiet_close = [this](int s) {
        uint8_t scrap[4096];
        // Reads at most kCloseDrainReads times 4096 bytes before closing, stopping early on no
        // data, end of stream or error.
        for (int i = 0; i < kCloseDrainReads && Recv(s, scrap, sizeof scrap) > 0; ++i) {
        }
        CloseSocket(s);
    };
    // A client's comm socket is its own socket, so the check keeps it from being closed twice.
    if (conn->comm_socket >= 0 && conn->comm_socket != conn->own_socket)
        quiet_close(conn->comm_socket);
    if (conn->own_socket >= 0)
        quiet_close(conn->own_socket);
    conn->comm_socket = conn->own_socket = -1;
    conn->state = 0;
    conn->dispatcher = nullptr;
    std::erase(connections_, conn);
    // Clearing the cache keeps Find from returning the erased connection when the socket number is
    // reused.
    cached_socket_ = -1;
    cached_.reset();
}

std::shared_ptr<TWsConnection> TPkDeviceSocket::Find(int s)
{
    std::lock_guard l(lock_);
    if (s < 0)
        return nullptr;
    // The cached entry is weak: a connection already gone fails the lock and falls through to the
    // search.
    if (s == cached_socket_)
        if (auto c = cached_.lock())
            return c;
    for (const auto& c : connections_)
        if (c->own_socket == s || c->comm_socket == s) {
            cached_socket_ = s;
            cached_ = c;
            return c;
        }
    return nullptr;
}

void TPkDeviceSocket::ReportFailure(TWsConnection& conn)
{
    // Once per caller: NewCaller clears failure_reported.
    if (conn.failure_reported || conn.Failure() == 0)
        return;
    conn.failure_reported = true;
    // Posted with no event bits and the failure as code, on the comm socket when there is one,
    // else on the own socket.
    PostNotification(conn.comm_socket >= 0 ? conn.comm_socket : conn.own_socket, 0, conn.Failure());
}

void TPkDeviceSocket::ReportPeerClose(TWsConnection& conn)
{
    if (conn.close_reported || conn.comm_socket < 0)
        return;
    conn.close_reported = true;
    PostNotification(conn.comm_socket, FD_CLOSE, 0);
}

void TPkDeviceSocket::DoAccept(int s)
{
    const auto conn = Find(s);
    // Only a connection whose port is still attached accepts.
    if (!conn || !conn->dispatcher)
        return;
    sockaddr_in peer{};
    if (conn->comm_socket >= 0) {
        // One connection at a time: a second caller is let in and sent away.
        if (const int extra = Accept(s, peer); extra >= 0)
            CloseSocket(extra);
        return;
    }
    TPkWinsockDispatcher* d = conn->dispatcher;
    const int c = Accept(s, peer);
    if (c < 0) {
        d->Remote = {};
        return;
    }
    conn->comm_socket = c;
    // Clears buffers, codec and flags left by the previous caller before any event.
    conn->NewCaller();
    d->Remote = peer;
    SetOption(c, IPPROTO_TCP, TCP_NODELAY, 1);
    AsyncSelect(c, kAllEvents);
    // TellPort runs the port's SocketMessage and so OnWsAccept, which may close the port and clear
    // the dispatcher; hence the check after it.
    const int32_t reply = d->TellPort(wsAccept, peer.sin_addr.s_addr);
    if (!conn->dispatcher)
        return; // the port closed meanwhile
    // Any reply but 1 refuses the caller: its socket is closed and the listener waits for the
    // next.
    if (reply != 1) {
        CloseSocket(c);
        conn->dispatcher->Remote = {};
        conn->comm_socket = -1;
        return;
    }
    // State 1 is connected; UpdateWatches then takes up read and write interest.
    conn->state = 1;
    conn->dispatcher->UpdateWatches();
    TPkSocket::DoAccept(s);
}

void TPkDeviceSocket::DoConnect(int s)
{
    const auto conn = Find(s);
    if (!conn)
        return;
    conn->state = 1;
    // For a client the connected socket is its own socket, which reads and writes use from here.
    if (conn->client)
        conn->comm_socket = conn->own_socket;
    if (TPkWinsockDispatcher* d = conn->dispatcher) {
        d->UpdateWatches(); // output queued before the connection goes now
        d->TellPort(wsConnect, 0);
    }
    TPkSocket::DoConnect(s);
}

void TPkDeviceSocket::EndAcceptedConnection(TWsConnection& conn)
{
    if (conn.comm_socket >= 0 && conn.comm_socket != conn.own_socket)
        CloseSocket(conn.comm_socket);
    conn.comm_socket = -1;
    conn.state = 0;
    conn.receive.Clear();
    conn.send.Clear();
    if (conn.dispatcher)
        conn.dispatcher->Remote = {};
}

void TPkDeviceSocket::DoDisconnect(int s)
{
    const auto conn = Find(s);
    if (!conn)
        return;
    TPkWinsockDispatcher* d = conn->dispatcher;
    // Another socket is an accepted caller ending: the listener stays and the port gets
    // wsDisconnect. The own socket closing ends the port's link with wsClose, which the port turns
    // into a posted close.
    if (s != conn->own_socket) {
        EndAcceptedConnection(*conn);
        if (d)
            d->TellPort(wsDisconnect, 0);
    } else {
        if (d)
            d->Remote = {};
        conn->comm_socket = -1;
        conn->state = 0;
        if (d)
            d->TellPort(wsClose, 0);
    }
    TPkSocket::DoDisconnect(s);
}

void TPkDeviceSocket::DoError(int s, int32_t code)
{
    const auto conn = Find(s);
    if (conn && conn->dispatcher) {
        // A failed connect, or a failed receive or send, ends the connection.
        const bool connecting = conn->client && conn->state == 0;
        // A failure that Receive or Flush recorded with this code also ends it; for a server only
        // an accepted caller is ended, never the listener.
        const bool ends = connecting || conn->Failure() == code;
        if (ends && !conn->client && s != conn->own_socket)
            EndAcceptedConnection(*conn);
        conn->dispatcher->TellPort(code, ends ? wsEndsConnection : 0);
    }
    if (OnError)
        OnError(s, code);
}

void TPkDeviceSocket::DoRead(int s)
{
    const auto conn = Find(s);
    if (conn && conn->dispatcher)
        conn->dispatcher->DispatchPass(false);
    TPkSocket::DoRead(s);
}

void TPkDeviceSocket::DoWrite(int s)
{
    const auto conn = Find(s);
    if (conn && conn->dispatcher)
        conn->dispatcher->DispatchPass(false);
    TPkSocket::DoWrite(s);
}

} // namespace PkWnsock
