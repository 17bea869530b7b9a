#include "support/simdevice/sim_device.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stdexcept>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace simdevice {

namespace {

constexpr uint32_t kSetBaud = 0x40001;

// The rate a set-baud code selects; 0 when the device does not know it.
uint32_t rate_of_baud_code(uint32_t code)
{
    struct Row {
        uint32_t code, baud;
    };
    static constexpr Row rows[] = {{7, 38400}};
    for (const Row& r : rows)
        if (r.code == code)
            return r.baud;
    return 0;
}

uint32_t baud_of_speed(speed_t s)
{
    struct Row {
        speed_t speed;
        uint32_t baud;
    };
    static constexpr Row rows[] = {{B1200, 1200},   {B2400, 2400},   {B4800, 4800},     {B9600, 9600},
                                   {B19200, 19200}, {B38400, 38400}, {B57600, 57600},   {B115200, 115200}};
    for (const Row& r : rows)
        if (r.speed == s)
            return r.baud;
    return 0;
}

} // namespace

struct SimDevice::Link {
    Transport transport;
    int fd = -1;
    bool hung = false; // a pseudo-terminal without anyone on the slave side
    // On a paced line: when the last byte read so far would have finished arriving.
    std::chrono::steady_clock::time_point received_by{};
    // When the answer to the request just taken in may start on the line: right
    // at the request's end, however late the device's own thread woke for it.
    std::chrono::steady_clock::time_point answer_from{};
    RequestReader reader;
    explicit Link(Transport t) : transport(t), reader(t) {}
};

SimDevice::SimDevice(Profile profile)
{
    model_.with_state([&](DeviceState& s) {
        s.profile = profile;
        if (profile != Profile::current) {
            s.board.main_version = 0x6005A;
            s.board.nic_version = 0x1003C; // a network board of the same age
        }
    });
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("simulated device: no wake pipe");
    tcp_ = std::make_unique<Link>(Transport::tcp);
    serial_ = std::make_unique<Link>(Transport::serial);
    thread_ = std::thread([this] { run(); });
}

SimDevice::~SimDevice()
{
    stop();
    if (listen_fd_ >= 0)
        ::close(listen_fd_);
    if (const int fd = new_listen_fd_.exchange(-1); fd >= 0)
        ::close(fd);
    if (tcp_->fd >= 0)
        ::close(tcp_->fd);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void SimDevice::stop()
{
    if (stopping_.exchange(true))
        return;
    wake();
    if (thread_.joinable())
        thread_.join();
}

uint16_t SimDevice::listen_tcp(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int on = 1;
    if (fd >= 0)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("simulated device: cannot listen on loopback");
    }
    port_ = ntohs(a.sin_port);
    new_listen_fd_.store(fd);
    wake();
    return port_;
}

uint16_t SimDevice::listen_audio()
{
    if (!audio_port_)
        audio_port_ = std::make_unique<AudioPort>(model_);
    return audio_port_->port();
}

std::string SimDevice::open_serial()
{
    auto pair = std::make_unique<testsupport::PtyPair>();
    const std::string path = pair->slave_path();
    {
        std::lock_guard lock(pty_mutex_);
        if (pty_)
            retired_ptys_.push_back(std::move(pty_));
        pty_ = std::move(pair);
        new_serial_fd_.store(pty_->master_fd());
    }
    wake();
    return path;
}

testsupport::PtyPair* SimDevice::pty()
{
    std::lock_guard lock(pty_mutex_);
    return pty_.get();
}

void SimDevice::drop_tcp()
{
    drop_tcp_.store(true);
    wake();
}

double SimDevice::thread_cpu_seconds()
{
    clockid_t id;
    timespec t{};
    if (!thread_.joinable() || pthread_getcpuclockid(thread_.native_handle(), &id) != 0 || clock_gettime(id, &t) != 0)
        return 0;
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void SimDevice::wake()
{
    const char c = 'w';
    [[maybe_unused]] auto n = ::write(wake_[1], &c, 1);
}

bool SimDevice::pause_ms(int ms)
{
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::milliseconds(ms);
    while (!stopping_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now()).count();
        if (left <= 0)
            return true;
        pollfd p{wake_[0], POLLIN, 0};
        ::poll(&p, 1, int(left)); // a wake only ends the pause when stopping
        if (p.revents & POLLIN) {
            char buf[16];
            while (::read(wake_[0], buf, sizeof buf) > 0) {
            }
        }
    }
    return false;
}

