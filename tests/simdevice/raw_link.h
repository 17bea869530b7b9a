#pragma once
// One descriptor to the simulated device (a TCP socket or the pseudo-terminal
// slave) with bounded waits in poll(); no frame codec of its own.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class RawLink {
public:
    RawLink(RawLink&& o) noexcept : received(std::move(o.received)), fd_(o.fd_), eof_(o.eof_) { o.fd_ = -1; }
    RawLink& operator=(RawLink&&) = delete;
    ~RawLink();

    bool write(const std::vector<uint8_t>& bytes);
    bool write(std::string_view text) { return write(std::vector<uint8_t>(text.begin(), text.end())); }
    // Reads text up to and including the first of `stops`, or what came in time.
    std::string read_text_until(std::string_view stops, int timeout_ms = 2000);
    // True when the peer closed the link within the time.
    bool closed_within(int timeout_ms);

    std::vector<uint8_t> received; // bytes read and not yet consumed

protected:
    static int open_tcp(uint16_t port);
    static int open_serial(const std::string& slave_path);
    explicit RawLink(int fd) : fd_(fd) {}
    // Waits up to `timeout_ms` for bytes; false on time-out or end of stream.
    bool read_some(int timeout_ms);
    bool at_end() const { return eof_; }

private:
    int fd_ = -1;
    bool eof_ = false;
};

// Milliseconds left until `end`, never negative.
int ms_left(std::chrono::steady_clock::time_point end);
