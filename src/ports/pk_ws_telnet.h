#pragma once
// Telnet on a socket connection: options negotiated by a fixed table, IAC and
// CR/NUL handling in both directions. The state carries from one read (or
// write) to the next, so a command split across reads is still understood.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace PkWnsock {

constexpr uint8_t kIAC = 255, kDONT = 254, kDO = 253, kWONT = 252, kWILL = 251, kSB = 250, kSE = 240;
constexpr uint8_t kOptBinary = 0, kOptEcho = 1, kOptSuppressGoAhead = 3, kOptTerminalType = 24;
// A sub-negotiation longer than this is dropped.
constexpr size_t kMaxSubnegotiation = 512;

class TTelnetCodec {
public:
    // Option states: 0 off, 1 requested by us, 2 agreed.
    enum : uint8_t { tsOff = 0, tsRequested = 1, tsAgreed = 2 };

    // Received bytes: the application's bytes go to `out`, negotiation
    // replies (to be sent as they are) to `replies`.
    void Receive(const uint8_t* in, size_t n, std::vector<uint8_t>& out, std::vector<uint8_t>& replies);
    // Bytes to send, encoded into `out` while it holds at most `space` bytes;
    // returns how many input bytes were taken.
    size_t Encode(const uint8_t* in, size_t n, size_t space, std::vector<uint8_t>& out);

    bool BinaryAgreed() const { return state_[0] == tsAgreed; }
    uint8_t OptionState(uint8_t option) const;
    void SetOptionState(uint8_t option, uint8_t state);
    void Reset();

    std::string TerminalType = "vt100";
    // Dispatch-log entry of a received command or a reply: subtype and option.
    std::function<void(uint16_t subtype, uint8_t option)> Log;

private:
    enum class In { data, cr, iac, option, sub, sub_iac };
    void Option(uint8_t command, uint8_t option, std::vector<uint8_t>& replies);
    void Reply(uint8_t command, uint8_t option, std::vector<uint8_t>& replies);
    void EndSubnegotiation(std::vector<uint8_t>& replies);
    void Note(uint16_t subtype, uint8_t option);
    int Index(uint8_t option) const;

    In in_ = In::data;
    uint8_t command_ = 0;
    uint8_t state_[3] = {tsOff, tsOff, tsOff}; // binary, echo, suppress go-ahead
    std::vector<uint8_t> sub_;
    bool cr_sent_last_ = false; // a CR ended the last write: its NUL is still owed unless LF follows
};

} // namespace PkWnsock
