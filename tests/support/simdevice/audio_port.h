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

private:
    void run();
    void serve(int fd);

    DeviceModel& model_;
    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::atomic<int> connections_{0};
    std::thread thread_;
};

} // namespace simdevice
