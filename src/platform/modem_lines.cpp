/*
 * Implements the modem line control over the tty helpers, behind an atomically swapped pointer
 * that tests can replace. Also sets up the serial device for a modem.
 */
#include "platform/modem_lines.h"

#include "platform/tty_device.h"

#include <atomic>
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace platform::tapi {

namespace {
ModemLineControl real_control;
// Atomic so that installing a control on one thread and reading it on another do not race; the
// real control lives for the whole program.
std::atomic<ModemLineControl*> installed{&real_control};
} // namespace

int ModemLineControl::set_dtr(int fd, bool on) { return tty::set_modem_line(fd, true, on); }

int ModemLineControl::carrier(int fd, bool& on, bool& supported)
{
    unsigned lines = 0;
    const int err = tty::modem_lines(fd, lines, supported);
    on = (lines & tty::kLineDcd) != 0;
    return err;
}

int ModemLineControl::discard_output(int fd) { return tty::flush(fd, tty::Queue::output); }

ModemLineControl& modem_line_control() { return *installed.load(); }

void set_modem_line_control(ModemLineControl* c) { installed.store(c ? c : &real_control); }

int configure_modem(int fd, uint32_t rate, bool rts_cts)
{
    tty::LineSettings s;
    s.baud = rate;
    s.rts_cts = rts_cts;
    if (const int err = tty::set_line(fd, s); err != 0)
        return err;
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return errno;
    // Added on top of what set_line wrote, since the settings are re-read first.
    t.c_cflag |= CLOCAL | HUPCL | CREAD;
    return tcsetattr(fd, TCSANOW, &t) == 0 ? 0 : errno;
}

int set_exclusive(int fd, bool on) { return ioctl(fd, on ? TIOCEXCL : TIOCNXCL) == 0 ? 0 : errno; }

bool hung_up(int fd)
{
    // No events are asked for: poll reports hang-up, error and invalid descriptor regardless, and
    // timeout 0 makes this a check that never blocks.
    pollfd p{fd, 0, 0};
    int r;
    while ((r = ::poll(&p, 1, 0)) < 0 && errno == EINTR) {
    }
    return r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace platform::tapi
