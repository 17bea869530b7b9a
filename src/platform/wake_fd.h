#pragma once
// An event a thread can block on in poll() beside a device descriptor.

namespace platform {

class WakeFd {
public:
    WakeFd();   // throws std::system_error when no eventfd can be made
    ~WakeFd();
    WakeFd(const WakeFd&) = delete;
    WakeFd& operator=(const WakeFd&) = delete;

    int fd() const { return fd_; }
    void signal();
    // Resets the event; true when it had been signalled.
    bool clear();
    // Blocks until signalled or `timeout_ms` passed (-1: no limit); consumes the signal.
    bool wait(int timeout_ms);

private:
    int fd_ = -1;
};

} // namespace platform
