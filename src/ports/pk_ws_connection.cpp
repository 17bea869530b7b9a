/*
 * Buffers one socket connection: a byte ring for received data and one for data to send, moved to
 * and from the comm socket by Receive and Flush without blocking, with an optional telnet codec
 * between the program's bytes and the wire. Receive fills the receive ring until it is full, the
 * socket would block or the peer has closed. Write queues output into the send ring, and Flush
 * sends it until the ring is empty or the socket would block. The first receive or send failure is
 * kept as the connection's failure and later ones are ignored; NewCaller clears it, together with
 * the buffers and flags, for a new caller.
 */
#include "ports/pk_ws_connection.h"

#include "ports/pk_socket.h"

#include <algorithm>
#include <cstring>

namespace PkWnsock {

void ByteRing::Resize(size_t size)
{
    buf_.assign(size, 0);
    head_ = used_ = 0;
}

size_t ByteRing::Push(const uint8_t* data, size_t n)
{
    n = std::min(n, Free());
    if (n == 0)
        return 0; // an empty piece may come without a buffer
    const size_t tail = (head_ + used_) % std::max<size_t>(buf_.size(), 1);
    const size_t first = std::min(n, buf_.size() - tail);
    std::memcpy(buf_.data() + tail, data, first);
    // The second copy takes the part that wraps to the start, and copies nothing when the piece
    // fits. Example: size 8, head 6, used 1, pushing 4 bytes gives tail 7, so 1 byte goes at 7 and
    // 3 at 0.
    std::memcpy(buf_.data(), data + first, n - first);
    used_ += n;
    return n;
}

size_t ByteRing::Pop(uint8_t* data, size_t n)
{
    n = std::min(n, used_);
    if (n == 0)
        return 0;
    const size_t first = std::min(n, buf_.size() - head_);
    std::memcpy(data, buf_.data() + head_, first);
    std::memcpy(data + first, buf_.data(), n - first);
    Drop(n);
    return n;
}

const uint8_t* ByteRing::Front(size_t& n) const
{
    // Only the contiguous part up to the end of the buffer is returned; Flush's loop calls again
    // for the wrapped rest.
    n = std::min(used_, buf_.size() - head_);
    return buf_.data() + head_;
}

void ByteRing::Drop(size_t n)
{
    n = std::min(n, used_);
    used_ -= n;
    // An emptied ring restarts at 0, so the next Front covers the longest contiguous run.
    head_ = used_ == 0 ? 0 : (head_ + n) % buf_.size();
}

TWsConnection::TWsConnection(uint32_t in_size, uint32_t out_size)
{
    // The receive ring gets at least one byte; the send ring gets kSendHeadroom bytes beyond
    // out_size.
    receive.Resize(std::max<uint32_t>(in_size, 1));
    send.Resize(size_t(out_size) + kSendHeadroom);
}

void TWsConnection::NewCaller()
{
    receive.Clear();
    send.Clear();
    bytes_written = 0;
    codec.Reset();
    peer_closed = close_reported = failure_reported = output_ended = false;
    failure_ = 0;
}

bool TWsConnection::Fail(int32_t code)
{
    // Only the first code is kept; the result is false when a failure was already set.
    if (failure_ != 0)
        return false;
    failure_ = code;
    return true;
}

bool TWsConnection::Receive(PkSocket::TPkSocket& sock)
{
    // With nothing to read here, the result is true unless a failure is set.
    if (state != 1 || peer_closed || failure_ != 0 || comm_socket < 0)
        return failure_ == 0;
    while (!receive.Full()) {
        // Telnet only ever shrinks the stream, so the free space bounds a read.
        scratch_.resize(std::min<size_t>(receive.Free(), 65536));
        const int r = sock.Recv(comm_socket, scratch_.data(), scratch_.size());
        if (r == 0) {
            // After our end, a reset that came behind the peer's close is the
            // peer refusing bytes it never read: a failure, not an orderly end.
            if (output_ended)
                if (const int32_t e = sock.TakePendingError(comm_socket); e != 0) {
                    Fail(e);
                    return false;
                }
            peer_closed = true;
            break;
        }
        if (r < 0) {
            if (sock.LastError() == PkWUtil::kWouldBlock)
                break;
            Fail(sock.LastError());
            return false;
        }
        if (!telnet) {
            receive.Push(scratch_.data(), size_t(r));
        } else {
            decoded_.clear();
            replies_.clear();
            codec.Receive(scratch_.data(), size_t(r), decoded_, replies_);
            receive.Push(decoded_.data(), decoded_.size());
            WriteRaw(replies_);
        }
    }
    return true;
}

void TWsConnection::WriteRaw(const std::vector<uint8_t>& bytes)
{
    if (!bytes.empty())
        send.Push(bytes.data(), bytes.size());
}

size_t TWsConnection::Write(const uint8_t* data, size_t n)
{
    size_t taken;
    if (!telnet) {
        taken = send.Push(data, n);
    } else {
        decoded_.clear();
        // The codec takes only as much input as fits in the send ring's free space once encoded,
        // so the push below is not cut short.
        taken = codec.Encode(data, n, send.Free(), decoded_);
        send.Push(decoded_.data(), decoded_.size());
    }
    // Counts the program's bytes taken, not the encoded ones; Flush resets it once the send ring
    // is empty.
    bytes_written += uint32_t(taken);
    return taken;
}

bool TWsConnection::Flush(PkSocket::TPkSocket& sock)
{
    if (failure_ != 0)
        return false;
    while (state == 1 && comm_socket >= 0 && !send.Empty()) {
        size_t n = 0;
        const uint8_t* p = send.Front(n);
        const int r = sock.Send(comm_socket, p, n);
        if (r < 0) {
            if (sock.LastError() == PkWUtil::kWouldBlock)
                break;
            Fail(sock.LastError());
            return false;
        }
        // A partial send drops just what went, and the loop tries the rest.
        send.Drop(size_t(r));
    }
    if (send.Empty())
        bytes_written = 0;
    return true;
}

} // namespace PkWnsock
