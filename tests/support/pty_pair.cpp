/*
 * Opens a nonblocking pseudo-terminal master and keeps a raw-mode spare slave descriptor beside
 * it, then offers deadline-bounded writes and reads on the master. Each of these calls fixes its
 * deadline once and loops between nonblocking I/O and poll(), so later waits shrink as time
 * passes. hold_output sends a flow-control byte and, when holding, watches the slave until it
 * stops being writable. close_master swaps in -1 atomically so the descriptor is closed at most
 * once.
 */
#include "support/pty_pair.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

namespace {
using steady = std::chrono::steady_clock;

// Time left until the deadline, clamped at 0 so poll() returns at once rather than taking a
// negative value as an endless wait; a deadline 30 ms past gives 0.
int remaining_ms(steady::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now()).count();
    return left < 0 ? 0 : int(left);
}
} // namespace

PtyPair::PtyPair()
{
    // O_NONBLOCK makes read and write return EAGAIN instead of blocking, which lets the loops
    // below fall back to a timed poll().
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("cannot create a pseudo-terminal");
    char name[256];
    // The name is copied into slave_path_ so the slave can be reopened after the spare descriptor
    // is released.
    if (ptsname_r(master_, name, sizeof name) != 0)
        throw std::runtime_error("cannot name the pseudo-terminal");
    slave_path_ = name;
    spare_slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (spare_slave_ < 0)
        throw std::runtime_error("cannot open the pseudo-terminal slave");
    // Raw on the slave so that the line discipline never rewrites test bytes,
    // even before the program sets its own modes.
    termios t{};
    // TCSANOW applies raw mode at once, before the program under test opens the slave.
    tcgetattr(spare_slave_, &t);
    cfmakeraw(&t);
    tcsetattr(spare_slave_, TCSANOW, &t);
}

PtyPair::~PtyPair()
{
    if (spare_slave_ >= 0)
        ::close(spare_slave_);
    if (master_ >= 0)
        ::close(master_);
}

termios PtyPair::slave_settings() const
{
    termios t{};
    // After release_spare_slave the slave path is opened briefly (nonblocking, so the open cannot
    // hang) and closed again; if that fails a zeroed termios comes back.
    int fd = spare_slave_ >= 0 ? spare_slave_ : ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        tcgetattr(fd, &t);
        if (fd != spare_slave_)
            ::close(fd);
    }
    return t;
}

bool PtyPair::write(const std::vector<uint8_t>& bytes, int timeout_ms)
{
    const auto deadline = steady::now() + std::chrono::milliseconds(timeout_ms);
    size_t done = 0;
    while (done < bytes.size()) {
        // Partial writes advance `done`: for 10 bytes with 6 taken, the next call sends the last 4
        // from offset 6.
        ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        // EAGAIN, EINTR and a zero-byte write fall through to poll(); any other error fails at
        // once.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd p{master_, POLLOUT, 0};
        // With no time left poll() gets 0 and returns 0, so a full line ends in false rather than
        // a spin.
        if (poll(&p, 1, remaining_ms(deadline)) <= 0)
            return false;
    }
    return true;
}

bool PtyPair::write(const std::string& text, int timeout_ms)
{
    return write(std::vector<uint8_t>(text.begin(), text.end()), timeout_ms);
}

std::vector<uint8_t> PtyPair::read(size_t count, int timeout_ms)
{
    const auto deadline = steady::now() + std::chrono::milliseconds(timeout_ms);
    std::vector<uint8_t> out;
    uint8_t buf[4096];
    while (out.size() < count) {
        pollfd p{master_, POLLIN, 0};
        int r = poll(&p, 1, remaining_ms(deadline));
        if (r <= 0)
            break;
        // Each read is capped at what is still missing, so the result never exceeds `count`: with
        // count 10 and 4 already read, at most 6 are asked for.
        ssize_t n = ::read(master_, buf, std::min(sizeof buf, count - out.size()));
        if (n > 0)
            out.insert(out.end(), buf, buf + n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return out;
}

std::vector<uint8_t> PtyPair::read_until_quiet(int quiet_ms, int timeout_ms)
{
    const auto deadline = steady::now() + std::chrono::milliseconds(timeout_ms);
    std::vector<uint8_t> out;
    uint8_t buf[4096];
    for (;;) {
        pollfd p{master_, POLLIN, 0};
        // Each wait is the quiet period or the time left, whichever is shorter: quiet 100 with 40
        // ms left waits 40. Silence for a full wait ends the read, and steady output ends at the
        // deadline.
        int wait = std::min(quiet_ms, remaining_ms(deadline));
        if (wait <= 0 || poll(&p, 1, wait) <= 0)
            break;
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0)
            out.insert(out.end(), buf, buf + n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return out;
}

bool PtyPair::hold_output(bool hold, int timeout_ms)
{
    // XOFF (0x13) or XON (0x11) goes in from the device side, where the slave's line discipline
    // acts on it if IXON is set.
    if (!write(std::vector<uint8_t>{uint8_t(hold ? 0x13 : 0x11)}, timeout_ms))
        return false;
    if (!hold)
        return true;
    // A stopped line takes no more output: its slave side stops polling writable.
    const int fd = spare_slave_ >= 0 ? spare_slave_ : ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const auto deadline = steady::now() + std::chrono::milliseconds(timeout_ms);
    bool stopped = false;
    // The slave is polled with a zero timeout every 5 ms until it no longer reports POLLOUT.
    while (!stopped && steady::now() < deadline) {
        pollfd p{fd, POLLOUT, 0};
        stopped = poll(&p, 1, 0) == 0;
        if (!stopped)
            poll(nullptr, 0, 5);
    }
    if (fd != spare_slave_)
        ::close(fd);
    return stopped;
}

void PtyPair::release_spare_slave()
{
    if (spare_slave_ >= 0)
        ::close(spare_slave_);
    spare_slave_ = -1;
}

void PtyPair::close_master()
{
    // exchange() hands the old descriptor to one caller only, so two concurrent calls cannot both
    // close it.
    if (const int fd = master_.exchange(-1); fd >= 0)
        ::close(fd);
}

} // namespace testsupport
