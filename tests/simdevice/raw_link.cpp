/*
 * Gives tests one descriptor to the simulated device, either a loopback TCP socket or a raw
 * pseudo-terminal slave, with no framing of its own. write pushes every byte out or reports
 * failure. read_some appends whatever poll lets in to the public received buffer and latches end
 * of stream. read_text_until and closed_within build their deadlines on read_some and ms_left, and
 * the deadline loops of derived classes do the same. Callers consume bytes by erasing them from
 * received.
 */
#include "raw_link.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

int ms_left(std::chrono::steady_clock::time_point end)
{
    // A deadline that has passed gives a negative count, which is clamped so poll gets 0, an
    // immediate check, and never -1, which would wait forever.
    const auto l = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    return l < 0 ? 0 : int(l);
}

int RawLink::open_tcp(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("cannot connect to the simulated device");
    }
    return fd;
}

int RawLink::open_serial(const std::string& slave_path)
{
    const int fd = ::open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open the pseudo-terminal slave");
    termios t{};
    tcgetattr(fd, &t);
    // Raw mode stops the terminal driver from echoing, translating line ends or buffering by line,
    // so frame bytes pass unchanged.
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    return fd;
}

RawLink::~RawLink()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool RawLink::write(const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL makes a peer that closed the socket give an error return instead of raising
        // SIGPIPE.
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        // A pseudo-terminal is not a socket, so send fails with ENOTSOCK and the bytes go through
        // plain write instead.
        if (n < 0 && errno == ENOTSOCK) {
            const ssize_t w = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (w <= 0)
                return false;
            done += size_t(w);
            continue;
        }
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool RawLink::read_some(int timeout_ms)
{
    pollfd p{fd_, POLLIN, 0};
    if (eof_ || ::poll(&p, 1, timeout_ms) <= 0)
        return false;
    uint8_t buf[4096];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    // A zero-byte or failed read counts as end of stream, and eof_ stays set so later calls return
    // false at once, without polling.
    if (n <= 0) {
        eof_ = true;
        return false;
    }
    received.insert(received.end(), buf, buf + n);
    return true;
}

std::string RawLink::read_text_until(std::string_view stops, int timeout_ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    const auto find_stop = [&] {
        return std::find_if(received.begin(), received.end(),
                            [&](uint8_t b) { return stops.find(char(b)) != std::string_view::npos; });
    };
    while (find_stop() == received.end()) {
        // A time-out read with time left does not end the wait; only end of stream or a spent
        // deadline does.
        if (!read_some(ms_left(end)) && (eof_ || ms_left(end) == 0))
            break;
    }
    const auto at = find_stop();
    // Without a stop byte, everything received so far is returned and consumed; otherwise the text
    // includes the stop byte.
    const auto cut = at == received.end() ? at : at + 1;
    std::string text(received.begin(), cut);
    received.erase(received.begin(), cut);
    return text;
}

bool RawLink::closed_within(int timeout_ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // Bytes read while waiting for the close stay in received for the caller to inspect.
    while (!eof_ && ms_left(end) > 0)
        read_some(ms_left(end));
    return eof_;
}
