/*
 * Cuts the device's requests out of received bytes and builds its replies. A RequestReader
 * collects fed bytes, and next() looks at the first buffered byte to choose a binary frame, an
 * SOH…EOT text, an S-record line, a run of spaces or a lone ESC. Only binary frames are read on
 * TCP. A binary frame is a 32-byte header followed by 4-byte words; its two checksums are stored
 * negated, so that a plain byte sum plus the stored word wraps to zero. When bit 15 of the
 * sequence is set, the payload is scrambled with the shared key table. A bad checksum or bad
 * digits do not stop the cut: the request is still returned, with the fault named in its problem
 * field.
 */
#include "support/simdevice/sim_wire.h"

#include "util/crypto_tables.h"
#include "util/quor_utils_text.h"

#include <algorithm>
#include <array>

namespace simdevice {
namespace {

using wire::be32;
using wire::header_size;
using wire::mark;
using wire::sum;

// Most bytes kept while an SOH text still lacks its EOT; past this, try_ascii gives up on that SOH
// so that next() drops it.
constexpr size_t max_unterminated_text = 20000;

// Writes v big-endian into b[off..off+3], which must already exist; 0x01020304 becomes 01 02 03
// 04.
void put_be32(Bytes& b, size_t off, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[off + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

} // namespace

namespace wire {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Sum of the bytes modulo 2^32; bytes 01 02 give 3, and the stored checksum is then 0xFFFFFFFD.
uint32_t sum(const uint8_t* p, size_t n)
{
    uint32_t s = 0;
    for (size_t i = 0; i < n; ++i)
        s += p[i];
    return s;
}

Bytes frame(const uint8_t (&kind)[4], uint32_t sequence, uint32_t command, uint32_t argument, const Bytes& payload)
{
    Bytes body = payload;
    // Pads with zeros to whole words, because the header counts 4-byte words: a 5-byte payload
    // goes out as 8 bytes, word count 2.
    body.resize((body.size() + 3) / 4 * 4, 0);
    // Scrambling follows padding, so the pad bytes are scrambled too, and the payload checksum
    // below covers the bytes as sent.
    if (sequence & 0x8000)
        scramble(uint16_t(sequence), body);
    Bytes f(header_size, 0);
    std::copy(std::begin(mark), std::end(mark), f.begin());
    std::copy(std::begin(kind), std::end(kind), f.begin() + 4);
    put_be32(f, 8, sequence);
    put_be32(f, 12, command);
    put_be32(f, 16, argument);
    put_be32(f, 20, uint32_t(body.size() / 4));
    // Unsigned negation, so that the receiver's sum of the body plus this word is zero.
    put_be32(f, 24, 0u - sum(body.data(), body.size()));
    // The header checksum covers bytes 0..27, including the payload checksum at 24, so it has to
    // be written last.
    put_be32(f, 28, 0u - sum(f.data(), 28));
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

} // namespace wire

namespace {

// One command class: its number, the ASCII prefix that starts its texts, and its command names by
// index within the class.
struct NameClass {
    uint32_t cls;
    const char* prefix;
    std::vector<const char*> names; // by command index; "" has no ASCII form
};

// The device's own copy of the ASCII command names.
const std::vector<NameClass>& name_classes()
{
    // Built once, on first use. Lookups try the classes in this order and the names in index
    // order, and take the first match.
    static const std::vector<NameClass> t{
        {1, "QDK+|", {"", "BTLDR|", "ENCODE|", "RESET|", "ABORT|", "", "", "PLYLAMSG|"}},
        {2, "ADEV|", {"", "SILENT|", "ATTPLAY|"}},
        {3, "DEVS|", {"", "XFRQLAN|"}},
        {4, "SCFG|", {"", "BAUD|", "", "", "", "RTCSET|", "XRTCTIME|"}},
        {5, "SQRY|", {"", "BTLDRVER|", "DSPVER|", "SYSVER|", "XVERSYS|", "TUSR VER|", "ELOGSIZE|", "ELOGQRY|",
                      "EVTQRY|", "SCOQRY|", "EFSKQRY|", "SYSQRY|", "AUDIOQRY|", "AXPQRY|", "TTLQRY|", "CGRECQRY|",
                      "TUNEQRY|", "QTELQRY|", "DIGTLQRY|", "TUSERQRY|"}},
    };
    return t;
}

} // namespace

// XORs each byte with two table entries, i and j = 1024 + i, where i starts at the key's low 10
// bits and wraps within 0..1023. Key 0x8005 starts at i = 5 and j = 1029. Key bits above bit 9 do
// not change the stream, and a second pass restores the data. The table needs 2048 entries.
void scramble(uint16_t key, Bytes& data)
{
    const auto& t = crypto_tables::key_table();
    unsigned i = key & 0x3FFu, j = 1024 + i;
    for (auto& b : data) {
        b = uint8_t(b ^ t[i] ^ t[j]);
        i = (i + 1) & 0x3FF;
        if (++j == 2048)
            j = 1024;
    }
}

// "PING" alone is word 0. Otherwise the first class whose prefix starts the text is used, with the
// first non-empty name that starts the rest; the word is class << 16 | index. "SCFG|BAUD|7" gives
// 0x40001 with tail "7". Index 0 is never matched.
std::optional<uint32_t> ascii_command_word(const std::string& text, std::string* tail)
{
    if (text == "PING") {
        if (tail)
            tail->clear();
        return 0u;
    }
    for (const auto& c : name_classes()) {
        const std::string prefix = c.prefix;
        // A prefix longer than the text compares unequal, so short texts fall through.
        if (text.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string rest = text.substr(prefix.size());
        for (size_t i = 1; i < c.names.size(); ++i) {
            const std::string name = c.names[i];
            if (!name.empty() && rest.compare(0, name.size(), name) == 0) {
                if (tail)
                    *tail = rest.substr(name.size());
                return c.cls << 16 | uint32_t(i);
            }
        }
    }
    return std::nullopt;
}

RequestReader::Cut RequestReader::try_binary(Request& r)
{
    const size_t have = buffer_.size();
    // Compares only as many marker bytes as are buffered, so a marker cut short at the end of the
    // buffer waits instead of being skipped.
    if (!std::equal(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(std::min<size_t>(have, 4)), mark))
        return Cut::skip;
    if (have < header_size)
        return Cut::wait;
    const uint8_t* h = buffer_.data();
    r.form = Request::Form::binary;
    r.sequence = be32(h + 8);
    r.command = be32(h + 12);
    r.argument = int32_t(be32(h + 16));
    // The sum of bytes 0..27 plus the stored word must wrap to zero.
    if (sum(h, 28) + be32(h + 28) != 0) {
        r.problem = "header checksum";
        r.raw.assign(h, h + header_size);
        // Only one byte is dropped, so that a real marker inside the rejected header is found on
        // the next call.
        buffer_.erase(buffer_.begin()); // search on from the next byte
        return Cut::took;
    }
    const uint32_t words = be32(h + 20);
    // At most 2048 words (8192 bytes). A larger count drops the whole header, because its length
    // cannot be believed.
    if (words > 2048) {
        r.problem = "word count";
        r.raw.assign(h, h + header_size);
        buffer_.erase(buffer_.begin(), buffer_.begin() + header_size);
        return Cut::took;
    }
    // Three words, for example, make a 44-byte frame; nothing is cut until all of it is buffered.
    const size_t total = header_size + 4 * size_t(words);
    if (have < total)
        return Cut::wait;
    r.raw.assign(h, h + total);
    r.payload.assign(h + header_size, h + total);
    buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(total));

    // The expected last kind byte depends on whether the command is below 0x90000. Both checks
    // look at the payload as received, before it is descrambled.
    const uint8_t kind_last = r.command < 0x90000 ? 0x70 : 0x78;
    if (sum(r.payload.data(), r.payload.size()) + be32(r.raw.data() + 24) != 0)
        r.problem = "payload checksum";
    else if (r.raw[4] != 0x11 || r.raw[5] != 0x43 || r.raw[6] != 0x45 || r.raw[7] != kind_last)
        r.problem = "kind bytes";
    // Descrambled only after the checks, since the sender's checksum covers the scrambled bytes.
    r.scrambled = (r.sequence & 0x8000) != 0;
    if (r.scrambled)
        scramble(uint16_t(r.sequence), r.payload);
    return Cut::took;
}

RequestReader::Cut RequestReader::try_ascii(Request& r)
{
    // A command is printable text between SOH and EOT; an SOH followed by
    // anything else is noise, and what follows it is read afresh.
    auto eot = buffer_.begin() + 1;
    // Any byte outside 32..126 before the EOT makes this a skip, so next() drops only the SOH and
    // rescans from the byte after it.
    for (; eot != buffer_.end() && *eot != EOT; ++eot)
        if (*eot < 32 || *eot > 126)
            return Cut::skip;
    // Without an EOT yet, waits for more bytes unless the buffer has grown past the limit.
    if (eot == buffer_.end())
        return buffer_.size() > max_unterminated_text ? Cut::skip : Cut::wait;
    // SOH directly followed by EOT carries no command and is skipped.
    if (eot == buffer_.begin() + 1)
        return Cut::skip;
    r.form = Request::Form::ascii;
    r.raw.assign(buffer_.begin(), eot + 1);
    r.text.assign(buffer_.begin() + 1, eot);
    buffer_.erase(buffer_.begin(), eot + 1);

    std::string tail;
    const auto word = ascii_command_word(r.text, &tail);
    // Text that names no known command keeps Fault::any_command as its command.
    r.command = word.value_or(Fault::any_command);
    // An odd-length tail is not hex pairs, so it is kept as a literal value inside the text.
    if (!word || tail.empty() || tail.size() % 2)
        return Cut::took; // no payload, or a literal value such as "SCFG|BAUD|7"
    // The last pair is the check, 255 minus the low byte of the sum of the others: "0A0B" needs
    // check EA, since 0x0A + 0x0B = 0x15 and 255 − 21 = 234. The payload is kept even when the
    // check fails.
    auto digits = QuorUtils::hex_bytes(tail);
    if (!digits) {
        r.problem = "ascii digits";
    } else if (digits->size() < 2) {
        r.problem = "ascii checksum";
    } else {
        const uint8_t check = digits->back();
        digits->pop_back();
        if (uint8_t(255 - sum(digits->data(), digits->size())) != check)
            r.problem = "ascii checksum";
        r.payload = std::move(*digits);
    }
    return Cut::took;
}

// An S-record is 'S', a type digit and two hex length characters, followed by that many byte
// pairs. "S113…" counts 0x13 = 19 bytes, 4 + 38 = 42 characters. The line end after it is left for
// next() to drop.
RequestReader::Cut RequestReader::try_srecord(Request& r)
{
    if (buffer_.size() < 4)
        return Cut::wait;
    const auto len = QuorUtils::hex_bytes(std::string(buffer_.begin() + 2, buffer_.begin() + 4));
    // Goes on only when both length characters are hex and the type character is a digit.
    if (!len || buffer_[1] < '0' || buffer_[1] > '9')
        return Cut::skip;
    const size_t total = 4 + 2 * size_t((*len)[0]);
    if (buffer_.size() < total)
        return Cut::wait;
    r.form = Request::Form::line;
    r.text.assign(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(total));
    r.raw.assign(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(total));
    buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(total));
    // Skips 'S' and the type digit. All decoded bytes, count through checksum, must sum to 0xFF in
    // their low byte.
    const auto body = QuorUtils::hex_bytes(std::string_view(r.text).substr(2));
    if (!body || body->empty() || uint8_t(sum(body->data(), body->size())) != 0xFF)
        r.problem = "s-record checksum";
    else
        r.payload = *body; // length, address, data, checksum
    return Cut::took;
}

std::optional<Request> RequestReader::next()
{
    while (!buffer_.empty()) {
        Request r;
        r.transport = transport_;
        // Starts as skip, so a byte that begins no request is dropped on its own and the scan
        // moves on by one.
        Cut cut = Cut::skip;
        const uint8_t first = buffer_.front();
        // Binary frames are recognised on both transports; every other form is recognised only on
        // serial.
        if (first == mark[0])
            cut = try_binary(r);
        else if (transport_ == Transport::serial && first == SOH)
            cut = try_ascii(r);
        else if (transport_ == Transport::serial && first == 'S')
            cut = try_srecord(r);
        else if (transport_ == Transport::serial && first == ' ') {
            // Spaces hold the boot loader after a restart.
            const auto end = std::find_if(buffer_.begin(), buffer_.end(), [](uint8_t b) { return b != ' '; });
            // The whole leading run of spaces becomes one line request, instead of many single
            // spaces.
            r.form = Request::Form::line;
            r.text.assign(buffer_.begin(), end);
            r.raw.assign(buffer_.begin(), end);
            buffer_.erase(buffer_.begin(), end);
            cut = Cut::took;
        } else if (transport_ == Transport::serial && first == ESC) {
            r.form = Request::Form::line;
            r.text = "\x1b";
            r.raw = {ESC};
            buffer_.erase(buffer_.begin());
            cut = Cut::took;
        }
        if (cut == Cut::took)
            return r;
        // Waiting leaves the buffer untouched, so the next feed() completes the request and the
        // following next() call takes it.
        if (cut == Cut::wait)
            return std::nullopt;
        buffer_.erase(buffer_.begin()); // spaces, line ends, noise
    }
    return std::nullopt;
}

uint32_t reply_code_for(uint32_t command)
{
    // The class is bits 16..23. Command 0x90003 is class 9 and is answered with 0xA0002; class 5
    // gets 0x70000.
    const uint32_t cls = (command >> 16) & 0xFF;
    return (cls == 0x9 || cls == 0xB || cls == 0xD || cls == 0xE) ? 0xA0002 : 0x70000;
}

Bytes binary_reply(uint32_t sequence, uint32_t command, int32_t result, const Bytes& payload)
{
    static constexpr uint8_t reply_kind[4] = {0x52, 0x50, 0x11, 0x43};
    // The result travels in the argument field as an unsigned word, so −1 is sent as 0xFFFFFFFF.
    return wire::frame(reply_kind, sequence, reply_code_for(command), uint32_t(result), payload);
}

std::string ascii_reply(const Reply& r)
{
    // Text set by the handler is sent as it stands, ahead of any result or payload.
    if (r.has_text)
        return r.text;
    if (r.result < 0)
        return std::string(1, char(NAK));
    std::string out;
    // A payload goes out as upper-case hex after SOH, then ACK: {0x1F} gives SOH "1F" ACK. An
    // empty payload gives ACK alone.
    if (!r.payload.empty()) {
        static const char digits[] = "0123456789ABCDEF";
        out += char(SOH);
        for (uint8_t b : r.payload) {
            out += digits[b >> 4];
            out += digits[b & 0xF];
        }
    }
    out += char(ACK);
    return out;
}

} // namespace simdevice
