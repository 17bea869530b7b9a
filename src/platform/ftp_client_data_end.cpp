#include "platform/ftp_client_data_end.h"

#include <cerrno>
#include <chrono>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace platform {

bool server_took_everything(int fd, uint32_t limit_ms)
{
    using namespace std::chrono;
    if (::shutdown(fd, SHUT_WR) != 0)
        return false; // reset already, or never connected
    const auto deadline = steady_clock::now() + milliseconds(limit_ms);
    for (;;) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char scratch[512];
        const ssize_t n = ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR)))
            continue; // nothing is due on an upload's connection: read on to its end
        if (n < 0)
            return false;
        // The server's end in order: it carries the acknowledgement of all it took.
        int unacknowledged = -1, error = -1;
        socklen_t size = sizeof error;
        return ::ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0 &&
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
}

} // namespace platform
