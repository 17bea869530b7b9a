#include "support/socks_proxy.h"

#include <arpa/inet.h>
#include <cerrno>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

namespace {
// A handshake read that sees no data for 5 s fails, so a stalled client frees the single serving
// thread.
constexpr int kReadLimitMs = 5000;
}

SocksProxy::SocksProxy(Behaviour b) : behaviour_(b)
{
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The address is zero-initialised, so bind gets port 0 and a free port is picked; getsockname
    // reads back which one.
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listen_fd_, 4) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0)
        throw std::runtime_error("SOCKS proxy: cannot listen");
    port_ = ntohs(a.sin_port);
    // The thread starts only after every descriptor it polls is open.
    thread_ = std::thread([this] { run(); });
}

SocksProxy::~SocksProxy()
{
    {
        std::lock_guard l(mutex_);
        stopping_ = true;
    }
    // One byte makes the wake pipe readable for every later poll as well, since nothing reads it
    // back.
    const char c = 1;
    [[maybe_unused]] const ssize_t r = ::write(wake_[1], &c, 1);
    // Joined before the descriptors are closed, so the thread never polls a closed descriptor.
    thread_.join();
    ::close(listen_fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

bool SocksProxy::wait_request(int timeout_ms)
{
    std::unique_lock l(mutex_);
    // Nothing here clears have_request_, so once any client has been recorded this returns true at
    // once.
    return changed_.wait_for(l, std::chrono::milliseconds(timeout_ms), [&] { return have_request_; });
}

SocksProxy::Request SocksProxy::request() const
{
    std::lock_guard l(mutex_);
    return request_;
}

// Reads exactly n bytes; false at the end of the stream, on a time-out or when stopping.
bool SocksProxy::read_exact(int fd, uint8_t* p, size_t n)
{
    while (n > 0) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // Fails on a 5 s silence or when the wake pipe is readable.
        if (::poll(fds, 2, kReadLimitMs) <= 0 || fds[1].revents)
            return false;
        // recv may return fewer bytes than asked; the loop carries on until all n have arrived.
        const ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// Reads a NUL-terminated field, as SOCKS 4 sends its user id and 4a its host; the NUL itself is
// not kept.
bool SocksProxy::read_string(int fd, std::string& s)
{
    s.clear();
    for (uint8_t c; read_exact(fd, &c, 1);) {
        if (c == 0)
            return true;
        s += char(c);
    }
    return false;
}

void SocksProxy::run()
{
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        ::poll(fds, 2, -1);
        if (fds[1].revents)
            return;
        const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept is ignored and the loop polls again.
        if (client < 0)
            continue;
        // The client is served to the end before the next accept, which is what keeps it to one
        // client at a time.
        const bool go_on = serve(client);
        ::close(client);
        if (!go_on)
            return;
    }
}

bool SocksProxy::serve(int client)
{
    Request req;
    uint8_t head[2];
    if (!read_exact(client, head, 2))
        return true;
    std::vector<uint8_t> reply;
    // grant and ipv6_reply start as granted; bad_auth withdraws the grant after the password step.
    bool granted = behaviour_ == Behaviour::grant || behaviour_ == Behaviour::ipv6_reply;
    if (head[0] == 4) {
        // SOCKS 4: after version and command come the port and the IPv4 address, then the user id.
        uint8_t pa[6];
        if (!read_exact(client, pa, 6) || !read_string(client, req.user))
            return true;
        req.version = 4;
        req.port = uint16_t(pa[0] << 8 | pa[1]);
        std::memcpy(&req.address, pa + 2, 4);
        // An address 0.0.0.x with x non-zero marks SOCKS 4a, where a host name follows the user
        // id.
        if (pa[2] == 0 && pa[3] == 0 && pa[4] == 0 && pa[5] != 0 && !read_string(client, req.host))
            return true;
        // An eight-byte reply: 90 grants, 91 refuses.
        reply = {0, uint8_t(granted ? 90 : 91), 0, 0, 0, 0, 0, 0};
    } else if (head[0] == 5) {
        // head[1] is the method count; with zero methods the read of nothing succeeds and no
        // authentication is chosen.
        std::vector<uint8_t> methods(head[1]);
        if (!read_exact(client, methods.data(), methods.size()))
            return true;
        req.version = 5;
        // Chooses method 2 (user name and password) when it is offered, otherwise method 0.
        const bool password = std::find(methods.begin(), methods.end(), 2) != methods.end();
        const uint8_t greet[2] = {5, uint8_t(password ? 2 : 0)};
        // silent records only the greeting and never answers; it holds the client until it closes,
        // 5 s pass or the proxy stops.
        if (behaviour_ == Behaviour::silent) {
            std::lock_guard l(mutex_);
            request_ = req;
            have_request_ = true;
            changed_.notify_all();
            uint8_t scrap;
            read_exact(client, &scrap, 1); // until the client gives up
            return true;
        }
        ::send(client, greet, 2, MSG_NOSIGNAL);
        if (password) {
            // Sub-negotiation: version, user length, user, password length, password. The status
            // sent back is 1 for bad_auth and 0 otherwise.
            uint8_t v[2];
            if (!read_exact(client, v, 2))
                return true;
            req.user.resize(v[1]);
            uint8_t plen;
            if (!read_exact(client, reinterpret_cast<uint8_t*>(req.user.data()), v[1]) || !read_exact(client, &plen, 1))
                return true;
            req.password.resize(plen);
            if (!read_exact(client, reinterpret_cast<uint8_t*>(req.password.data()), plen))
                return true;
            const uint8_t auth[2] = {1, uint8_t(behaviour_ == Behaviour::bad_auth ? 1 : 0)};
            ::send(client, auth, 2, MSG_NOSIGNAL);
            if (behaviour_ == Behaviour::bad_auth)
                granted = false;
        }
        // The request is read as ten bytes: version, command, reserved, address type, IPv4
        // address, port. Under bad_auth it is not read, and the reply stays empty.
        uint8_t c[10];
        if (behaviour_ != Behaviour::bad_auth) {
            if (!read_exact(client, c, 10))
                return true;
            std::memcpy(&req.address, c + 4, 4);
            req.port = uint16_t(c[8] << 8 | c[9]);
            if (behaviour_ == Behaviour::ipv6_reply)
                reply = {5, 0, 0, 4, 0, 0, 0, 0, 0, 0};
            else
                reply = {5, uint8_t(granted ? 0 : 5), 0, 1, 0, 0, 0, 0, 0, 0};
        }
    } else {
        return true;
    }
    {
        std::lock_guard l(mutex_);
        request_ = req;
        have_request_ = true;
        changed_.notify_all();
    }
    // Only SOCKS 4 reaches this point under silent, since SOCKS 5 returned earlier.
    if (behaviour_ == Behaviour::silent) {
        uint8_t scrap;
        read_exact(client, &scrap, 1);
        return true;
    }
    if (!reply.empty())
        ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    // After a refusal, and always under ipv6_reply, the client is closed without relaying.
    if (!granted || behaviour_ == Behaviour::ipv6_reply)
        return true;
    const int target = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(req.port);
    a.sin_addr.s_addr = req.host.empty() ? req.address : htonl(INADDR_LOOPBACK);
    if (target >= 0 && ::connect(target, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
        relay(client, target);
    if (target >= 0)
        ::close(target);
    return true;
}

// Copies both ways until either side closes or fails, or the wake pipe fires. No time limit
// applies here.
void SocksProxy::relay(int client, int target)
{
    for (;;) {
        pollfd fds[3] = {{client, POLLIN, 0}, {target, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) <= 0 || fds[2].revents)
            return;
        for (int i = 0; i < 2; ++i) {
            if (!fds[i].revents)
                continue;
            char buf[16384];
            const ssize_t r = ::recv(fds[i].fd, buf, sizeof buf, 0);
            if (r <= 0)
                return;
            ::send(fds[1 - i].fd, buf, size_t(r), MSG_NOSIGNAL);
        }
    }
}

} // namespace testsupport
