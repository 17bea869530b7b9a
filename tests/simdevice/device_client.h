#pragma once
// A client of the simulated device that speaks through the program's frame
// builders and parser.

#include "link/coms.h"
#include "raw_link.h"

#include <optional>

class DeviceClient : public RawLink {
public:
    static DeviceClient tcp(uint16_t port) { return DeviceClient(open_tcp(port)); }
    static DeviceClient serial(const std::string& slave_path) { return DeviceClient(open_serial(slave_path)); }

    using RawLink::write;
    // Sends a frame and waits for the reply that echoes its sequence.
    std::optional<coms::ReplyFrame> transact(const coms::Bytes& frame, int timeout_ms = 2000);
    // Reads until the parser accepts a reply or the time runs out.
    std::optional<coms::ReplyFrame> read_reply(coms::ReplyParser& parser, int timeout_ms);

private:
    explicit DeviceClient(int fd) : RawLink(fd) {}
};
