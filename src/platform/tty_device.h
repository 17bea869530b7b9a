#pragma once
// The serial device seam: a tty opened raw, exclusively and non-blocking, and the
// few termios and ioctl calls the port library needs. Every call answers 0 or an
// errno value. Calls that a pseudo-terminal refuses (modem lines, error
// counters) report that they are unsupported instead of failing the port.

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace platform::tty {

enum class Parity : uint8_t { none, odd, even, mark, space };

struct LineSettings {
    uint32_t baud = 9600;
    uint8_t data_bits = 8;    // 5..8
    Parity parity = Parity::none;
    uint8_t stop_bits = 1;    // 1 or 2
    bool rts_cts = false;     // hardware flow control
    bool xon_output = false;  // obey XOn/XOff from the device
    bool xon_input = false;   // send XOn/XOff to the device
    uint8_t xon_char = 0x11;
    uint8_t xoff_char = 0x13;
};

// Modem line bits as the port library counts them.
constexpr unsigned kLineCts = 0x10, kLineDsr = 0x20, kLineRing = 0x40, kLineDcd = 0x80;

struct ErrorCounts {
    uint32_t frame = 0, overrun = 0, parity = 0, brk = 0, buf_overrun = 0;
};

// Opens `path` raw, non-blocking and locked against every other open through
// flock. On failure returns -1 and sets `err`.
int open_port(const std::string& path, int& err);
int close_port(int fd);

// Takes a line that someone else opened (a modem call) for the port's use: a
// duplicate descriptor, made non-blocking and raw like a line the port opens
// itself. The owner keeps its own descriptor; `owner_flags` receives the file
// status flags it had, which the duplicate shares. -1 with `err` on failure.
int adopt_port(int fd, int& err, int& owner_flags);
// Gives an adopted line back: its owner's status flags again, the duplicate closed.
int release_adopted(int fd, int owner_flags);

bool baud_supported(uint32_t baud);
int set_line(int fd, const LineSettings& s);
int get_line(int fd, LineSettings& s);

// Modem lines: `supported` false when the device has none (a pseudo-terminal).
int modem_lines(int fd, unsigned& lines, bool& supported);
int set_modem_line(int fd, bool dtr, bool on);
int error_counts(int fd, ErrorCounts& counts, bool& supported);

enum class Queue { input, output };
int flush(int fd, Queue q);

// Bytes the driver still holds for sending; `supported` false when it cannot tell.
int output_queued(int fd, uint32_t& bytes, bool& supported);

// One non-blocking transfer: bytes moved, or -1 with `err` set (EAGAIN: none now).
ssize_t read_some(int fd, void* buf, size_t len, int& err);
ssize_t write_some(int fd, const void* buf, size_t len, int& err);

} // namespace platform::tty
