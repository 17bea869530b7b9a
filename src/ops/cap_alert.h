#pragma once
// CAP alerts: the message with its 24-byte header, sent over Ethernet, its
// English and Spanish audio streamed raw to the network board's audio port,
// and the start that names the message by its time-stamp.

#include "config/endec_log_time.h"
#include "link/device_link.h"
#include "link/device_operation.h"
#include "link/operation_view.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qdeck {

inline constexpr uint32_t kCapMagic = 0x0A014141;
inline constexpr size_t kCapHeaderSize = 24;
inline constexpr uint32_t kLoopedAudioLength = 86400;
inline constexpr size_t kCapTextLimit = 1800;
inline constexpr size_t kMinCapHeader = 42;
// Device seconds (since 2000) within which the PC clock is believed.
inline constexpr int64_t kFirstCapSecond = 144392400, kEndCapSecond = 1577941200;

// The panel's texts as Latin-1 bytes, and its flags.
struct CapAlert {
    std::string eas_header;
    std::string call_sign;
    std::string english;
    std::string spanish;
    bool must_carry = false;
    bool loop_english = false;
};

// Line ends as the device wants them: every line feed, bare or not, becomes CR LF.
std::string crlf_lines(const std::string& text);
// Seconds since 1970 for the header; 0 when the clock lies outside the trusted span.
uint32_t cap_time_stamp(const endec_log::DateTime& utc);
// The whole message: header, then call sign, EAS header, English and Spanish
// text, each cut to the length its header field holds. `english_audio` is
// already 86400 for a looped stream.
Bytes build_cap_audio_header(const CapAlert& alert, uint32_t english_audio, uint32_t spanish_audio,
                             const endec_log::DateTime& utc);

// Where the chosen audio of each language waits, converted, in the data folder.
std::string cap_audio_path(bool spanish);

struct CapSend {
    CapAlert alert;
    bool english_audio = false; // edit_cap_audio names a file
    bool spanish_audio = false;
    uint16_t audio_port = 59919; // spin_audio_tcp_port
    std::function<endec_log::DateTime()> utc_now = [] { return endec_log::DateTime{}; };
};
void click_send_cap_msg(DeviceLink& link, OperationView& view, const CapSend& send);

inline constexpr uint32_t kStreamBlock = 4096;
inline constexpr uint32_t kLoopPauseMs = 125;
// How a stream ended: whole, by the operator's ABORT (already said), or cut
// short by a failure, with the reason for the operator (empty when a message
// has already said it).
struct StreamEnd {
    enum Kind { whole, aborted, failed } kind = whole;
    std::string reason;
};
// Streams `length` bytes of `path` to the audio port over one connection;
// slot 1..3 asks the board to record it there first. A connection that ends
// before the last byte fails the stream: it is never resumed on another.
StreamEnd stream_cap_audio(DeviceLink& link, DeviceOperation& op, bool loop, int slot, const std::string& path,
                           uint32_t length, uint16_t audio_port);

} // namespace qdeck
