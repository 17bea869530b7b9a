#include "device_client.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {
using steady = std::chrono::steady_clock;
int left_ms(steady::time_point end)
{
    const auto l = std::chrono::duration_cast<std::chrono::milliseconds>(end - steady::now()).count();
    return l < 0 ? 0 : int(l);
}
} // namespace

DeviceClient DeviceClient::tcp(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error("cannot connect to the simulated device");
    return DeviceClient(fd);
}

DeviceClient DeviceClient::serial(const std::string& slave_path)
{
    const int fd = ::open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open the pseudo-terminal slave");
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    return DeviceClient(fd);
}

DeviceClient::~DeviceClient()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool DeviceClient::write(const coms::Bytes& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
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

bool DeviceClient::read_some(int timeout_ms)
{
    pollfd p{fd_, POLLIN, 0};
    if (eof_ || ::poll(&p, 1, timeout_ms) <= 0)
        return false;
    uint8_t buf[4096];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) {
        eof_ = true;
        return false;
    }
    received.insert(received.end(), buf, buf + n);
    return true;
}

std::optional<coms::ReplyFrame> DeviceClient::read_reply(coms::ReplyParser& parser, int timeout_ms)
{
    const auto end = steady::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        if (!received.empty())
            if (auto r = coms::parse_reply_frame(received, parser))
                return r;
        const int left = left_ms(end);
        if (left == 0 || (!read_some(left) && (eof_ || left_ms(end) == 0)))
            return std::nullopt;
    }
}

std::optional<coms::ReplyFrame> DeviceClient::transact(const coms::Bytes& frame, int timeout_ms)
{
    coms::ReplyParser parser;
    parser.expected_sequence = coms::request_sequence(frame);
    if (!write(frame))
        return std::nullopt;
    return read_reply(parser, timeout_ms);
}

std::string DeviceClient::read_text_until(std::string_view stops, int timeout_ms)
{
    const auto end = steady::now() + std::chrono::milliseconds(timeout_ms);
    const auto find_stop = [&] {
        return std::find_if(received.begin(), received.end(),
                            [&](uint8_t b) { return stops.find(char(b)) != std::string_view::npos; });
    };
    while (find_stop() == received.end()) {
        if (!read_some(left_ms(end)) && (eof_ || left_ms(end) == 0))
            break;
    }
    const auto at = find_stop();
    const auto cut = at == received.end() ? at : at + 1;
    std::string text(received.begin(), cut);
    received.erase(received.begin(), cut);
    return text;
}

bool DeviceClient::closed_within(int timeout_ms)
{
    const auto end = steady::now() + std::chrono::milliseconds(timeout_ms);
    while (!eof_ && left_ms(end) > 0)
        read_some(left_ms(end));
    return eof_;
}
