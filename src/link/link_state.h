#pragma once
// Medium and protocol flags of the device link, read by the link, the pages and
// the firmware operations, and the outcome of the last exchange. The link owns
// one instance.

#include <cstdint>

namespace coms {

struct LinkState {
    bool tcp_link = false;        // Ethernet TCP to the network board
    bool modem_link = false;      // the modem; neither flag means the direct serial port
    bool binary_protocol = true;  // false: ASCII frames (old firmware on a serial link)
    bool boot_link = false;       // a firmware operation holds the link

    // Result of the last transaction: 0 or the device's result, -100 while a
    // connect runs or after it failed, -101 for no reply.
    int32_t last_result = 0;
    bool connected = false;     // a link is open and the device answered
    bool user_cancel = false;   // the operator pressed CANCEL; connect and open waits stop
    bool board_checked = false; // the device information of this link was read and checked
};

// Result codes the program sets itself.
inline constexpr int32_t kConnectFailed = -100;
inline constexpr int32_t kNoReply = -101;
// A binary command asked of a device that speaks only the ASCII protocol.
inline constexpr int32_t kNotOnAsciiLink = -103;

} // namespace coms
