#include "support/simdevice/audio_port.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace simdevice {

AudioPort::AudioPort(DeviceModel& model) : model_(model)
{
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("audio port: no wake pipe");
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listen_fd_, 4) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (listen_fd_ >= 0)
            ::close(listen_fd_);
        ::close(wake_[0]);
        ::close(wake_[1]);
        throw std::runtime_error("audio port: cannot listen on loopback");
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
}

AudioPort::~AudioPort()
{
    const char c = 1;
    (void)!::write(wake_[1], &c, 1);
    thread_.join();
    ::close(listen_fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void AudioPort::run()
{
    for (;;) {
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[0].revents)
            return;
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                serve(fd);
                ::close(fd);
            }
        }
    }
}

// One stream: everything until the sender closes, stored as it comes.
void AudioPort::serve(int fd)
{
    ++connections_;
    size_t index = 0;
    model_.with_state([&](DeviceState& s) {
        s.audio.streams.push_back(AudioStream{int(s.audio.next_stream_target), {}, false});
        s.audio.next_stream_target = 0;
        index = s.audio.streams.size() - 1;
        return 0;
    });
    uint8_t buffer[16384];
    for (;;) {
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {fd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        if (fds[0].revents)
            return;
        if (!fds[1].revents)
            continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            break;
        const bool cut = model_.with_state([&](DeviceState& s) {
            Bytes& b = s.audio.streams[index].bytes;
            const size_t cut_at = s.audio.cut_stream_after;
            const size_t take = cut_at ? std::min(size_t(n), cut_at - std::min(cut_at, b.size())) : size_t(n);
            b.insert(b.end(), buffer, buffer + take);
            return cut_at != 0 && b.size() >= cut_at;
        });
        if (cut) {
            const linger reset{1, 0}; // the close resets the connection: the sender sees it at once
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            break;
        }
    }
    model_.with_state([&](DeviceState& s) {
        s.audio.streams[index].ended = true;
        return 0;
    });
}

} // namespace simdevice