void SimDevice::set_serial_rate(uint32_t baud, bool auto_baud)
{
    auto_baud_.store(auto_baud);
    serial_baud_.store(baud);
}

bool SimDevice::line_rate_matches(const Link& link) const
{
    const uint32_t baud = serial_baud_.load();
    if (baud == 0)
        return true;
    // The master of a pseudo-terminal reports the settings of its slave.
    termios t{};
    if (tcgetattr(link.fd, &t) != 0)
        return false;
    return baud_of_speed(cfgetospeed(&t)) == baud;
}

bool SimDevice::wait_until(std::chrono::steady_clock::time_point t)
{
    using namespace std::chrono;
    // A sleeping thread wakes tens of microseconds late; a punctual one sleeps
    // only to shortly before `t`.
    constexpr int64_t kPunctualLastNs = 200'000;
    while (!stopping_) {
        auto left = duration_cast<nanoseconds>(t - steady_clock::now()).count();
        if (left <= 0)
            return true;
        if (punctual_.load()) {
            if (left <= kPunctualLastNs) {
                while (!stopping_ && steady_clock::now() < t)
                    sched_yield();
                return !stopping_;
            }
            left -= kPunctualLastNs;
        }
        const timespec ts{time_t(left / 1000000000), long(left % 1000000000)};
        pollfd p{wake_[0], POLLIN, 0};
        ::ppoll(&p, 1, &ts, nullptr); // a wake only ends the wait when stopping
        if (p.revents & POLLIN) {
            char buf[16];
            while (::read(wake_[0], buf, sizeof buf) > 0) {
            }
        }
    }
    return false;
}

int SimDevice::watch_briefly(std::vector<pollfd>& fds)
{
    using namespace std::chrono;
    constexpr auto kWatch = milliseconds(3); // longer than a program takes to turn a reply round
    const auto until = steady_clock::now() + kWatch;
    int ready = 0;
    while ((ready = ::poll(fds.data(), fds.size(), 0)) == 0 && !stopping_ && steady_clock::now() < until)
        sched_yield();
    return ready;
}

bool SimDevice::send_paced(Link& link, const uint8_t* data, size_t n, uint32_t baud)
{
    using namespace std::chrono;
    // Ten bits a byte. A piece is written when its last bit would have arrived,
    // so the time the program takes after a reply's last byte is not hidden in
    // the wire time; by default small pieces about two milliseconds apart.
    const size_t chosen = serial_piece_.load();
    const size_t piece = chosen != 0 ? chosen : std::max<size_t>(1, baud / 10 / 500);
    // An answer starts at the end of its request, as a device that answers at
    // once would: this thread waking late for either is no time of the program's.
    const auto from = std::exchange(link.answer_from, {});
    const auto start = from != steady_clock::time_point{} ? from : steady_clock::now();
    for (size_t at = 0; at < n; at += piece) {
        const size_t end = std::min(n, at + piece);
        if (!wait_until(start + microseconds(uint64_t(end) * 10u * 1000000u / baud)))
            return false;
        if (end == n)
            last_sent_.store(steady_clock::now().time_since_epoch().count()); // before a reader can see it
        size_t done = at;
        while (done < end) {
            const ssize_t w = ::write(link.fd, data + done, end - done);
            if (w > 0) {
                done += size_t(w);
                continue;
            }
            if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd p{link.fd, POLLOUT, 0};
                if (::poll(&p, 1, 2000) <= 0)
                    return false;
                continue;
            }
            return false;
        }
    }
    return true;
}

bool SimDevice::send(Link& link, const uint8_t* data, size_t n)
{
    if (link.transport == Transport::serial && link.fd >= 0)
        if (const uint32_t baud = serial_baud_.load(); baud != 0)
            return send_paced(link, data, n, baud);
    last_sent_.store(std::chrono::steady_clock::now().time_since_epoch().count());
    size_t done = 0;
    while (done < n && link.fd >= 0) {
        const ssize_t w = link.transport == Transport::tcp ? ::send(link.fd, data + done, n - done, MSG_NOSIGNAL)
                                                           : ::write(link.fd, data + done, n - done);
        if (w > 0) {
            done += size_t(w);
            continue;
        }
        if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{link.fd, POLLOUT, 0};
            if (::poll(&p, 1, 2000) <= 0)
                return false;
            continue;
        }
        return false;
    }
    return done == n;
}

