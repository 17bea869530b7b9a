#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into a call on the GUI thread, so that the
// program shuts down through its normal close path instead of dying mid-write.

#include <functional>
#include <memory>

class QSocketNotifier;

namespace platform {

// One at a time: the handlers are process-wide.
class TerminationSignals {
public:
    // `on_signal` runs on the thread that made this object, with the signal number.
    explicit TerminationSignals(std::function<void(int)> on_signal);
    ~TerminationSignals(); // puts the previous handlers back
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    void drain();

    int fds_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void(int)> on_signal_;
};

} // namespace platform
