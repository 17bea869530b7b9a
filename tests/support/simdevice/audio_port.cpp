/*
 * Serves raw audio streams on an ephemeral loopback port from one background thread. run() accepts
 * one connection at a time, and serve() appends its bytes to a new AudioStream in the model until
 * the sender closes, a byte limit is reached, a cut arrives, or the wake pipe fires. The
 * destructor writes to the wake pipe so that whichever loop is polling returns, then joins the
 * thread. cut_stream talks to the thread through taking_, serving_, the cut pipe and the cuts_
 * counter.
 */
#include "support/simdevice/audio_port.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace simdevice {

AudioPort::AudioPort(DeviceModel& model) : model_(model)
{
    // Both pipes are nonblocking, so the loops that drain them in serve() stop at EAGAIN.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("audio port: no wake pipe");
    // A throwing constructor runs no destructor, so the pipe already made is closed here.
    if (::pipe2(cut_, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(wake_[0]);
        ::close(wake_[1]);
        throw std::runtime_error("audio port: no cut pipe");
    }
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // sin_port is left at zero so the kernel picks a free port, which getsockname reads back
    // below.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listen_fd_, 4) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (listen_fd_ >= 0)
            ::close(listen_fd_);
        ::close(wake_[0]);
        ::close(wake_[1]);
        ::close(cut_[0]);
        ::close(cut_[1]);
        throw std::runtime_error("audio port: cannot listen on loopback");
    }
    port_ = ntohs(a.sin_port);
    // The thread starts last, once every descriptor it polls exists.
    thread_ = std::thread([this] { run(); });
}

AudioPort::~AudioPort()
{
    // The wake byte is never read, so the pipe stays readable and ends both poll loops, whichever
    // one is waiting.
    const char c = 1;
    (void)!::write(wake_[1], &c, 1);
    thread_.join();
    ::close(listen_fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    ::close(cut_[0]);
    ::close(cut_[1]);
}

bool AudioPort::cut_stream()
{
    // A sender that has connected is sending a stream, even while its connection
    // still waits to be taken: the cut waits for the port's thread to take it.
    // The backlog is looked at first; the taking covers the accept onwards.
    pollfd backlog{listen_fd_, POLLIN, 0};
    // With nothing in the backlog and no connection being served, there is no stream to cut.
    if (::poll(&backlog, 1, 0) <= 0 && !taking_.load())
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // This waits until serve() has drained stale cut bytes and is polling; a byte written earlier
    // could be drained as stale and lost.
    while (!serving_.load()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // run() bumps cuts_ only after closing the reset socket, so the wait below ends once the reset
    // has gone. Both waits share one 5-second deadline.
    const int before = cuts_.load();
    const char c = 1;
    (void)!::write(cut_[1], &c, 1);
    while (cuts_.load() == before) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void AudioPort::close_stream_after(size_t bytes, int skip)
{
    // skip is stored before bytes because serve() checks close_after_ first and only then counts
    // close_skip_ down.
    close_skip_ = skip;
    close_after_ = bytes;
}

void AudioPort::run()
{
    for (;;) {
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        // Any event on the wake pipe ends the thread, even with a connection waiting.
        if (fds[0].revents)
            return;
        if (fds[1].revents & POLLIN) {
            // taking_ goes up before accept, so cut_stream still sees the stream once it has left
            // the backlog.
            taking_ = true;
            const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                serve(fd);
                ::close(fd);
                if (cut_now_) { // counted once the reset has gone
                    cut_now_ = false;
                    ++cuts_;
                }
            }
            taking_ = false;
        }
    }
}

// One stream: everything until the sender closes, stored as it comes.
void AudioPort::serve(int fd)
{
    // Every accepted connection counts, including ones later cut or limited.
    ++connections_;
    size_t limit = 0; // bytes this stream is read to; 0: all of it
    // fetch_sub returns the old value: with skip 2 the first stream sees 2, the second 1, and the
    // third sees 0 and takes the limit. exchange(0) makes the fault apply once.
    if (close_after_.load() > 0 && close_skip_.fetch_sub(1) <= 0)
        limit = close_after_.exchange(0);
    size_t taken = 0;
    size_t index = 0;
    model_.with_state([&](DeviceState& s) {
        // The target is taken and reset to 0, so a later connection plays out unless a new record
        // command sets it again.
        s.audio.streams.push_back(AudioStream{int(s.audio.next_stream_target), {}, false});
        s.audio.next_stream_target = 0;
        index = s.audio.streams.size() - 1;
        return 0;
    });
    uint8_t buffer[16384];
    char stale[16];
    // Cut bytes from earlier attempts are drained before serving_ is raised.
    while (::read(cut_[0], stale, sizeof stale) > 0) {
    }
    serving_ = true;
    for (;;) {
        pollfd fds[3] = {{wake_[0], POLLIN, 0}, {fd, POLLIN, 0}, {cut_[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0 && errno != EINTR)
            break;
        if (fds[0].revents) {
            serving_ = false;
            return;
        }
        if (fds[2].revents) {
            while (::read(cut_[0], stale, sizeof stale) > 0) {
            }
            // SO_LINGER with a zero time makes close() send a reset instead of a normal shutdown.
            const linger reset{1, 0}; // the close resets the connection: the sender sees it at once
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            cut_now_ = true;
            break;
        }
        if (!fds[1].revents)
            continue;
        // With a limit of 1000 and 900 taken, at most 100 bytes are read.
        const size_t want = limit > 0 ? std::min(sizeof buffer, limit - taken) : sizeof buffer;
        const ssize_t n = ::read(fd, buffer, want);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // On the sender's end, the hold keeps the socket open up to hold_ms_, ending early if the
        // wake pipe fires.
        if (n == 0 && hold_ms_.load() > 0) {
            pollfd quit{wake_[0], POLLIN, 0};
            ::poll(&quit, 1, hold_ms_.load());
        }
        if (n <= 0)
            break;
        model_.with_state([&](DeviceState& s) {
            Bytes& b = s.audio.streams[index].bytes;
            b.insert(b.end(), buffer, buffer + n);
            return 0;
        });
        taken += size_t(n);
        // Data left unread when the socket closes makes the kernel reset the connection.
        if (limit > 0 && taken >= limit)
            break; // closed with whatever else came still unread
    }
    // The stream is marked ended on a cut or limit too; a wake returns earlier without marking it.
    serving_ = false;
    model_.with_state([&](DeviceState& s) {
        s.audio.streams[index].ended = true;
        return 0;
    });
}

} // namespace simdevice