void SimDevice::drop(Link& link)
{
    if (link.transport == Transport::tcp) {
        if (link.fd >= 0)
            ::close(link.fd);
    } else {
        // Only the pair being served: a newer one may have been opened meanwhile.
        std::lock_guard lock(pty_mutex_);
        if (pty_ && pty_->master_fd() == link.fd)
            pty_->close_master();
        for (auto& pair : retired_ptys_)
            if (pair->master_fd() == link.fd)
                pair->close_master();
    }
    link.fd = -1;
    link.reader.clear();
}

void SimDevice::answer(Link& link, const Request& r)
{
    const Reply reply = model_.handle(r);
    if (reply.silent) {
        link.answer_from = {};
        return;
    }
    const auto fault = model_.take_fault(r); // only answered requests use up a fault
    if (fault && fault->kind == Fault::Kind::silence) {
        link.answer_from = {};
        return;
    }

    const bool binary = r.form == Request::Form::binary;
    uint32_t sequence = r.sequence;
    int32_t result = reply.result;
    Bytes payload = reply.payload;
    std::string text = binary ? std::string() : ascii_reply(reply);
    if (fault && fault->kind == Fault::Kind::nak) {
        result = fault->nak_result;
        payload.clear();
        text = std::string(1, char(NAK));
    }
    if (fault && fault->kind == Fault::Kind::wrong_sequence)
        sequence ^= 0x0001;
    const Bytes out = binary ? binary_reply(sequence, r.command, result, payload) : Bytes(text.begin(), text.end());

    if (!fault) {
        send(link, out.data(), out.size());
        follow_baud_change(link, r, result);
        if (reply.drop_link && link.transport == Transport::tcp && pause_ms(reply.drop_after_ms))
            drop(link);
        return;
    }
    link.answer_from = {}; // a fault's pieces keep the line's pace from when they are sent
    switch (fault->kind) {
    case Fault::Kind::delay:
        if (pause_ms(fault->delay_ms))
            send(link, out.data(), out.size());
        break;
    case Fault::Kind::garbage:
        send(link, fault->garbage.data(), fault->garbage.size());
        send(link, out.data(), out.size());
        break;
    case Fault::Kind::split: {
        const size_t pieces = size_t(std::max(1, fault->pieces));
        const size_t size = (out.size() + pieces - 1) / pieces;
        for (size_t at = 0; at < out.size(); at += size) {
            if (at > 0 && !pause_ms(fault->delay_ms))
                return;
            send(link, out.data() + at, std::min(size, out.size() - at));
        }
        break;
    }
    case Fault::Kind::disconnect:
        send(link, out.data(), std::min(fault->cut_after, out.size()));
        drop(link);
        break;
    case Fault::Kind::flood:
        if (flood(link, fault->garbage, std::chrono::steady_clock::now() + std::chrono::milliseconds(fault->delay_ms)))
            send(link, out.data(), out.size());
        break;
    default:
        send(link, out.data(), out.size());
        break;
    }
}

