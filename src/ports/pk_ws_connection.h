#pragma once
// One socket connection of the device socket: its sockets, a receive ring
// (the application's bytes, telnet already taken out) and a send ring (bytes
// as they go on the wire).

#include "ports/pk_ws_telnet.h"

#include <cstdint>
#include <vector>

namespace PkSocket {
class TPkSocket;
}

namespace PkWnsock {

class TPkWinsockDispatcher;

class ByteRing {
public:
    void Resize(size_t size);
    size_t Size() const { return buf_.size(); }
    size_t Used() const { return used_; }
    size_t Free() const { return buf_.size() - used_; }
    bool Full() const { return used_ == buf_.size(); }
    bool Empty() const { return used_ == 0; }
    // Stores up to Free() bytes; returns how many.
    size_t Push(const uint8_t* data, size_t n);
    size_t Pop(uint8_t* data, size_t n);
    // The unread bytes that lie in one piece from the read position.
    const uint8_t* Front(size_t& n) const;
    void Drop(size_t n);
    void Clear() { head_ = used_ = 0; }

private:
    std::vector<uint8_t> buf_;
    size_t head_ = 0, used_ = 0;
};

class TWsConnection {
public:
    static constexpr size_t kSendHeadroom = 4096;

    TWsConnection(uint32_t in_size, uint32_t out_size);

    // Receives what the socket has while the ring has room. Returns false when
    // the connection failed (error code in Failure()).
    bool Receive(PkSocket::TPkSocket& sock);
    // Encodes bytes into the send ring; returns how many were taken.
    size_t Write(const uint8_t* data, size_t n);
    // Sends from the ring what the socket takes. False when the connection failed.
    bool Flush(PkSocket::TPkSocket& sock);
    // Puts bytes into the send ring as they are (telnet replies).
    void WriteRaw(const std::vector<uint8_t>& bytes);
    // Forgets what the last accepted caller left: its failure, telnet state and bytes.
    void NewCaller();
    // Marks a connection-ending error; true the first time.
    bool Fail(int32_t code);

    int ActiveSocket() const { return comm_socket; }
    bool Connected() const { return state == 1; }
    int32_t Failure() const { return failure_; }

    int own_socket = -1;
    int comm_socket = -1;
    int state = 0; // 0 idle, 1 connected
    bool client = true;
    bool telnet = false;
    TPkWinsockDispatcher* dispatcher = nullptr;
    ByteRing receive, send;
    uint32_t bytes_written = 0;
    TTelnetCodec codec;
    bool peer_closed = false;
    bool output_ended = false; // our side has sent the end of the stream
    bool close_reported = false;
    bool failure_reported = false;

private:
    int32_t failure_ = 0;
    std::vector<uint8_t> scratch_, decoded_, replies_;
};

} // namespace PkWnsock
