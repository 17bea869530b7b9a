// Socket calls through the entry table and readiness notifications on the GUI thread.
#include "ports/pk_socket.h"

#include "ports/pk_str_map.h"

#include <QObject>
#include <QSocketNotifier>
#include <QtDebug>
#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <net/if.h>
#include <thread>

namespace PkSocket {

using namespace PkWUtil;

std::string SocketErrorText(int32_t code)
{
    // The message table is tried first, then the errno the code maps to, then the generic message
    // for the code.
    std::string text = PkStrMap::LookupMessageText(code);
    if (!text.empty())
        return text;
    if (const int err = ErrnoFromSocketCode(code); err != 0) {
        char buf[256];
        // This is the GNU strerror_r, which returns a pointer to the text, either into buf or to a
        // static string.
        const char* s = strerror_r(err, buf, sizeof buf);
        return s ? s : "";
    }
    return PkExcept::MessageForCode(code);
}

void RaiseSocketError(int32_t code)
{
    throw EPkSocketException(SocketErrorText(code), code);
}

TPkSocket::TPkSocket(const EntryResolver& resolve)
{
    receiver_ = new QObject;
    receiver_->setObjectName("pkSocketWindow");
    LoadEntries(resolve);
}

TPkSocket::~TPkSocket()
{
    // The notifiers go with their receiver; the sockets are their owners' to close.
    delete receiver_;
}

void TPkSocket::LoadEntries(const EntryResolver& resolve)
{
    startup_error_ = PkWUtil::LoadEntries(entries_, resolve);
    loaded_ = startup_error_ == 0;
}

void TPkSocket::CheckStartup() const
{
    if (startup_error_ == 0)
        return;
    std::string text = PkStrMap::LookupMessageText(kNotInitialized);
    const std::string detail = SocketErrorText(startup_error_);
    // Only the first %s in the table text is replaced by the startup error's own text; without one
    // the table text is thrown as it stands.
    if (const auto at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, detail);
    throw EPkSocketException(text, kNotInitialized);
}

uint16_t TPkSocket::NetPort(uint16_t host_port)
{
    CheckStartup();
    return htons(host_port);
}

uint16_t TPkSocket::HostPort(uint16_t net_port)
{
    CheckStartup();
    return ntohs(net_port);
}

uint32_t TPkSocket::String2NetAddr(const std::string& text)
{
    CheckStartup();
    if (text.empty() || text.size() > 15)
        return kNoAddress;
    uint8_t parts[4];
    size_t part = 0, digits = 0;
    unsigned value = 0;
    // The loop runs one past the end and feeds a '.' there, so the last part is closed like the
    // others.
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '.';
        if (c >= '0' && c <= '9') {
            // Leading zeros are decimal: "010" is ten.
            value = value * 10 + unsigned(c - '0');
            // Four digits or a value over 255 fail, e.g. 0001 or 256.
            if (++digits > 3 || value > 255)
                return kNoAddress;
        } else if (c == '.') {
            // An empty part (1..2.3, or a leading or trailing dot) fails, and so does a fifth
            // part: with 1.2.3.4.5 the final '.' arrives with part already 4.
            if (digits == 0 || part == 4)
                return kNoAddress;
            parts[part++] = uint8_t(value);
            value = 0;
            digits = 0;
        } else {
            return kNoAddress;
        }
    }
    // Three parts, as in 1.2.3, fail here.
    if (part != 4)
        return kNoAddress;
    uint32_t addr;
    std::memcpy(&addr, parts, 4); // network order: the first number in the first byte
    return addr;
}