bool SimDevice::flood(Link& link, const Bytes& pattern, std::chrono::steady_clock::time_point until)
{
    using namespace std::chrono;
    Bytes chunk;
    while (!pattern.empty() && chunk.size() < 4096)
        chunk.insert(chunk.end(), pattern.begin(), pattern.end());
    size_t at = 0; // the pattern stays whole across partial writes
    while (!chunk.empty() && !stopping_ && link.fd >= 0 && steady_clock::now() < until) {
        if (const uint32_t baud = serial_baud_.load(); link.transport == Transport::serial && baud != 0) {
            if (!send_paced(link, chunk.data(), chunk.size(), baud))
                return false;
            continue;
        }
        const ssize_t w = link.transport == Transport::tcp
            ? ::send(link.fd, chunk.data() + at, chunk.size() - at, MSG_NOSIGNAL)
            : ::write(link.fd, chunk.data() + at, chunk.size() - at);
        if (w > 0) {
            at = (at + size_t(w)) % chunk.size();
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // The link is full: wait for room, the end, or a stop (which must not wait for the reader).
        const auto left = duration_cast<milliseconds>(until - steady_clock::now()).count();
        pollfd p[2] = {{link.fd, POLLOUT, 0}, {wake_[0], POLLIN, 0}};
        ::poll(p, 2, int(std::max<int64_t>(0, left)) + 1);
        if (p[1].revents & POLLIN) {
            char buf[16];
            while (::read(wake_[0], buf, sizeof buf) > 0) {
            }
        }
    }
    return !stopping_ && link.fd >= 0;
}

void SimDevice::follow_baud_change(const Link& link, const Request& r, int32_t result)
{
    if (link.transport != Transport::serial || r.command != kSetBaud || result < 0 || !auto_baud_.load() ||
        serial_baud_.load() == 0)
        return;
    const uint32_t code = model_.with_state([](DeviceState& s) { return s.baud_code; });
    if (const uint32_t baud = rate_of_baud_code(code); baud != 0)
        serial_baud_.store(baud);
}

void SimDevice::serve(Link& link)
{
    uint8_t buf[4096];
    while (link.fd >= 0) {
        const ssize_t n = ::read(link.fd, buf, sizeof buf);
        if (n > 0) {
            if (link.transport == Transport::serial && !line_rate_matches(link)) {
                // Sent at another rate: nothing but line noise to this device.
                link.reader.clear();
                continue;
            }
            link.reader.feed(buf, size_t(n));
            const uint32_t baud = link.transport == Transport::serial ? serial_baud_.load() : 0;
            if (baud != 0) {
                // A paced line delivers ten bits a byte, however fast the bytes came.
                const auto now = std::chrono::steady_clock::now();
                link.received_by = std::max(now, link.received_by) +
                                   std::chrono::microseconds(uint64_t(n) * 10u * 1000000u / baud);
            }
            while (link.fd >= 0) {
                auto r = link.reader.next();
                if (!r)
                    break;
                if (baud != 0 && !wait_until(link.received_by))
                    return;
                if (baud != 0)
                    link.answer_from = link.received_by;
                answer(link, *r);
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        // End of stream: the client left (TCP) or no one holds the slave (pty).
        if (link.transport == Transport::tcp)
            drop(link);
        else
            link.hung = true;
        return;
    }
}

void SimDevice::run()
{
    try {
        loop();
    } catch (const std::exception& e) {
        // A fault in a handler must not take the test process down with it.
        std::fprintf(stderr, "simulated device stopped: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "simulated device stopped: unknown exception\n");
    }
}

void SimDevice::loop()
{
    while (!stopping_) {
        if (const int fd = new_listen_fd_.exchange(-1); fd >= 0) {
            if (listen_fd_ >= 0)
                ::close(listen_fd_);
            listen_fd_ = fd;
        }
        if (const int fd = new_serial_fd_.exchange(-1); fd >= 0) {
            serial_->fd = fd;
            serial_->reader.clear();
        }
        if (drop_tcp_.exchange(false) && tcp_->fd >= 0)
            drop(*tcp_);
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}};
        const bool accepting = listen_fd_ >= 0 && tcp_->fd < 0;
        if (accepting)
            fds.push_back({listen_fd_, POLLIN, 0});
        if (tcp_->fd >= 0)
            fds.push_back({tcp_->fd, POLLIN, 0});
        const bool serial = serial_->fd >= 0 && !serial_->hung;
        if (serial)
            fds.push_back({serial_->fd, POLLIN, 0});
        // A pty whose slave is closed reports a hang-up at once on every poll;
        // look at it again only now and then until someone opens the slave.
        const int timeout = serial_->fd >= 0 && serial_->hung ? 50 : -1;
        serial_->hung = false;
        const int ready = punctual_.load() ? watch_briefly(fds) : 0;
        if (ready == 0 && ::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
            break;
        for (const pollfd& p : fds) {
            if (!p.revents)
                continue;
            if (p.fd == wake_[0]) {
                char b[16];
                while (::read(wake_[0], b, sizeof b) > 0) {
                }
            } else if (p.fd == listen_fd_) {
                const int c = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (c >= 0) {
                    tcp_->fd = c;
                    tcp_->reader.clear();
                    ++tcp_connections_;
                }
            } else if (p.fd == tcp_->fd) {
                serve(*tcp_);
            } else if (p.fd == serial_->fd) {
                serve(*serial_);
                if ((p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN))
                    serial_->hung = true;
            }
        }
    }
}

} // namespace simdevice
