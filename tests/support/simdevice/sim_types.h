#pragma once
// Types of the simulated device: what it received and what it answers.

#include <cstdint>
#include <string>
#include <vector>

namespace simdevice {

using Bytes = std::vector<uint8_t>;

inline constexpr uint8_t SOH = 0x01, EOT = 0x04, ACK = 0x06, NAK = 0x15, ESC = 0x1B;

enum class Transport { tcp, serial };
enum class Profile {
    current,      // binary protocol, logon sessions
    older_binary, // 6.95 and below: older query commands, session 0, no logon
    ascii_only,   // answers ASCII commands only
};
enum class Mode { application, boot_loader };

// One request as the device received it.
struct Request {
    enum class Form {
        binary, // a binary frame
        ascii,  // SOH ... EOT
        line,   // a boot-loader line: S-record or ESC
    };
    Transport transport = Transport::tcp;
    Form form = Form::binary;
    uint32_t command = 0;  // binary command word, or the word of a known ASCII command
    uint32_t sequence = 0; // binary: the sequence field as sent
    int32_t argument = 0;
    bool scrambled = false;
    Bytes payload;         // binary: unscrambled, padding included; ASCII: decoded hex
    std::string text;      // ASCII: the text between SOH and EOT; line: the line
    std::string problem;   // empty when the request was well formed
    Bytes raw;             // the bytes as received
};

// What a handler answers. A binary request gets a frame with `result` and
// `payload`; an ASCII request gets NAK for a negative result, else ACK with the
// payload as hex digit pairs after a SOH; `text` replaces either when set.
// `drop_link`: a TCP link goes down `drop_after_ms` after the reply has left.
struct Reply {
    bool silent = false;
    int32_t result = 1;
    Bytes payload;
    bool has_text = false;
    std::string text;
    bool drop_link = false;
    int drop_after_ms = 0;

    static Reply ok(Bytes payload = {}) { return Reply{false, 1, std::move(payload), false, {}, false, 0}; }
    static Reply error(int32_t code) { return Reply{false, code, {}, false, {}, false, 0}; }
    static Reply none() { return Reply{true, 0, {}, false, {}, false, 0}; }
    static Reply raw_text(std::string t) { return Reply{false, 0, {}, true, std::move(t), false, 0}; }
    static Reply ok_then_drop(int after_ms) { return Reply{false, 1, {}, false, {}, true, after_ms}; }
};

// Faults injected on command; each applies to the next `times` matching requests.
struct Fault {
    enum class Kind {
        silence,       // no reply
        delay,         // reply after `delay_ms`
        garbage,       // `garbage` bytes before the reply
        nak,           // ASCII: a NAK; binary: a reply with result `nak_result`
        split,         // the reply in `pieces` writes, `delay_ms` apart
        wrong_sequence,// the reply carries another sequence
        disconnect,    // the first `cut_after` bytes of the reply, then the link drops
    };
    static constexpr uint32_t any_command = 0xFFFFFFFF;
    Kind kind = Kind::silence;
    uint32_t command = any_command;
    int times = 1; // below 0: every matching request
    int skip = 0;  // matching requests let through before the fault applies
    int delay_ms = 0;
    Bytes garbage{0x55, 0xAA, 0x9A, 0x45, 0x00};
    int32_t nak_result = -2;
    int pieces = 2;
    size_t cut_after = 16;
    std::string text_prefix = {}; // when set: only requests whose text (ASCII or line) starts with it
};

} // namespace simdevice