uint32_t TPkSocket::LookupName(const std::string& name)
{
    CheckStartup();
    struct Answer {
        std::mutex mutex;
        std::condition_variable done_cv;
        bool done = false;
        uint32_t address = 0;
    };
    auto answer = std::make_shared<Answer>();
    // The thread gets copies of the entry pointers, so it never touches this object.
    const auto resolve = entries_.getaddrinfo;
    const auto release = entries_.freeaddrinfo;
    // The thread keeps the answer alive; a late answer lands in an object no
    // one reads any more.
    std::thread([answer, name, resolve, release] {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* result = nullptr;
        uint32_t address = 0;
        // Only the first IPv4 result is taken, and its address stays in network order.
        if (resolve(name.c_str(), nullptr, &hints, &result) == 0) {
            for (addrinfo* p = result; p; p = p->ai_next)
                if (p->ai_family == AF_INET && p->ai_addr) {
                    sockaddr_in a;
                    std::memcpy(&a, p->ai_addr, sizeof a);
                    address = a.sin_addr.s_addr;
                    break;
                }
            if (result)
                release(result);
        }
        // Written under the mutex, so the waiting thread sees done and address together.
        std::lock_guard l(answer->mutex);
        answer->address = address;
        answer->done = true;
        answer->done_cv.notify_all();
    }).detach();
    std::unique_lock l(answer->mutex);
    // The predicate guards against spurious wakeups; after ResolveLimitMs without an answer done
    // is still false and 0 is returned.
    answer->done_cv.wait_for(l, std::chrono::milliseconds(ResolveLimitMs), [&] { return answer->done; });
    return answer->done ? answer->address : 0;
}

uint16_t TPkSocket::LookupPort(const std::string& service)
{
    CheckStartup();
    const servent* s = entries_.getservbyname(service.c_str(), "tcp");
    // s_port holds the port in network order inside an int, hence the conversion.
    return s ? ntohs(uint16_t(s->s_port)) : 0;
}

std::vector<std::string> TPkSocket::LocalAddresses()
{
    CheckStartup();
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    // On failure the empty list is returned and there is nothing to free.
    if (entries_.getifaddrs(&list) != 0)
        return out;
    // At most 256 addresses; interfaces without an address, non-IPv4, down or loopback ones are
    // skipped.
    for (ifaddrs* p = list; p && out.size() < 256; p = p->ifa_next) {
        if (!p->ifa_addr || p->ifa_addr->sa_family != AF_INET || !(p->ifa_flags & IFF_UP) ||
            (p->ifa_flags & IFF_LOOPBACK))
            continue;
        sockaddr_in a;
        std::memcpy(&a, p->ifa_addr, sizeof a);
        uint8_t b[4];
        // The address bytes are in network order, so b[0] is the first number of the dotted text.
        std::memcpy(b, &a.sin_addr.s_addr, 4);
        out.push_back(std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
                      std::to_string(b[3]));
    }
    entries_.freeifaddrs(list);
    return out;
}

int TPkSocket::Checked(int s, int result, bool would_block_ok)
{
    // Only -1 counts as failure; success clears last_error_.
    if (result != -1) {
        last_error_ = 0;
        return result;
    }
    last_error_ = SocketCodeFromErrno(errno);
    // Would-block stays silent only when the caller allows it; any other failure goes to DoError,
    // which throws when no OnError handler is set.
    if (!(would_block_ok && last_error_ == kWouldBlock))
        DoError(s, last_error_);
    return result;
}

int TPkSocket::CreateSocket()
{
    CheckStartup();
    const int s = entries_.socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Creation failure raises at once rather than going through DoError.
    if (s < 0) {
        last_error_ = SocketCodeFromErrno(errno);
        RaiseSocketError(last_error_);
    }
    return s;
}

int TPkSocket::Accept(int s, sockaddr_in& peer)
{
    CheckStartup();
    socklen_t len = sizeof peer;
    int r;
    // Interrupted calls are retried.
    do
        r = entries_.accept4(s, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    while (r < 0 && errno == EINTR);
    // With no pending connection the call would block, which is reported only through LastError.
    return Checked(s, r, true);
}

int TPkSocket::Bind(int s, const sockaddr_in& local)
{
    CheckStartup();
    return Checked(s, entries_.bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local), false);
}

int TPkSocket::CloseSocket(int s)
{
    CheckStartup();
    Unwatch(s); // never a notifier on a closed (and maybe reused) descriptor
    return Checked(s, entries_.close(s), false);
}

