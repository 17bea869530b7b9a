/*
 * Wraps termios and Linux serial ioctls as functions that take a descriptor and return 0 or an
 * errno value. open_port opens and exclusively locks a path; adopt_port works on a duplicate of a
 * descriptor owned elsewhere and keeps its status flags for release_adopted to restore; both put
 * the port in raw mode. set_line and get_line translate LineSettings through the baud table, and
 * the line, counter and queue queries report supported=false with success when the device rejects
 * the ioctl.
 */
#include "platform/tty_device.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform::tty {

namespace {

struct BaudCode {
    uint32_t baud;
    speed_t code;
};

// Only these rates pass set_line and baud_supported; get_line reports 0 for any speed not listed.
constexpr BaudCode kBauds[] = {
    {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200}, {300, B300}, {600, B600},
    {1200, B1200}, {1800, B1800}, {2400, B2400}, {4800, B4800}, {9600, B9600}, {19200, B19200},
    {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800},
    {500000, B500000}, {576000, B576000}, {921600, B921600}, {1000000, B1000000},
};

bool speed_code(uint32_t baud, speed_t& code)
{
    for (const BaudCode& b : kBauds)
        if (b.baud == baud) {
            code = b.code;
            return true;
        }
    return false;
}

uint32_t baud_of(speed_t code)
{
    for (const BaudCode& b : kBauds)
        if (b.code == code)
            return b.baud;
    return 0;
}

// errno values read as the device lacking the ioctl rather than a real failure; callers turn them
// into success.
bool unsupported(int err) { return err == ENOTTY || err == EINVAL || err == ENOTSUP || err == EIO; }

// No line discipline between the device and the port: every byte passes as it is.
int make_raw(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return errno;
    cfmakeraw(&t);
    // CLOCAL ignores the modem control lines so traffic does not wait for carrier; CREAD enables
    // the receiver.
    t.c_cflag |= CLOCAL | CREAD;
    // With VMIN and VTIME zero a read returns at once with whatever is buffered, possibly nothing.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &t) == 0 ? 0 : errno;
}

} // namespace

int open_port(const std::string& path, int& err)
{
    // O_NONBLOCK keeps the open from waiting for carrier; O_NOCTTY stops the port becoming the
    // controlling terminal.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    // If another process holds the lock, flock fails at once with EWOULDBLOCK and the port is
    // closed again.
    err = flock(fd, LOCK_EX | LOCK_NB) == 0 ? make_raw(fd) : errno;
    if (err != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int adopt_port(int fd, int& err, int& owner_flags)
{
    // The duplicate shares the owner's open file description, so flag and termios changes reach
    // the owner too; that is why owner_flags is kept for restoring.
    const int dup = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0) {
        err = errno;
        return -1;
    }
    owner_flags = fcntl(dup, F_GETFL);
    // The worker threads rely on transfers that never block.
    err = owner_flags < 0 || fcntl(dup, F_SETFL, owner_flags | O_NONBLOCK) != 0 ? errno : make_raw(dup);
    if (err != 0) {
        if (owner_flags >= 0)
            fcntl(dup, F_SETFL, owner_flags);
        ::close(dup);
        return -1;
    }
    return dup;
}

int release_adopted(int fd, int owner_flags)
{
    fcntl(fd, F_SETFL, owner_flags);
    return close_port(fd);
}

int close_port(int fd) { return ::close(fd) == 0 ? 0 : errno; }

bool baud_supported(uint32_t baud)
{
    speed_t code;
    return speed_code(baud, code);
}

int set_line(int fd, const LineSettings& s)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return errno;
    speed_t code;
    if (!speed_code(s.baud, code))
        return EINVAL;
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // data_bits is clamped to 5..8 and the index is bits minus 5: 4 gives CS5, 9 gives CS8.
    t.c_cflag |= sizes[(s.data_bits < 5 ? 5 : s.data_bits > 8 ? 8 : s.data_bits) - 5];
    switch (s.parity) {
    case Parity::none: break;
    case Parity::odd: t.c_cflag |= PARENB | PARODD; break;
    case Parity::even: t.c_cflag |= PARENB; break;
    // With CMSPAR, PARODD selects mark parity and its absence space; get_line decodes the same
    // way.
    case Parity::mark: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case Parity::space: t.c_cflag |= PARENB | CMSPAR; break;
    }
    if (s.stop_bits >= 2)
        t.c_cflag |= CSTOPB;
    if (s.rts_cts)
        t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (s.xon_output)
        t.c_iflag |= IXON;
    if (s.xon_input)
        t.c_iflag |= IXOFF;
    t.c_cc[VSTART] = s.xon_char;
    t.c_cc[VSTOP] = s.xoff_char;
    if (tcsetattr(fd, TCSANOW, &t) == 0)
        return 0;
    const int err = errno;
    // A pseudo-terminal drops the parity bits and the C library reports the
    // mismatch; everything else having been taken, the line counts as set.
    termios now{};
    const tcflag_t parity_bits = PARENB | PARODD | CMSPAR;
    // Only the parity bits may differ: both flag sets with those bits ORed in must match, with
    // equal input flags and output speed.
    if (err == EINVAL && tcgetattr(fd, &now) == 0 && (now.c_cflag | parity_bits) == (t.c_cflag | parity_bits) &&
        now.c_iflag == t.c_iflag && cfgetospeed(&now) == cfgetospeed(&t))
        return 0;
    return err;
}

