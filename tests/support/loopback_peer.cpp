/*
 * Serves one TCP client at a time on a kernel-chosen loopback port from a single worker thread
 * running run(). Public methods only change shared state under mutex_ and write a byte to the wake
 * pipe. run() holds the mutex except while it polls, and it applies requests, accepts, reads and
 * sends. It signals changed_ whenever the listener, the client or the received bytes change, and
 * the wait_ methods block on that signal.
 */
#include "support/loopback_peer.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {
using Clock = std::chrono::steady_clock;

int listen_on_loopback(uint16_t& port)
{
    // Binding port 0 lets the kernel choose a free port, which getsockname reads back; any failing
    // step throws.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("loopback peer: cannot listen");
    port = ntohs(a.sin_port);
    return fd;
}
} // namespace

LoopbackPeer::LoopbackPeer(Mode mode) : mode_(mode)
{
    listen_fd_ = listen_on_loopback(port_);
    // The wake pipe is non-blocking so run() can drain it to empty, and the thread starts only
    // after every descriptor it uses exists.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("loopback peer: no pipe");
    thread_ = std::thread([this] { run(); });
}

LoopbackPeer::~LoopbackPeer()
{
    {
        std::lock_guard l(mutex_);
        stopping_ = true;
    }
    // The thread is joined before any descriptor is closed, since run() may be polling them.
    wake();
    thread_.join();
    if (client_fd_ >= 0)
        ::close(client_fd_);
    if (listen_fd_ >= 0)
        ::close(listen_fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void LoopbackPeer::wake()
{
    // A full pipe makes the write fail, but its unread bytes already wake poll, so the result is
    // ignored.
    const char c = 1;
    [[maybe_unused]] const ssize_t r = ::write(wake_[1], &c, 1);
}

void LoopbackPeer::set_mode(Mode m)
{
    std::lock_guard l(mutex_);
    mode_ = m;
}

// Bytes join any still queued, and piece, gap and close_after then apply to the whole queue. With
// no client, the bytes wait for the next one accepted. Example: "abcdefg" with piece 3 and gap 10
// goes out as abc, def, g, 10 ms apart.
void LoopbackPeer::send(const std::string& bytes, size_t piece, int gap_ms, bool close_after)
{
    {
        std::lock_guard l(mutex_);
        out_.insert(out_.end(), bytes.begin(), bytes.end());
        piece_ = piece;
        gap_ms_ = gap_ms;
        close_after_ = close_after;
    }
    wake();
}

void LoopbackPeer::reset()
{
    // If no client comes within the default 5 s, the flag is still set; run() then drops nothing
    // and clears it, so a later connection is unaffected.
    wait_connected(); // a client the kernel let in is the one meant
    {
        std::lock_guard l(mutex_);
        reset_requested_ = true;
    }
    wake();
}

void LoopbackPeer::close()
{
    wait_connected();
    {
        std::lock_guard l(mutex_);
        close_requested_ = true;
    }
    wake();
}

void LoopbackPeer::hold_reading(int ms)
{
    {
        std::lock_guard l(mutex_);
        hold_until_ = Clock::now() + std::chrono::milliseconds(ms);
    }
    wake();
}

void LoopbackPeer::stop_listening()
{
    {
        std::lock_guard l(mutex_);
        stop_listening_ = true;
    }
    wake();
    // Done once the thread has let go of the socket.
    std::unique_lock l(mutex_);
    // Waits with no timeout until run() has closed the listener.
    changed_.wait(l, [&] { return listen_fd_ < 0; });
}

bool LoopbackPeer::wait_connected(int timeout_ms)
{
    std::unique_lock l(mutex_);
    return changed_.wait_for(l, std::chrono::milliseconds(timeout_ms), [&] { return client_fd_ >= 0; });
}

bool LoopbackPeer::wait_received(size_t n, int timeout_ms)
{
    std::unique_lock l(mutex_);
    return changed_.wait_for(l, std::chrono::milliseconds(timeout_ms), [&] { return received_.size() >= n; });
}

bool LoopbackPeer::wait_client_closed(int timeout_ms)
{
    std::unique_lock l(mutex_);
    return changed_.wait_for(l, std::chrono::milliseconds(timeout_ms), [&] { return client_closed_; });
}

std::string LoopbackPeer::received() const
{
    std::lock_guard l(mutex_);
    return received_;
}

int LoopbackPeer::connections() const
{
    std::lock_guard l(mutex_);
    return connections_;
}

void LoopbackPeer::drop_client(bool with_reset)
{
    if (client_fd_ < 0)
        return;
    if (with_reset) {
        // A zero linger timeout makes close send a reset instead of an orderly shutdown.
        linger lg{1, 0};
        ::setsockopt(client_fd_, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    }
    ::close(client_fd_);
    client_fd_ = -1;
    // Queued bytes belong to this connection and are never sent to the next client.
    out_.clear();
}

void LoopbackPeer::run()
{
    auto next_send = Clock::now();
    std::unique_lock l(mutex_);
    while (!stopping_) {
        if (stop_listening_ && listen_fd_ >= 0) {
            ::close(listen_fd_);
            listen_fd_ = -1;
            changed_.notify_all();
        }
        if (reset_requested_ || close_requested_) {
            drop_client(reset_requested_);
            reset_requested_ = close_requested_ = false;
            changed_.notify_all();
        }
        pollfd fds[3];
        nfds_t n = 0;
        fds[n++] = {wake_[0], POLLIN, 0};
        // listen_fd and client record what was polled; after relocking, an event is handled only
        // if the member still holds that descriptor, so a client dropped earlier in this pass is
        // not sent to.
        const int listen_fd = listen_fd_;
        if (listen_fd >= 0)
            fds[n++] = {listen_fd, POLLIN, 0};
        int timeout = -1;
        const int client = client_fd_;
        if (client >= 0) {
            const auto now = Clock::now();
            short events = 0;
            // While reading is held the client is polled without POLLIN, and the timeout ends just
            // after the hold; the +1 offsets truncation, e.g. 2.7 ms left becomes 3 rather than an
            // early 2.
            if (now >= hold_until_)
                events = POLLIN;
            else
                timeout = int(std::chrono::duration_cast<std::chrono::milliseconds>(hold_until_ - now).count()) + 1;
            // Queued bytes ask for POLLOUT only once the gap has passed, otherwise the timeout is
            // cut to that moment; with nothing timed, timeout stays -1 and poll waits for an
            // event.
            if (!out_.empty()) {
                if (now >= next_send) {
                    events |= POLLOUT;
                } else {
                    const int wait =
                        int(std::chrono::duration_cast<std::chrono::milliseconds>(next_send - now).count()) + 1;
                    timeout = timeout < 0 ? wait : std::min(timeout, wait);
                }
            }
            fds[n++] = {client, events, 0};
        }
        l.unlock();
        ::poll(fds, n, timeout);
        char scrap[256];
        while (::read(wake_[0], scrap, sizeof scrap) > 0) {
        }
        l.lock();
        for (nfds_t i = 1; i < n; ++i) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == listen_fd && listen_fd_ == listen_fd) {
                const int c = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (c < 0)
                    continue;
                // A second connection while one is served is closed at once and not counted.
                if (client_fd_ >= 0) {
                    ::close(c);
                    continue;
                }
                client_fd_ = c;
                client_closed_ = false;
                ++connections_;
                changed_.notify_all();
            } else if (fds[i].fd == client && client_fd_ == client) {
                // POLLHUP and POLLERR arrive even when not requested, so checking events keeps a
                // hold in force on a hung-up connection.
                if ((fds[i].events & POLLIN) && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                    char buf[65536];
                    const ssize_t r = ::recv(client, buf, sizeof buf, 0);
                    if (r > 0) {
                        received_.append(buf, size_t(r));
                        if (mode_ == Mode::echo)
                            out_.insert(out_.end(), buf, buf + r);
                    } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                        client_closed_ = true;
                        drop_client(false);
                    }
                    changed_.notify_all();
                }
                if (client_fd_ == client && (fds[i].revents & POLLOUT) && !out_.empty()) {
                    // Sends at most one piece, or 64 KiB when unpieced; only the bytes the kernel
                    // took are removed, so a short write resumes where it stopped. MSG_NOSIGNAL
                    // stops a vanished client from raising SIGPIPE.
                    const size_t want = piece_ ? std::min(piece_, out_.size()) : std::min<size_t>(out_.size(), 65536);
                    std::string chunk(out_.begin(), out_.begin() + long(want));
                    const ssize_t w = ::send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                    if (w > 0) {
                        out_.erase(out_.begin(), out_.begin() + w);
                        if (piece_ && gap_ms_)
                            next_send = Clock::now() + std::chrono::milliseconds(gap_ms_);
                        // close_after fires once, after the last queued byte is sent, and then
                        // clears itself.
                        if (out_.empty() && close_after_) {
                            close_after_ = false;
                            drop_client(false);
                        }
                    }
                }
            }
        }
    }
}

} // namespace testsupport