int TPkSocket::Connect(int s, const sockaddr_in& remote)
{
    CheckStartup();
    int r;
    do
        r = entries_.connect(s, reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
    while (r < 0 && errno == EINTR);
    const int32_t code = r == 0 ? 0 : SocketCodeFromErrno(errno);
    last_error_ = code;
    Watch* w = FindWatch(s);
    // Codes 10036 and kWouldBlock mean the connection is still in progress: the write notifier is
    // enabled and WriteReady later reads SO_ERROR to finish it.
    if (code == 10036 || code == kWouldBlock) {
        if (w) {
            w->connecting = true;
            WatchWrite(s, true);
        }
        return 0;
    }
    // Done or refused at once (loopback): reported as a notification all the
    // same, once the caller has returned.
    PostNotification(s, FD_CONNECT, code);
    // Connect returns 0 in every case; the outcome comes from LastError or the FD_CONNECT
    // notification.
    return 0;
}

int TPkSocket::Listen(int s, int backlog)
{
    CheckStartup();
    // After a successful listen, read readiness on a watched socket is reported as FD_ACCEPT.
    const int r = Checked(s, entries_.listen(s, backlog), true);
    if (r == 0)
        if (Watch* w = FindWatch(s)) {
            w->listening = true;
            WatchRead(s, true);
        }
    return r;
}

int TPkSocket::Recv(int s, uint8_t* buffer, size_t size)
{
    CheckStartup();
    ssize_t r;
    do
        r = entries_.recv(s, buffer, size, MSG_DONTWAIT);
    while (r < 0 && errno == EINTR);
    // Recv and Send never call DoError: the caller checks the result and LastError, a 0 from Recv
    // being the peer's close.
    last_error_ = r < 0 ? SocketCodeFromErrno(errno) : 0;
    return int(r);
}

int TPkSocket::Send(int s, const uint8_t* buffer, size_t size)
{
    CheckStartup();
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE.
    ssize_t r;
    do
        r = entries_.send(s, buffer, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (r < 0 && errno == EINTR);
    last_error_ = r < 0 ? SocketCodeFromErrno(errno) : 0;
    return int(r);
}

int TPkSocket::ShutdownSend(int s)
{
    CheckStartup();
    const int r = entries_.shutdown(s, SHUT_WR);
    last_error_ = r < 0 ? SocketCodeFromErrno(errno) : 0;
    return r;
}

int32_t TPkSocket::TakePendingError(int s)
{
    CheckStartup();
    int err = 0;
    socklen_t len = sizeof err;
    // If SO_ERROR cannot be read, the errno of that failure is reported instead.
    if (entries_.getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        err = errno;
    return err ? SocketCodeFromErrno(err) : 0;
}

int TPkSocket::SetOption(int s, int level, int option, int value)
{
    CheckStartup();
    return Checked(s, entries_.setsockopt(s, level, option, &value, sizeof value), false);
}

int TPkSocket::AsyncSelect(int s, uint16_t events)
{
    CheckStartup();
    // Any earlier watch of this descriptor is dropped, and the new serial makes notifications
    // posted for the old one stale.
    Unwatch(s);
    Watch w;
    w.events = events;
    w.serial = next_serial_++;
    // Every notifier callback runs through this: in_notifier_ counts the nesting so Unwatch defers
    // its deletes, and exceptions are logged instead of escaping the Qt signal.
    auto guarded = [this](int fd, void (TPkSocket::*call)(int)) {
        ++in_notifier_;
        try {
            (this->*call)(fd);
        } catch (...) {
            qWarning("socket notification failed: %s", PkExcept::DescribeCurrentException().c_str());
        }
        --in_notifier_;
    };
    // Both notifiers are children of receiver_ and start disabled; WatchRead, WatchWrite, Connect
    // and Listen turn them on.
    w.read = new QSocketNotifier(s, QSocketNotifier::Read, receiver_);
    w.read->setEnabled(false);
    QObject::connect(w.read, &QSocketNotifier::activated, receiver_,
                     [guarded, s] { guarded(s, &TPkSocket::ReadReady); });
    w.write = new QSocketNotifier(s, QSocketNotifier::Write, receiver_);
    w.write->setEnabled(false);
    QObject::connect(w.write, &QSocketNotifier::activated, receiver_,
                     [guarded, s] { guarded(s, &TPkSocket::WriteReady); });
    watches_[s] = w;
    last_error_ = 0;
    return 0;
}

TPkSocket::Watch* TPkSocket::FindWatch(int s)
{
    auto it = watches_.find(s);
    return it == watches_.end() ? nullptr : &it->second;
}

void TPkSocket::WatchRead(int s, bool on)
{
    // setEnabled is called only on a real change.
    if (Watch* w = FindWatch(s); w && w->read && w->read->isEnabled() != on)
        w->read->setEnabled(on);
}

void TPkSocket::WatchWrite(int s, bool on)
{
    if (Watch* w = FindWatch(s); w && w->write && w->write->isEnabled() != on)
        w->write->setEnabled(on);
}

void TPkSocket::Unwatch(int s)
{
    auto it = watches_.find(s);
    if (it == watches_.end())
        return;
    // Disabled now; deleted at once, or from the event loop when this runs
    // inside a notifier's own signal.
    for (QSocketNotifier* n : {it->second.read, it->second.write}) {
        n->setEnabled(false);
        if (in_notifier_ > 0)
            n->deleteLater();
        else
            delete n;
    }
    watches_.erase(it);
}

void TPkSocket::PostNotification(int s, uint16_t event, int32_t error)
{
    Watch* w = FindWatch(s);
    if (!w)
        return;
    // The serial, not the descriptor, identifies the watch: a closed and reused descriptor gets a
    // new serial, so the queued call drops the event.
    const uint64_t serial = w->serial;
    // Queued on receiver_, so it runs from the event loop after the current call has returned.
    QMetaObject::invokeMethod(
        receiver_,
        [this, s, serial, event, error] {
            Watch* now = FindWatch(s);
            if (!now || now->serial != serial)
                return; // the socket was closed (and its number perhaps reused)
            try {
                if (event == FD_CONNECT)
                    now->connecting = false;
                Notify(s, event, error);
            } catch (...) {
                qWarning("socket notification failed: %s", PkExcept::DescribeCurrentException().c_str());
            }
        },
        Qt::QueuedConnection);
}

void TPkSocket::ReadReady(int s)
{
    Watch* w = FindWatch(s);
    if (!w)
        return;
    // Read readiness means a pending connection on a listening socket, and data or end of stream
    // on any other.
    Notify(s, w->listening ? FD_ACCEPT : FD_READ, 0);
}

void TPkSocket::WriteReady(int s)
{
    Watch* w = FindWatch(s);
    if (!w)
        return;
    if (!w->connecting) {
        Notify(s, FD_WRITE, 0);
        return;
    }
    // A connect in progress completes at its first write readiness: write watching stops and
    // SO_ERROR gives the result.
    w->connecting = false;
    WatchWrite(s, false);
    int err = 0;
    socklen_t len = sizeof err;
    if (entries_.getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        err = errno;
    Notify(s, FD_CONNECT, err ? SocketCodeFromErrno(err) : 0);
}

void TPkSocket::Notify(int s, uint16_t event, int32_t error)
{
    // An error goes only to DoError; the event's own handler is not called.
    if (error != 0) {
        DoError(s, error);
        return;
    }
    switch (event) {
    case FD_ACCEPT: DoAccept(s); break;
    case FD_CONNECT: DoConnect(s); break;
    case FD_CLOSE: DoDisconnect(s); break;
    case FD_READ: DoRead(s); break;
    case FD_WRITE: DoWrite(s); break;
    // Unknown events are ignored.
    default: break;
    }
}

void TPkSocket::DoAccept(int s)
{
    if (OnAccept)
        OnAccept(s);
}
void TPkSocket::DoConnect(int s)
{
    if (OnConnect)
        OnConnect(s);
}
void TPkSocket::DoDisconnect(int s)
{
    if (OnDisconnect)
        OnDisconnect(s);
}
void TPkSocket::DoError(int s, int32_t code)
{
    // Without an OnError handler the error is thrown instead; RaiseSocketError never returns.
    if (!OnError)
        RaiseSocketError(code);
    OnError(s, code);
}
void TPkSocket::DoRead(int s)
{
    if (OnRead)
        OnRead(s);
}
void TPkSocket::DoWrite(int s)
{
    if (OnWrite)
        OnWrite(s);
}

} // namespace PkSocket
