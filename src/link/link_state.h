#pragma once
// Medium and protocol flags of the device link, read by the link, the pages and
// the firmware operations. The link owns one instance.

namespace coms {

struct LinkState {
    bool tcp_link = false;        // Ethernet TCP to the network board
    bool modem_link = false;      // the modem; neither flag means the direct serial port
    bool binary_protocol = true;  // false: ASCII frames (old firmware on a serial link)
    bool boot_link = false;       // a firmware operation holds the link
};

} // namespace coms