int get_line(int fd, LineSettings& s)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return errno;
    s.baud = baud_of(cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
    case CS5: s.data_bits = 5; break;
    case CS6: s.data_bits = 6; break;
    case CS7: s.data_bits = 7; break;
    default: s.data_bits = 8; break;
    }
    if (!(t.c_cflag & PARENB))
        s.parity = Parity::none;
    else if (t.c_cflag & CMSPAR)
        s.parity = (t.c_cflag & PARODD) ? Parity::mark : Parity::space;
    else
        s.parity = (t.c_cflag & PARODD) ? Parity::odd : Parity::even;
    s.stop_bits = (t.c_cflag & CSTOPB) ? 2 : 1;
    s.rts_cts = (t.c_cflag & CRTSCTS) != 0;
    s.xon_output = (t.c_iflag & IXON) != 0;
    s.xon_input = (t.c_iflag & IXOFF) != 0;
    s.xon_char = t.c_cc[VSTART];
    s.xoff_char = t.c_cc[VSTOP];
    return 0;
}

int modem_lines(int fd, unsigned& lines, bool& supported)
{
    int bits = 0;
    lines = 0;
    if (ioctl(fd, TIOCMGET, &bits) != 0) {
        const int err = errno;
        supported = false;
        // lines stays 0 on failure; an unsupported-device errno returns 0 with supported=false,
        // any other is returned.
        return unsupported(err) ? 0 : err;
    }
    supported = true;
    lines = ((bits & TIOCM_CTS) ? kLineCts : 0) | ((bits & TIOCM_DSR) ? kLineDsr : 0) |
            ((bits & TIOCM_RNG) ? kLineRing : 0) | ((bits & TIOCM_CD) ? kLineDcd : 0);
    return 0;
}

int set_modem_line(int fd, bool dtr, bool on)
{
    // dtr false selects RTS; TIOCMBIS raises and TIOCMBIC lowers just that bit.
    int bit = dtr ? TIOCM_DTR : TIOCM_RTS;
    if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bit) != 0)
        return unsupported(errno) ? 0 : errno;
    return 0;
}

int error_counts(int fd, ErrorCounts& counts, bool& supported)
{
    serial_icounter_struct ic{};
    if (ioctl(fd, TIOCGICOUNT, &ic) != 0) {
        const int err = errno;
        supported = false;
        return unsupported(err) ? 0 : err;
    }
    supported = true;
    counts.frame = uint32_t(ic.frame);
    counts.overrun = uint32_t(ic.overrun);
    counts.parity = uint32_t(ic.parity);
    counts.brk = uint32_t(ic.brk);
    counts.buf_overrun = uint32_t(ic.buf_overrun);
    return 0;
}

int flush(int fd, Queue q) { return tcflush(fd, q == Queue::input ? TCIFLUSH : TCOFLUSH) == 0 ? 0 : errno; }

int output_queued(int fd, uint32_t& bytes, bool& supported)
{
    int n = 0;
    bytes = 0;
    if (ioctl(fd, TIOCOUTQ, &n) != 0) {
        const int err = errno;
        supported = false;
        return unsupported(err) ? 0 : err;
    }
    supported = true;
    // A negative count is reported as 0.
    bytes = n > 0 ? uint32_t(n) : 0;
    return 0;
}

ssize_t read_some(int fd, void* buf, size_t len, int& err)
{
    ssize_t n;
    // Only EINTR is retried; with nothing ready a non-blocking descriptor gives -1 with err
    // EAGAIN.
    while ((n = ::read(fd, buf, len)) < 0 && errno == EINTR) {
    }
    err = n < 0 ? errno : 0;
    return n;
}

ssize_t write_some(int fd, const void* buf, size_t len, int& err)
{
    ssize_t n;
    while ((n = ::write(fd, buf, len)) < 0 && errno == EINTR) {
    }
    err = n < 0 ? errno : 0;
    return n;
}

} // namespace platform::tty
