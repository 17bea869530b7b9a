#pragma once
// Command frames for the device and the replies that come back. Nothing here
// touches a port: builders return the bytes to send (empty when the request is
// impossible, so the caller sends nothing), and the parser consumes a receive
// buffer that the caller keeps appending to.

#include "link/command_words.h"
#include "link/link_state.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace coms {

using Bytes = std::vector<uint8_t>;

inline constexpr std::array<uint8_t, 4> FRAME_MARK{0x9A, 0x45, 0x7A, 0x1B};
inline constexpr size_t frame_header_size = 32;
inline constexpr size_t max_binary_payload = 8192;
inline constexpr uint32_t max_payload_words = 2048;
inline constexpr size_t max_ascii_payload = 4096;
inline constexpr uint32_t sequence_scrambled = 0x8000;
inline constexpr size_t logon_block_size = 64;

// Offsets of the fields of the 32-byte header.
namespace header {
inline constexpr size_t mark = 0, kind = 4, sequence = 8, command = 12, argument = 16, words = 20,
                        payload_checksum = 24, header_checksum = 28;
}

inline constexpr uint8_t SOH = 0x01, EOT = 0x04, ACK = 0x06, NAK = 0x15, ESC = 0x1B;

// kind 0: binary; above 0: binary with scrambled payload; below 0: ASCII form
// (the argument is not carried).
Bytes build_frame(uint32_t command, std::span<const uint8_t> payload, int32_t argument, int kind);
// Payload = the low `width` bytes (0..4) of `value`, most significant first.
Bytes build_int_command(uint32_t command, int width, uint32_t value, int kind, int32_t argument);
std::string build_ascii_command(uint32_t command, std::span<const uint8_t> payload);
// The 64-byte logon block; empty for an empty password or a slot outside 0..3.
// Filler comes from `filler_file` at an offset taken from the tick count.
Bytes build_login_block(int slot, const std::string& filler_file, std::string_view password);

// The sequence field of a built request (0 for anything shorter than a header).
uint32_t request_sequence(std::span<const uint8_t> frame);

// One per exchange, reset before each attempt.
struct ReplyParser {
    enum State : int32_t { searching = 0, at_mark = 1, awaiting_payload = 2, payload_valid = 3, accepted = 4 };
    int32_t state = searching;
    uint32_t expected_sequence = 0; // 0 accepts any sequence
    int32_t expected_length = int32_t(frame_header_size);
    int32_t payload_words = 0;
    int32_t buffered = 0;
};

struct ReplyFrame {
    uint32_t kind = 0;
    uint32_t sequence = 0;
    uint32_t command = 0;
    int32_t result = 0;
    uint32_t words = 0;
    Bytes bytes; // header and payload as received

    std::span<const uint8_t> payload() const;
    // The payload, unscrambled when the sequence says it was scrambled.
    Bytes plain_payload() const;
};

// Consumes bytes from the front of `buffer`; returns an accepted reply, or
// nothing while more bytes are needed. Bad bytes are discarded.
std::optional<ReplyFrame> parse_reply_frame(Bytes& buffer, ReplyParser& parser);

// The operator's text for a result code; empty for 0 and above.
std::string error_text(int32_t code, const LinkState& link);

} // namespace coms
