// The exchanges: ASCII text over the serial line, binary frames over the
// serial line (or modem) and over TCP.
#include "link/device_link.h"

#include "link/receive_demand.h"
#include "link/terminal_text.h"
#include "platform/event_wait.h"

#include <algorithm>

namespace qdeck {

namespace {

// Out-of-range retry counts or timeouts make an exchange return empty before any I/O takes place.
bool retries_valid(int retries) { return retries >= 0 && retries <= kMaxRetries; }
bool timeout_valid(int32_t ms) { return ms >= kMinExchangeTimeoutMs && ms <= kMaxTimeoutMs; }

// Puts the page control back as it was when the exchange began.
class PagesRestored {
public:
    // disable is true for binary frames and false for ASCII text; the previous state is restored
    // on every return path.
    PagesRestored(OperationView& v, bool disable) : view_(v), was_(v.pages_enabled())
    {
        if (disable)
            view_.set_pages_enabled(false);
    }
    ~PagesRestored()
    {
        if (view_.pages_enabled() != was_) // as it mostly is: no widget call for every exchange
            view_.set_pages_enabled(was_);
    }
    PagesRestored(const PagesRestored&) = delete;
    PagesRestored& operator=(const PagesRestored&) = delete;

private:
    OperationView& view_;
    bool was_;
};

std::string as_text(std::span<const uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

} // namespace

// Counts an exchange that waits for bytes: the receive buffers are not trimmed meanwhile.
class ExchangeScope {
public:
    // A friend-level counter: the destructor decrements it on every return path, including early
    // ones.
    explicit ExchangeScope(DeviceLink& l) : link_(l) { ++link_.exchanges_waiting_; }
    ~ExchangeScope() { --link_.exchanges_waiting_; }
    ExchangeScope(const ExchangeScope&) = delete;
    ExchangeScope& operator=(const ExchangeScope&) = delete;

private:
    DeviceLink& link_;
};

// Sends text and waits for an ACK, or for a NAK that a later ACK may still replace. The reply is
// the received text up to and including that mark. It returns empty on invalid input, a closed
// port or a failed write; a write failure discards any NAK reply from an earlier attempt.
std::string DeviceLink::send_ascii_command(const std::string& text, int retries, int32_t timeout_ms)
{
    PagesRestored pages(view_, false);
    if (!serial_open() || text.empty() || !retries_valid(retries) || !timeout_valid(timeout_ms))
        return {};
    const uint32_t limit = uint32_t(timeout_ms);
    // Marked before the first attempt, so a cancel made at any time during the exchange stops
    // further attempts.
    const WaitMark cancel = wait_mark();
    const uint32_t reply_ms = reply_limit(limit, retries);
    ExchangeScope waiting(*this);
    transmit_banner();
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    std::string reply;
    // retries+1 attempts in all: a retries value of 0 gives exactly one.
    for (int attempt = 0; attempt <= retries && !cancelled_since(cancel); ++attempt) {
        try {
            com232.FlushInBuffer();
            com232.FlushOutBuffer();
        } catch (...) {
        }
        // Cleared so that bytes left over from an earlier attempt cannot be taken as this reply.
        serial_reply.clear();
        if (!write_serial(bytes, limit))
            return {};
        turn_event_loop_once();
        if (window_.display_transmit())
            window_.terminal_line(terminal_text(bytes));
        wait_output_drained(com232, limit);

        // An ACK ends the exchange; a NAK is kept as the reply while a later ACK may still come.
        // Only the bytes that came since the last look can hold either: each byte is looked at once.
        bool accepted = false;
        size_t looked_at = 0;
        platform::wait_until(
            [&] {
                if (!serial_open() || serial_lost() || cancelled_since(cancel))
                    return true;
                // fresh bounds the reverse search to the bytes that arrived since the last look:
                // with 10 bytes already seen and 14 now present, the search covers the newest 4.
                const auto fresh = serial_reply.rend() - std::ptrdiff_t(std::min(looked_at, serial_reply.size()));
                looked_at = serial_reply.size();
                for (const uint8_t mark : {coms::ACK, coms::NAK}) {
                    // Searching from the newest byte finds the last mark; base() points just past
                    // it, so the reply includes the mark itself.
                    const auto last = std::find(serial_reply.rbegin(), fresh, mark);
                    if (last == fresh)
                        continue;
                    const auto end = last.base();
                    reply = as_text({serial_reply.begin(), end});
                    // The bytes taken as the reply are removed, and looked_at is set so that the
                    // remainder is not searched again.
                    serial_reply.erase(serial_reply.begin(), end);
                    looked_at = serial_reply.size();
                    accepted = mark == coms::ACK;
                    // ACK is tried first, so if both marks arrive together the ACK wins; a NAK
                    // returns false and keeps waiting.
                    return accepted;
                }
                return false;
            },
            reply_ms);
        note_abort(cancel, accepted || !reply.empty());
        if (accepted)
            return reply;
        if (serial_lost())
            close_com232();
        if (!serial_open())
            break;
    }
    return reply;
}

std::optional<coms::ReplyFrame> DeviceLink::send_frame_com232(std::span<const uint8_t> frame, int retries,
                                                              int32_t timeout_ms)
{
    // Checked before PagesRestored, so an invalid call leaves the page control untouched.
    if (frame.size() < coms::frame_header_size || !timeout_valid(timeout_ms) || !retries_valid(retries))
        return std::nullopt;
    PagesRestored pages(view_, true);
    bool opened_here = false;
    if (!serial_open()) {
        // Within an operation or a connect a lost link stays lost: no reply, at once.
        if (guard.busy() || connecting_)
            return std::nullopt;
        // Outside an operation a closed port is reconnected for this one exchange, and closed
        // again after it.
        ConnectClick();
        if (!state.connected || !serial_open())
            return std::nullopt;
        opened_here = true;
    }
    const uint32_t limit = uint32_t(timeout_ms);
    const WaitMark cancel = wait_mark();
    const uint32_t reply_ms = reply_limit(limit, retries);
    std::optional<coms::ReplyFrame> reply;
    {
        ExchangeScope waiting(*this);
        ReceiveDemand demand(com232);
        transmit_banner();
        try {
            com232.FlushInBuffer();
            com232.FlushOutBuffer();
        } catch (...) {
        }
        serial_reply.clear();
        // Attempts stop at the first parsed reply, after retries+1 tries, or on a cancel.
        for (int attempt = 0; attempt <= retries && !reply && !cancelled_since(cancel); ++attempt) {
            // A fresh parser per attempt carries this request's sequence number into
            // parse_reply_frame.
            coms::ReplyParser parser;
            parser.expected_sequence = coms::request_sequence(frame);
            if (!write_serial(frame, limit))
                break;
            turn_event_loop_once();
            wait_output_drained(com232, limit);
            if (window_.display_transmit())
                window_.terminal_line("  TX:  " + terminal_text(frame));
            platform::wait_until(
                [&] {
                    if (!serial_open() || serial_lost() || cancelled_since(cancel))
                        return true;
                    // Parsing waits until at least expected_length bytes are present.
                    if (!serial_reply.empty() && serial_reply.size() >= size_t(parser.expected_length))
                        reply = coms::parse_reply_frame(serial_reply, parser);
                    if (reply)
                        return true;
                    // Nothing can come of fewer bytes than the parser expects.
                    const size_t expected = size_t(parser.expected_length);
                    // Asks only for the missing bytes: with 12 expected and 5 received, it wants
                    // 7.
                    demand.want(expected - std::min(serial_reply.size(), expected));
                    return false;
                },
                reply_ms);
            note_abort(cancel, reply.has_value());
            if (serial_lost())
                close_com232(); // the device is gone: so is the link
            if (!serial_open())
                break;
        }
    }
    // A link opened for this exchange alone is closed again, so the caller sees the same state as
    // before.
    if (opened_here)
        click_disconnect();
    return reply;
}

std::optional<coms::ReplyFrame> DeviceLink::send_frame_tcp(std::span<const uint8_t> frame, int retries,
                                                           int32_t timeout_ms)
{
    if (frame.size() < coms::frame_header_size || !timeout_valid(timeout_ms) || !retries_valid(retries))
        return std::nullopt;
    PagesRestored pages(view_, true);
    bool opened_here = false;
    if (!tcp_link_up()) {
        // A link lost during a connect fails the connect; within an operation
        // the next exchange connects again, and the logoff reaches the device.
        if (connecting_)
            return std::nullopt;
        // Cleared so that an earlier cancel does not end the open wait at once.
        state.user_cancel = false;
        if (!open_com_tcp(settings.ip_text, settings.tcp_port, int32_t(kTcpConnectMs)))
            return std::nullopt;
        opened_here = true;
    }
    const uint32_t limit = uint32_t(timeout_ms);
    const WaitMark cancel = wait_mark();
    const uint32_t reply_ms = reply_limit(limit, retries);
    std::optional<coms::ReplyFrame> reply;
    {
        ExchangeScope waiting(*this);
        for (int attempt = 0; attempt <= retries && !reply && !cancelled_since(cancel); ++attempt) {
            turn_event_loop_once();
            if (!tcp_open())
                break;
            bool written = false;
            try {
                com_tcp.FlushInBuffer();
                com_tcp.FlushOutBuffer();
                // Cleared with each attempt, so a late reply to the previous try is not parsed as
                // this one's.
                tcp_receive.clear();
                written = put_bytes(com_tcp, frame, limit);
            } catch (...) {
            }
            if (!written)
                break;
            coms::ReplyParser parser;
            parser.expected_sequence = coms::request_sequence(frame);
            platform::wait_until(
                [&] {
                    if (!tcp_open() || cancelled_since(cancel))
                        return true;
                    if (tcp_receive.empty() || tcp_receive.size() < size_t(parser.expected_length))
                        return false;
                    reply = coms::parse_reply_frame(tcp_receive, parser);
                    return reply.has_value();
                },
                reply_ms);
            note_abort(cancel, reply.has_value());
            if (!tcp_open())
                break;
        }
    }
    // A link opened for this exchange alone is closed again.
    if (opened_here)
        close_com_tcp(kTcpCloseMs);
    return reply;
}

} // namespace qdeck
