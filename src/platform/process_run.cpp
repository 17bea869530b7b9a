#include "platform/process_run.h"

#include "platform/clock.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

constexpr uint32_t term_grace_ms = 500;
// Without a pidfd (old kernels) the end of the process is only seen by looking.
constexpr uint32_t look_interval_ms = 100;

class Child {
public:
    // Through syscall(): the libc wrapper's header lacks C linkage.
    explicit Child(pid_t pid) : pid_(pid), pidfd_(int(syscall(SYS_pidfd_open, pid, 0))) {}
    ~Child()
    {
        if (pidfd_ >= 0)
            close(pidfd_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    int pidfd() const { return pidfd_; }

    // Reaps the process when it has ended.
    bool ended()
    {
        if (!reaped_) {
            pid_t r;
            int status = 0;
            do
                r = waitpid(pid_, &status, WNOHANG);
            while (r < 0 && errno == EINTR);
            // ECHILD: reaped elsewhere (SIGCHLD ignored); it is gone either way, its end unknown.
            reaped_ = r == pid_ || (r < 0 && errno == ECHILD);
            clean_exit_ = r == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        return reaped_;
    }

    // The process itself too while it is not reaped (its number is still
    // ours), in case it left the group it was started in.
    void signal_group(int sig) const
    {
        kill(-pid_, sig);
        if (!reaped_)
            kill(pid_, sig);
    }

    void reap()
    {
        while (!reaped_ && waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
    }
    // Ended by itself with exit code 0.
    bool clean_exit() const { return clean_exit_; }

private:
    pid_t pid_;
    int pidfd_;
    bool reaped_ = false;
    bool clean_exit_ = false;
};

bool on_gui_thread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool wait_for_exit(Child& child, uint32_t timeout_ms, const std::function<bool()>& stop = {})
{
    Clock& clock = program_clock();
    const bool turn_loop = on_gui_thread();
    std::unique_ptr<QSocketNotifier> wake;
    if (turn_loop && child.pidfd() >= 0)
        wake = std::make_unique<QSocketNotifier>(child.pidfd(), QSocketNotifier::Read);
    const Deadline deadline(clock, timeout_ms);
    for (;;) {
        if (child.ended())
            return true;
        if (stop && stop())
            return false;
        uint32_t slice = deadline.left();
        if (slice == 0)
            return false;
        if (child.pidfd() < 0)
            slice = std::min(slice, look_interval_ms);
        if (turn_loop) {
            clock.wait_for_events(slice);
        } else if (child.pidfd() >= 0) {
            pollfd p{child.pidfd(), POLLIN, 0};
            poll(&p, 1, int(std::min<uint32_t>(slice, INT32_MAX)));
        } else {
            clock.sleep_ms(slice);
        }
    }
}

bool spawn(const std::vector<std::string>& command, const std::string& working_folder, pid_t& pid)
{
    if (command.empty() || command.front().empty())
        return false;
    std::vector<char*> argv;
    for (const std::string& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    bool ok = working_folder.empty() || posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str()) == 0;
    // Own group, so a time-out reaches the helpers it starts. No blocked
    // signals and SIGPIPE at its default, whatever this program set for itself.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    const short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    ok = ok && posix_spawnattr_setflags(&attr, flags) == 0 && posix_spawnattr_setpgroup(&attr, 0) == 0
        && posix_spawnattr_setsigmask(&attr, &none) == 0 && posix_spawnattr_setsigdefault(&attr, &defaults) == 0
        && posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ) == 0;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return ok;
}

} // namespace

RunOutcome run_process(const std::vector<std::string>& command, const std::string& working_folder,
                       uint32_t timeout_ms, const std::function<bool()>& stop)
{
    pid_t pid = 0;
    if (!spawn(command, working_folder, pid))
        return RunOutcome::not_started;
    Child child(pid);
    if (wait_for_exit(child, timeout_ms, stop))
        return child.clean_exit() ? RunOutcome::ended : RunOutcome::failed;
    const bool stopped = stop && stop();
    child.signal_group(SIGTERM);
    wait_for_exit(child, term_grace_ms);
    // Also ends helpers that outlived the program itself or ignore SIGTERM.
    child.signal_group(SIGKILL);
    child.reap();
    return stopped ? RunOutcome::cancelled : RunOutcome::timed_out;
}

} // namespace platform
