#include "util/byte_order.h"
#include "link/coms.h"

#include <algorithm>
#include <numeric>

namespace coms {
namespace {

uint32_t byte_sum(std::span<const uint8_t> b) { return std::accumulate(b.begin(), b.end(), uint32_t(0)); }

bool is_reply_code(uint32_t code)
{
    return std::find(std::begin(REPLY_CODES), std::end(REPLY_CODES), code) != std::end(REPLY_CODES);
}

// Sums of payload ranges in constant time, so that headers packed closer than
// their claimed payloads cost no more than their own bytes. Built on first use
// from the first payload's start; the cursor never goes back.
class PayloadSums {
public:
    explicit PayloadSums(std::span<const uint8_t> buffer) : buffer_(buffer) {}
    uint32_t sum(size_t from, size_t to)
    {
        if (prefix_.empty()) {
            base_ = from;
            prefix_.assign(buffer_.size() - base_ + 1, 0);
            for (size_t i = base_; i < buffer_.size(); ++i)
                prefix_[i - base_ + 1] = prefix_[i - base_] + buffer_[i];
        }
        return prefix_[to - base_] - prefix_[from - base_]; // modular, like the checksum
    }

private:
    std::span<const uint8_t> buffer_;
    size_t base_ = 0;
    std::vector<uint32_t> prefix_;
};

// The parser walks a cursor over the buffer and drops what it consumed once, on
// the way out: a call costs time linear in the bytes it looks at, whatever they are.
class Walk {
public:
    Walk(Bytes& buffer, ReplyParser& p) : buffer_(buffer), p_(p), sums_(buffer) {}

    size_t at() const { return at_; }
    size_t left() const { return buffer_.size() - at_; }

    // One step; false when it must wait for more bytes or has accepted a frame.
    bool step()
    {
        const bytes::In in = bytes::In(buffer_).subspan(at_);
        switch (p_.state) {
        case ReplyParser::searching: {
            const auto from = buffer_.begin() + std::ptrdiff_t(at_);
            const auto mark = std::search(from, buffer_.end(), FRAME_MARK.begin(), FRAME_MARK.end());
            if (mark == buffer_.end()) {
                // A mark may be split across reads: keep its possible start.
                at_ = buffer_.size() - 3;
                return false;
            }
            at_ = size_t(mark - buffer_.begin());
            p_.state = ReplyParser::at_mark;
            p_.expected_length = int32_t(frame_header_size);
            return true;
        }
        case ReplyParser::at_mark: {
            if (0u - byte_sum(in.first(header::header_checksum)) != bytes::get_be32(in, header::header_checksum))
                return discard(1);
            const uint32_t words = bytes::get_be32(in, header::words);
            if (words > max_payload_words || (words == 0 && bytes::get_be32(in, header::payload_checksum) != 0))
                return discard(frame_header_size);
            p_.payload_words = int32_t(words);
            p_.expected_length = int32_t(frame_header_size + 4 * words);
            p_.state = words > 0 ? ReplyParser::awaiting_payload : ReplyParser::payload_valid;
            return true;
        }
        case ReplyParser::awaiting_payload: {
            if (left() < size_t(p_.expected_length))
                return false;
            const uint32_t payload = sums_.sum(at_ + frame_header_size, at_ + size_t(p_.expected_length));
            if (0u - payload != bytes::get_be32(in, header::payload_checksum))
                return discard(frame_header_size);
            p_.state = ReplyParser::payload_valid;
            return true;
        }
        case ReplyParser::payload_valid: {
            const bool kind_ok = in[6] == 0x11 && in[7] == 0x43;
            const bool sequence_ok =
                p_.expected_sequence == 0 || bytes::get_be32(in, header::sequence) == p_.expected_sequence;
            if (!kind_ok || !sequence_ok || !is_reply_code(bytes::get_be32(in, header::command)))
                return discard(size_t(p_.expected_length));
            p_.state = ReplyParser::accepted;
            return false;
        }
        default: // a new search after an accepted frame
            reset();
            return true;
        }
    }

    // Cuts everything before the cursor, and the accepted frame at it, from the buffer.
    std::optional<ReplyFrame> finish()
    {
        std::optional<ReplyFrame> reply;
        size_t consumed = at_;
        if (p_.state == ReplyParser::accepted) {
            const size_t n = size_t(p_.expected_length);
            ReplyFrame f;
            f.bytes.assign(buffer_.begin() + std::ptrdiff_t(at_), buffer_.begin() + std::ptrdiff_t(at_ + n));
            const bytes::In in(f.bytes);
            f.kind = bytes::get_be32(in, header::kind);
            f.sequence = bytes::get_be32(in, header::sequence);
            f.command = bytes::get_be32(in, header::command);
            f.result = int32_t(bytes::get_be32(in, header::argument));
            f.words = bytes::get_be32(in, header::words);
            reply = std::move(f);
            consumed += n;
        }
        buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(consumed));
        p_.buffered = int32_t(buffer_.size());
        return reply;
    }

private:
    bool discard(size_t n)
    {
        at_ += std::min(n, left());
        reset();
        return true;
    }
    void reset()
    {
        p_.state = ReplyParser::searching;
        p_.expected_length = int32_t(frame_header_size);
        p_.payload_words = 0;
    }

    Bytes& buffer_;
    ReplyParser& p_;
    PayloadSums sums_;
    size_t at_ = 0;
};

} // namespace

std::optional<ReplyFrame> parse_reply_frame(Bytes& buffer, ReplyParser& p)
{
    Walk walk(buffer, p);
    if (p.state == ReplyParser::accepted)
        walk.step();
    while (walk.left() >= frame_header_size && walk.step()) {
    }
    return walk.finish();
}

} // namespace coms
