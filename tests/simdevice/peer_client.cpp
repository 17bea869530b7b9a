/*
 * Runs request and reply exchanges with the simulated device through the simdevice codec, on top
 * of RawLink's descriptor and its shared received buffer. transact numbers and writes a binary
 * request, then reply_to parses replies off that buffer until one echoes the number. ascii writes
 * a text command and reads the reply up to ACK or NAK, and ascii_reply_data turns that reply's hex
 * pairs into bytes.
 */
#include "peer_client.h"

std::optional<simdevice::ReplyFrame> PeerClient::transact(const Call& call, int timeout_ms)
{
    // Only the low 15 bits go out, so a counter value of 0x8001 is sent as sequence 0x0001.
    const uint16_t sequence = next_sequence_++ & 0x7FFF;
    if (!write(simdevice::request_frame(call.command, call.payload, call.argument, sequence, call.scrambled)))
        return std::nullopt;
    return reply_to(sequence, timeout_ms);
}

std::optional<simdevice::ReplyFrame> PeerClient::reply_to(uint16_t sequence, int timeout_ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        while (auto reply = simdevice::take_reply(received))
            if ((reply->sequence & 0x7FFF) == sequence)
                return reply;
        if (!read_some(ms_left(end)) && (at_end() || ms_left(end) == 0))
            return std::nullopt;
    }
}

int32_t PeerClient::logon(const std::string& password)
{
    const auto r = transact({0x30001, simdevice::logon_block(1, password), 0, true});
    return r ? r->result : -101;
}

std::string PeerClient::ascii(const std::string& text, const simdevice::Bytes& payload, int timeout_ms)
{
    if (!write(simdevice::ascii_request(text, payload)))
        return {};
    return read_text_until("\x06\x15", timeout_ms);
}

simdevice::Bytes ascii_reply_data(const std::string& reply)
{
    simdevice::Bytes out;
    const size_t soh = reply.find('\x01');
    if (soh == std::string::npos)
        return out;
    // Each byte takes two characters after SOH, up to ACK; a lone trailing character is never
    // read.
    for (size_t i = soh + 1; i + 1 < reply.size() && reply[i] != '\x06'; i += 2)
        out.push_back(uint8_t(std::stoi(reply.substr(i, 2), nullptr, 16)));
    return out;
}
