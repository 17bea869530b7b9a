#pragma once
// A TCP peer on 127.0.0.1 for socket tests, served by its own thread: it accepts
// one connection at a time, records what it receives, and can echo, send in
// pieces, close right after its last bytes, reset the connection or stay silent.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class LoopbackPeer {
public:
    enum class Mode { echo, silent };
    explicit LoopbackPeer(Mode mode = Mode::silent);
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    uint16_t port() const { return port_; }
    void set_mode(Mode m);

    // Queues bytes for the connected client: in pieces of `piece` bytes (0: at
    // once) with `gap_ms` between them; with `close_after` the connection is
    // closed (orderly) right after the last byte.
    void send(const std::string& bytes, size_t piece = 0, int gap_ms = 0, bool close_after = false);
    // Ends the connection (once accepted) with a reset.
    void reset();
    // Ends the connection (once accepted) with an orderly close.
    void close();
    // Reads nothing from the client for the next `ms` milliseconds.
    void hold_reading(int ms);
    // Stops accepting: the listening socket goes, so a connect is refused.
    void stop_listening();

    bool wait_connected(int timeout_ms = 5000);
    bool wait_received(size_t n, int timeout_ms = 5000);
    // True once the client closed its side (end of stream seen).
    bool wait_client_closed(int timeout_ms = 5000);
    std::string received() const;
    int connections() const;

private:
    void run();
    void wake();
    void drop_client(bool with_reset);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Mode mode_;
    int listen_fd_ = -1;
    int client_fd_ = -1;
    int wake_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::string received_;
    std::deque<char> out_;
    size_t piece_ = 0;
    int gap_ms_ = 0;
    bool close_after_ = false;
    bool reset_requested_ = false, close_requested_ = false, stop_listening_ = false;
    bool client_closed_ = false;
    std::chrono::steady_clock::time_point hold_until_{};
    int connections_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace testsupport
