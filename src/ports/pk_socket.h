#pragma once
// The socket component: the socket calls through the entry table, and
// asynchronous notifications of socket readiness turned into virtual calls on
// the GUI thread. A small receiver object stands in for the notification
// window; QSocketNotifiers watch the sockets, each enabled only while there is
// something to wait for.

#include "ports/pk_except.h"
#include "ports/pk_wutil.h"

#include <cstdint>
#include <functional>
#include <map>
#include <netinet/in.h>
#include <string>

class QObject;
class QSocketNotifier;

namespace PkSocket {

class EPkSocketException : public PkExcept::EPkException {
public:
    using EPkException::EPkException;
};

// The text of a socket code: the table's, else the system's text of the error behind it.
std::string SocketErrorText(int32_t code);
[[noreturn]] void RaiseSocketError(int32_t code);

// Notification events (low word of a notification) and the messages the port receives.
constexpr uint16_t FD_READ = 1, FD_WRITE = 2, FD_ACCEPT = 8, FD_CONNECT = 16, FD_CLOSE = 32;
constexpr uint16_t kAllEvents = FD_READ | FD_WRITE | FD_ACCEPT | FD_CONNECT | FD_CLOSE;
constexpr uint32_t SocketNotifyMessage = 0x0B11;
constexpr uint32_t SocketCloseMessage = 0x0B12;

constexpr int32_t kNotInitialized = 9004;
constexpr int32_t kBadPort = 9005;
constexpr int32_t kParameterLocked = 9006;
constexpr int32_t kCannotResolve = 9007;
constexpr int32_t kAddressRequired = 10039;
constexpr uint32_t kNoAddress = 0xFFFFFFFFu;

using TSocketEvent = std::function<void(int socket)>;
using TSocketErrorEvent = std::function<void(int socket, int32_t code)>;

class TPkSocket {
public:
    explicit TPkSocket(const PkWUtil::EntryResolver& resolve = PkWUtil::SystemEntry);
    virtual ~TPkSocket();
    TPkSocket(const TPkSocket&) = delete;
    TPkSocket& operator=(const TPkSocket&) = delete;

    // Binds the entry table afresh (a failure surfaces at the next socket call).
    void LoadEntries(const PkWUtil::EntryResolver& resolve);
    bool EntriesLoaded() const { return loaded_; }
    int32_t StartupError() const { return startup_error_; }

    uint16_t NetPort(uint16_t host_port);
    uint16_t HostPort(uint16_t net_port);
    // Strict dotted decimal (at most 15 characters, each part 0..255 in
    // decimal digits) to an address in network order; kNoAddress when it is not one.
    uint32_t String2NetAddr(const std::string& text);
    // The first IPv4 address of a host name, resolved off the GUI thread;
    // 0 when there is none or the answer did not come within ResolveLimitMs.
    uint32_t LookupName(const std::string& name);
    // A TCP service's port in host order; 0 when unknown.
    uint16_t LookupPort(const std::string& service);
    // The machine's IPv4 interface addresses as dotted text.
    std::vector<std::string> LocalAddresses();

    // A non-blocking stream socket; raises on failure.
    int CreateSocket();
    int Accept(int s, sockaddr_in& peer);
    int Bind(int s, const sockaddr_in& local);
    // Stops watching the socket, then closes it.
    int CloseSocket(int s);
    int Connect(int s, const sockaddr_in& remote);
    int Listen(int s, int backlog);
    // Bytes received, 0 at the peer's close, -1 on error (would-block: -1 with
    // LastError() 10035 and no error reported).
    int Recv(int s, uint8_t* buffer, size_t size);
    int Send(int s, const uint8_t* buffer, size_t size);
    // Ends the sending side (SHUT_WR): the peer reads the end of the stream.
    // 0, or -1 with LastError() and no error reported.
    int ShutdownSend(int s);
    // The error the connection holds (SO_ERROR, taken from it) as a socket code; 0 when none.
    int32_t TakePendingError(int s);
    int SetOption(int s, int level, int option, int value);
    // Watches the socket for the events; read and write interest start off
    // except what the events need at once (accept, connect).
    int AsyncSelect(int s, uint16_t events);
    void WatchRead(int s, bool on);
    void WatchWrite(int s, bool on);
    int32_t LastError() const { return last_error_; }

    // Delivers a notification from the event loop, after the current call has
    // returned; dropped when the socket was closed meanwhile.
    void PostNotification(int s, uint16_t event, int32_t error);

    const PkWUtil::TWinsockEntries& Entries() const { return entries_; }

    uint32_t ResolveLimitMs = 3000;
    TSocketEvent OnAccept, OnConnect, OnDisconnect, OnRead, OnWrite;
    TSocketErrorEvent OnError;

protected:
    virtual void DoAccept(int s);
    virtual void DoConnect(int s);
    virtual void DoDisconnect(int s);
    virtual void DoError(int s, int32_t code);
    virtual void DoRead(int s);
    virtual void DoWrite(int s);
    // The notification procedure: an error goes to DoError, else the event's call.
    void Notify(int s, uint16_t event, int32_t error);
    // Runs the call's result through the error path; `would_block_ok` makes 10035 no error.
    int Checked(int s, int result, bool would_block_ok);
    void CheckStartup() const;

private:
    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
        uint16_t events = 0;
        bool connecting = false;
        bool listening = false;
        uint64_t serial = 0;
    };
    void ReadReady(int s);
    void WriteReady(int s);
    void Unwatch(int s);
    Watch* FindWatch(int s);

    PkWUtil::TWinsockEntries entries_;
    bool loaded_ = false;
    int32_t startup_error_ = 0;
    int32_t last_error_ = 0;
    QObject* receiver_ = nullptr;
    std::map<int, Watch> watches_;
    uint64_t next_serial_ = 1;
    int in_notifier_ = 0; // inside a notifier's own signal
};

} // namespace PkSocket
