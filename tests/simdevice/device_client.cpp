/*
 * Runs request and reply exchanges for the tests: transact writes one frame and gives read_reply a
 * parser set to that frame's sequence, and read_reply parses received until a reply is accepted,
 * the link closes or the deadline passes.
 */
#include "device_client.h"

std::optional<coms::ReplyFrame> DeviceClient::read_reply(coms::ReplyParser& parser, int timeout_ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        if (!received.empty())
            if (auto r = coms::parse_reply_frame(received, parser))
                return r;
        const int left = ms_left(end);
        // A read that brings nothing ends the wait only at end of stream or once the deadline has
        // passed; otherwise the loop reads again.
        if (left == 0 || (!read_some(left) && (at_end() || ms_left(end) == 0)))
            return std::nullopt;
    }
}

std::optional<coms::ReplyFrame> DeviceClient::transact(const coms::Bytes& frame, int timeout_ms)
{
    coms::ReplyParser parser;
    parser.expected_sequence = coms::request_sequence(frame);
    if (!write(frame))
        return std::nullopt;
    return read_reply(parser, timeout_ms);
}
