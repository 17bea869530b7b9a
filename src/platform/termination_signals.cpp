/*
 * Uses a self-pipe: the process-wide handler writes each caught signal number as one byte into a
 * non-blocking pipe, and a socket notifier on its read end wakes the event loop, where drain hands
 * the bytes to the callback. The destructor restores the dispositions saved in previous, then
 * disables write_fd and closes both ends.
 */
#include "platform/termination_signals.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int handled[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction previous[std::size(handled)];
std::atomic<int> write_fd{-1};

// Only async-signal-safe calls here: the number goes down a pipe to the loop.
extern "C" void on_termination_signal(int sig)
{
    // A failed write would change errno under the interrupted code, so it is put back.
    const int saved = errno;
    const int fd = write_fd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(sig);
        // When the pipe is full the write fails at once and that signal is lost, instead of the
        // handler blocking.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> on_signal) : on_signal_(std::move(on_signal))
{
    // On failure no handler is installed and fds_[0] stays -1, so the destructor does nothing.
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("quordeck: signal pipe");
        fds_[0] = fds_[1] = -1;
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { drain(); });
    write_fd.store(fds_[1]);
    struct sigaction sa {};
    sa.sa_handler = on_termination_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(handled); ++i)
        ::sigaction(handled[i], &sa, &previous[i]);
}

TerminationSignals::~TerminationSignals()
{
    if (fds_[0] < 0)
        return;
    for (size_t i = 0; i < std::size(handled); ++i)
        ::sigaction(handled[i], &previous[i], nullptr);
    write_fd.store(-1);
    notifier_.reset();
    ::close(fds_[0]);
    ::close(fds_[1]);
}

void TerminationSignals::drain()
{
    unsigned char byte = 0;
    // The pipe is non-blocking, so this stops once it is empty, delivering every queued signal in
    // one wake-up.
    while (::read(fds_[0], &byte, 1) == 1) {
        try {
            if (on_signal_)
                on_signal_(byte);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quordeck: signal handling failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "quordeck: signal handling failed\n");
        }
    }
}

} // namespace platform
