#pragma once
// The device's side of the wire: it cuts requests out of the received bytes
// and builds its replies. Written apart from the program's frame code so that a
// fault in one is not mirrored by the other; only the key and logon tables are
// shared.

#include "support/simdevice/sim_types.h"

#include <optional>

namespace simdevice {

// Combines bytes with the shared key table (its own inverse).
void scramble(uint16_t key, Bytes& data);

namespace wire {
inline constexpr uint8_t mark[4] = {0x9A, 0x45, 0x7A, 0x1B};
inline constexpr size_t header_size = 32;
uint32_t be32(const uint8_t* p);
uint32_t sum(const uint8_t* p, size_t n);
// Header and payload with both checksums; the payload padded, and scrambled
// when bit 15 of the sequence says so.
Bytes frame(const uint8_t (&kind)[4], uint32_t sequence, uint32_t command, uint32_t argument, const Bytes& payload);
} // namespace wire

// The command word of an ASCII command text (class prefix and name), or nothing.
std::optional<uint32_t> ascii_command_word(const std::string& text, std::string* hex_tail);

class RequestReader {
public:
    explicit RequestReader(Transport t) : transport_(t) {}
    void feed(const uint8_t* data, size_t n) { buffer_.insert(buffer_.end(), data, data + n); }
    // The next complete request, or nothing while more bytes are needed.
    std::optional<Request> next();
    void clear() { buffer_.clear(); }

private:
    enum class Cut { wait, skip, took };
    Cut try_binary(Request& r);
    Cut try_ascii(Request& r);
    Cut try_srecord(Request& r);

    Transport transport_;
    Bytes buffer_;
};

uint32_t reply_code_for(uint32_t command);
Bytes binary_reply(uint32_t sequence, uint32_t command, int32_t result, const Bytes& payload);
std::string ascii_reply(const Reply& r);

} // namespace simdevice
