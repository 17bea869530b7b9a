/*
 * Wraps a non-blocking eventfd as a wake-up event: signal adds one to its counter, and clear or
 * wait reads it back to zero, so several signals before a wait count as one.
 */
#include "platform/wake_fd.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace platform {

WakeFd::WakeFd() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

WakeFd::~WakeFd() { ::close(fd_); }

void WakeFd::signal()
{
    const uint64_t one = 1;
    while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool WakeFd::clear()
{
    uint64_t value = 0;
    // On an unsignalled event the non-blocking read fails with EAGAIN, so this answers false.
    return ::read(fd_, &value, sizeof value) == sizeof value;
}

bool WakeFd::wait(int timeout_ms)
{
    pollfd p{fd_, POLLIN, 0};
    int r;
    while ((r = ::poll(&p, 1, timeout_ms)) < 0 && errno == EINTR) {
    }
    return r > 0 && clear();
}

} // namespace platform
