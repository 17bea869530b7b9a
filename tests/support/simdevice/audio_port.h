#pragma once
// The network board's audio port: a second loopback listener that takes raw
// audio streams, one connection at a time, and stores each for the slot the
// last record command named (0: played out). Its own thread blocks in poll().

#include "support/simdevice/device_model.h"

#include <atomic>
#include <thread>

namespace simdevice {

class AudioPort {
public:
    explicit AudioPort(DeviceModel& model);
    ~AudioPort();
    AudioPort(const AudioPort&) = delete;
    AudioPort& operator=(const AudioPort&) = delete;

    uint16_t port() const { return port_; }
    int connections() const { return connections_.load(); }
    // Fault: resets the connection of the stream being sent now (the sender
    // sees the reset at once) and returns once it is gone; false when no
    // stream was being sent.
    bool cut_stream();
    // Fault: the stream `skip` connections from now is read only to its first
    // `bytes`, then the port closes the connection, as a board that gave up on
    // it would (a reset when more has come than it read).
    void close_stream_after(size_t bytes, int skip = 0);
    // Fault: every stream's connection stays open this long after the
    // sender's end, as a board that waits for the sender to close would.
    void hold_open_after_end(int ms) { hold_ms_ = ms; }

private:
    void run();
    void serve(int fd);

    DeviceModel& model_;
    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    int cut_[2] = {-1, -1};
    std::atomic<int> cuts_{0};
    std::atomic<bool> taking_{false}; // from the accept until the stream's end
    std::atomic<bool> serving_{false};
    bool cut_now_ = false; // the port's own thread only
    uint16_t port_ = 0;
    std::atomic<int> connections_{0};
    std::atomic<size_t> close_after_{0}; // 0: read to the sender's end
    std::atomic<int> close_skip_{0};
    std::atomic<int> hold_ms_{0};
    std::thread thread_;
};

} // namespace simdevice
