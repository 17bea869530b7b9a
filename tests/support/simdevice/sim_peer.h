#pragma once
// The other end of the device's wire, written with the device's own rules, so
// that tests of the device need not lean on the program's codec.

#include "support/simdevice/sim_types.h"

#include <optional>

namespace simdevice {

struct ReplyFrame {
    uint32_t sequence = 0;
    uint32_t code = 0;
    int32_t result = 0;
    Bytes payload; // unscrambled, padding included
};

// A request frame; bit 15 of the sequence is set (and the payload scrambled) when asked.
Bytes request_frame(uint32_t command, const Bytes& payload, int32_t argument, uint16_t sequence, bool scrambled);
// SOH, the command text, the payload as hex pairs with their checksum, EOT.
std::string ascii_request(const std::string& text, const Bytes& payload = {});
// The 64-byte logon block for a slot 0..3.
Bytes logon_block(uint8_t slot, const std::string& password);
// Cuts the first sound reply frame out of `buffer`, dropping what comes before
// it or fails its checks; nothing while a frame is still incomplete.
std::optional<ReplyFrame> take_reply(Bytes& buffer);

} // namespace simdevice
