#pragma once
// A plain client of the simulated device for tests: one descriptor (a TCP
// socket or the pseudo-terminal slave), the program's frame builders, and
// bounded waits in poll().

#include "link/coms.h"

#include <string>

class DeviceClient {
public:
    static DeviceClient tcp(uint16_t port);
    static DeviceClient serial(const std::string& slave_path);
    DeviceClient(DeviceClient&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    ~DeviceClient();

    bool write(const coms::Bytes& bytes);
    // Sends a frame and waits for the reply that echoes its sequence.
    std::optional<coms::ReplyFrame> transact(const coms::Bytes& frame, int timeout_ms = 2000);
    // Reads until the parser accepts a reply or the time runs out.
    std::optional<coms::ReplyFrame> read_reply(coms::ReplyParser& parser, int timeout_ms);
    // Reads text up to and including the first of `stops`, or what came in time.
    std::string read_text_until(std::string_view stops, int timeout_ms = 2000);
    bool write(std::string_view text) { return write(coms::Bytes(text.begin(), text.end())); }
    // True when the peer closed the link within the time.
    bool closed_within(int timeout_ms);

    coms::Bytes received; // bytes read and not yet consumed

private:
    explicit DeviceClient(int fd) : fd_(fd) {}
    bool read_some(int timeout_ms);
    int fd_ = -1;
    bool eof_ = false;
};
