#pragma once
// One running program per data folder: an exclusive record lock on
// "<data folder>/quordeck.lock". The lock goes with the process, so a file left
// behind by a crashed run never blocks the next start. Nothing else in the
// process may open that file: closing any descriptor of it lets the lock go.

#include <string>

namespace platform {

std::string instance_lock_path();

class InstanceLock {
public:
    enum class State { held, taken_elsewhere, failed };

    // Tries once, without waiting; creates the lock file's folder when needed.
    explicit InstanceLock(const std::string& path = instance_lock_path());
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return state_; }
    bool held() const { return state_ == State::held; }
    // Why the lock could not be taken (empty while held).
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    State state_ = State::failed;
    std::string error_;
};

} // namespace platform
