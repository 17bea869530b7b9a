#include "platform/single_instance.h"

#include "platform/data_folder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace platform {

std::string instance_lock_path() { return data_path("quordeck.lock"); }

InstanceLock::InstanceLock(const std::string& path)
{
    const auto folder = std::filesystem::path(path).parent_path();
    if (!folder.empty())
        make_private_folders(folder.string());
    // Close-on-exec: programs we start (the audio converter) must not keep the lock.
    // A link in its place is refused, never followed to create a file elsewhere.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        error_ = "cannot open " + path + ": " + std::strerror(errno);
        return;
    }
    // A record lock belongs to this process alone. A lock of the open file (flock)
    // is shared with every process that inherited the descriptor, and a started
    // program still holds it for a moment after its start: the kernel closes
    // inherited descriptors only after the starting process has gone on.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    int rc;
    do {
        rc = ::fcntl(fd_, F_SETLK, &whole);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        state_ = State::held;
        return;
    }
    const int err = errno;
    state_ = err == EACCES || err == EAGAIN ? State::taken_elsewhere : State::failed;
    error_ = state_ == State::taken_elsewhere ? "already running (" + path + " is locked)"
                                              : "cannot lock " + path + ": " + std::strerror(err);
    ::close(fd_);
    fd_ = -1;
}

InstanceLock::~InstanceLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace platform
