#pragma once
// A modem's serial device: its line set-up and the two modem lines the
// telephony layer uses, DTR (hang up) and DCD (carrier). The lines go through a
// replaceable control, because a pseudo-terminal standing in for a modem in
// tests has no modem lines of its own.

#include <cstdint>

namespace platform::tapi {

class ModemLineControl {
public:
    virtual ~ModemLineControl() = default;
    // 0 or an errno value; a device without modem lines answers 0.
    virtual int set_dtr(int fd, bool on);
    // `supported` false when the device cannot tell (a pseudo-terminal).
    virtual int carrier(int fd, bool& on, bool& supported);
    // Drops output the modem has not taken: a modem that is off holds CTS low,
    // and closing a serial device waits (up to 30 s) for its output to drain.
    virtual int discard_output(int fd);
};

ModemLineControl& modem_line_control();
// Installs `c`; nullptr restores the real ioctl calls.
void set_modem_line_control(ModemLineControl* c);

// Raw 8N1 at `rate`, RTS/CTS flow control when asked, modem lines ignored for
// reading (CLOCAL: carrier is watched, not obeyed) and DTR dropped on the last
// close (HUPCL). 0 or an errno value.
int configure_modem(int fd, uint32_t rate, bool rts_cts);

// Keeps every other open of the device out while the layer holds it (TIOCEXCL);
// given back before the device is closed. 0 or an errno value.
int set_exclusive(int fd, bool on);

// True when the device has hung up or failed (poll reports it without reading).
bool hung_up(int fd);

} // namespace platform::tapi
