#pragma once
// A client of the simulated device that speaks through the device's own codec,
// for tests that must not depend on the program's frame code.

#include "raw_link.h"
#include "support/simdevice/sim_peer.h"

#include <optional>

class PeerClient : public RawLink {
public:
    static PeerClient tcp(uint16_t port) { return PeerClient(open_tcp(port)); }
    static PeerClient serial(const std::string& slave_path) { return PeerClient(open_serial(slave_path)); }

    struct Call {
        uint32_t command = 0;
        simdevice::Bytes payload{};
        int32_t argument = 0;
        bool scrambled = false;
    };
    // Sends the request and waits for the reply that echoes its sequence.
    std::optional<simdevice::ReplyFrame> transact(const Call& call, int timeout_ms = 2000);
    // Waits for the reply with this sequence (bit 15 aside), dropping others.
    std::optional<simdevice::ReplyFrame> reply_to(uint16_t sequence, int timeout_ms = 2000);
    // The session number, or the device's refusal (-101 without a reply).
    int32_t logon(const std::string& password);
    // Sends an ASCII command and returns the reply up to its ACK or NAK.
    std::string ascii(const std::string& text, const simdevice::Bytes& payload = {}, int timeout_ms = 2000);

private:
    explicit PeerClient(int fd) : RawLink(fd) {}
    uint16_t next_sequence_ = 0x0100;
};

// The hex data of an ASCII reply (the pairs between SOH and ACK).
simdevice::Bytes ascii_reply_data(const std::string& reply);
