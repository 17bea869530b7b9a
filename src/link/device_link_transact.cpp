// The one transaction every device command goes through, and the user session.
#include "link/device_link.h"

#include "platform/prompts.h"
#include "util/quor_utils_text.h"
#include "util/quor_utils_ticks.h"

namespace qdeck {

namespace {

// The result an ASCII exchange reports when its reply holds a NAK but no ACK.
constexpr int32_t kNakResult = -1;

// A command whose first byte is SOH goes the ASCII way; every other command goes the binary way.
bool is_ascii_frame(std::span<const uint8_t> command) { return !command.empty() && command[0] == coms::SOH; }

Bytes hex_pairs(const std::string& text)
{
    Bytes out;
    // Reads two characters at a time and drops an odd last one: "0A1" yields one byte, from "0A".
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(uint8_t(QuorUtils::hex_to_int(text.substr(i, 2))));
    return out;
}

// The reply of an accepted binary frame as its caller wants it.
Bytes binary_reply(const coms::ReplyFrame& frame, int32_t min_result)
{
    // A negative minimum asks for the whole received frame, whatever its result.
    if (min_result < 0)
        return frame.bytes;
    // The reply is empty, but `state.last_result`, set by `transact`, still holds the device's
    // number.
    if (frame.result < min_result)
        return {};
    // An accepted frame with no data words returns the single ACK byte, so success is never an
    // empty reply.
    if (frame.words == 0)
        return Bytes{coms::ACK};
    return frame.plain_payload();
}

} // namespace

DeviceLink::AsciiOutcome DeviceLink::ascii_transaction(std::span<const uint8_t> command, int retries,
                                                       uint32_t timeout_ms)
{
    AsciiOutcome out;
    if (state.tcp_link)
        return out; // the ASCII protocol lives on the serial line only
    const std::string text =
        send_ascii_command(std::string(command.begin(), command.end()), retries, int32_t(timeout_ms));
    // Everything before the first ACK is the reply. With no ACK, a NAK alone sets the result.
    const size_t ack = text.find(char(coms::ACK));
    if (ack == std::string::npos) {
        if (text.find(char(coms::NAK)) != std::string::npos)
            out.result = kNakResult;
        return out;
    }
    out.result = 0;
    std::string body = ack == 0 ? text : text.substr(0, ack);
    // When ACK leads the text, the whole text is kept unparsed. Otherwise SOH is cut off first:
    // SOH "0A1B" ACK gives body "0A1B", which becomes the bytes 0x0A and 0x1B.
    if (body.size() >= 2 && ack != 0) {
        if (const size_t soh = body.find(char(coms::SOH)); soh != std::string::npos && soh + 1 < body.size())
            body = body.substr(soh + 1);
        // Cutting at SOH can leave a single character, which yields no pair and falls to the raw
        // copy below.
        if (Bytes data = hex_pairs(body); !data.empty()) {
            out.reply = std::move(data);
            return out;
        }
    }
    // Reached when ACK led the text or the body is under two characters; those characters are
    // returned unchanged.
    out.reply.assign(body.begin(), body.end());
    return out;
}

std::optional<coms::ReplyFrame> DeviceLink::binary_exchange(std::span<const uint8_t> frame, int retries,
                                                            uint32_t timeout_ms)
{
    // TCP always refreshes the idle stamp; the serial port does so only for the modem.
    if (state.tcp_link) {
        stamp_idle();
        return send_frame_tcp(frame, retries, int32_t(timeout_ms));
    }
    if (state.modem_link)
        stamp_idle();
    return send_frame_com232(frame, retries, int32_t(timeout_ms));
}

// `state.last_result` is set on every path. It stays 0 when the time-out is refused or the command
// is under four bytes. Otherwise it takes the ASCII result, `kNotOnAsciiLink`, `kNoReply`, or the
// frame's result.
Bytes DeviceLink::transact(std::span<const uint8_t> command, int retries, int32_t min_result, int32_t timeout_ms)
{
    state.last_result = 0;
    const auto limit = transaction_timeout(timeout_ms, medium(), TimeoutEntry::transact);
    if (!limit || command.size() < 4)
        return {};
    if (is_ascii_frame(command)) {
        AsciiOutcome a = ascii_transaction(command, retries, *limit);
        state.last_result = a.result;
        return std::move(a.reply);
    }
    if (!state.binary_protocol) {
        // The device speaks ASCII only: a binary command is not sent at all.
        state.last_result = coms::kNotOnAsciiLink;
        return {};
    }
    const auto frame = binary_exchange(command, retries, *limit);
    // `kNoReply` stands when no frame came, and the frame's own result replaces it otherwise.
    state.last_result = coms::kNoReply;
    if (!frame)
        return {};
    state.last_result = frame->result;
    return binary_reply(*frame, min_result);
}

// Like `transact`, but `state.last_result` is left untouched. The payload is filled only when the
// reply carries words, with no single ACK byte in its place.
FrameReply DeviceLink::transact_frame(std::span<const uint8_t> frame, int retries, int32_t timeout_ms)
{
    FrameReply out;
    const auto limit = transaction_timeout(timeout_ms, medium(), TimeoutEntry::transact_frame);
    if (!limit || frame.size() < 4)
        return out;
    if (is_ascii_frame(frame)) {
        AsciiOutcome a = ascii_transaction(frame, retries, *limit);
        out.result = a.result;
        out.payload = std::move(a.reply);
        return out;
    }
    if (!state.binary_protocol) {
        out.result = coms::kNotOnAsciiLink;
        return out;
    }
    const auto reply = binary_exchange(frame, retries, *limit);
    if (!reply)
        return out;
    out.result = reply->result;
    if (reply->words > 0)
        out.payload = reply->plain_payload();
    return out;
}

int32_t DeviceLink::user_logon(const std::string& password)
{
    if (password.size() < 4) {
        platform::inform("", "Invalid User Password\n\nCannot logon to the Encoder/Decoder\n\nEnter a valid password "
                            "and try again");
        return -1;
    }
    // The slot is the low two bits of the tick count, so 0 to 3.
    const int slot = int(QuorUtils::ticks_elapsed(0) & 3);
    const Bytes block = coms::build_login_block(slot, filler_file, password);
    const Bytes frame = coms::build_frame(coms::CMD_LOGON, block, 0, 1);
    // A result under `kFirstSession` yields an empty reply, so the number is read back from
    // `state.last_result`.
    transact(frame, 1, kFirstSession, 0);
    const int32_t result = state.last_result;
    // ABORT ended it before the device answered: the operator's stop, not a failure.
    if (result < kFirstSession && !(result == coms::kNoReply && abort_met_silence())) {
        std::string text = coms::error_text(result, state);
        if (text.empty())
            text = "User Logon Error\n\nThe User could not logon to the Encoder/Decoder";
        platform::inform("", text);
    }
    return result;
}

void DeviceLink::user_logoff(int32_t session)
{
    // Numbers under `kFirstSession` mean no session, so nothing is sent.
    if (session < kFirstSession)
        return;
    const Bytes frame = coms::build_int_command(coms::CMD_LOGOFF, 4, uint32_t(session), 0, session);
    // A fixed 7000 ms time-out; the reply and its result are not checked.
    transact(frame, 1, 0, 7000);
}

} // namespace qdeck
