/*
 * Runs the embedded pyftpdlib script as a child process and gives tests its port, root folder and
 * the files it stored. The constructor first finds a Python that has pyftpdlib and makes a fresh
 * temporary root. It then spawns the script with one pipe on its input and another on its output,
 * and reads the first output line as the port. A reader thread turns the rest of the output into
 * the received list, which wait_received and received read under the mutex; the destructor ends
 * the child, joins that thread and deletes the root.
 */
#include "support/ftp_server.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport {

namespace {

// The script takes root, user, password, mode name and value as its five arguments. It prints the
// bound port, then one RECEIVED line per stored file with its path relative to root, and exits as
// soon as its input reaches end of file.
constexpr const char* kServerScript = R"PY(
import logging, os, sys, threading
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, DTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

root, user, password, mode, value = sys.argv[1:6]
value = int(value)
logging.basicConfig(level=logging.CRITICAL)

class StallData(DTPHandler):
    def handle_read(self):
        if self.receive and self.tot_bytes_received >= value:
            self.del_channel()
            return
        DTPHandler.handle_read(self)
    handle_read_event = handle_read

class SilentReply(DTPHandler):
    def handle_close(self):
        if not self._closed:
            self.transfer_finished = True
            self._resp = ()
            self.close()

class Slow(ThrottledDTPHandler):
    read_limit = max(value, 1024)

class ConfirmEarly(DTPHandler):
    def handle_read(self):
        DTPHandler.handle_read(self)
        if self.receive and not self._closed and self.tot_bytes_received >= value:
            self.transfer_finished = True
            self._resp = ("226 Transfer complete.", logging.debug)
            self.close()
    handle_read_event = handle_read

class NeverRead(DTPHandler):
    def enable_receiving(self, type, cmd):
        DTPHandler.enable_receiving(self, type, cmd)
        self.del_channel()
        self.cmd_channel.respond("226 Transfer complete.")

authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmwMT")

class Handler(FTPHandler):
    def on_file_received(self, file):
        print("RECEIVED " + os.path.relpath(file, root), flush=True)
Handler.authorizer = authorizer
Handler.auth_failed_timeout = 0.1
Handler.dtp_handler = {"normal": DTPHandler, "stall_data": StallData,
                       "silent_reply": SilentReply, "slow": Slow,
                       "confirm_early": ConfirmEarly, "never_read": NeverRead}[mode]

# Ends with the test that started it: its input closes when that process goes.
def watch_parent():
    sys.stdin.buffer.read()
    os._exit(0)
threading.Thread(target=watch_parent, daemon=True).start()

server = FTPServer(("127.0.0.1", 0), Handler)
print(server.address[1], flush=True)
server.serve_forever(handle_exit=True)
)PY";

// Gives the key the script's handler table looks up, so each name returned here must match a key
// there.
const char* mode_name(FtpServer::Mode m)
{
    switch (m) {
    case FtpServer::Mode::stall_data: return "stall_data";
    case FtpServer::Mode::silent_reply: return "silent_reply";
    case FtpServer::Mode::slow: return "slow";
    case FtpServer::Mode::confirm_early: return "confirm_early";
    case FtpServer::Mode::never_read: return "never_read";
    case FtpServer::Mode::normal: break;
    }
    return "normal";
}

// Starts `argv` with its input on `in_fd` and its output on `out_fd` (each
// /dev/null when -1).
pid_t spawn(const std::vector<std::string>& argv, int in_fd, int out_fd)
{
    // Each descriptor given is duplicated onto 0 or 1 in the child; dup2 leaves that copy without
    // close-on-exec, so the O_CLOEXEC pipes still reach the script.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // args[0] is run as a path with no PATH search; a nonzero result means no child was started,
    // reported as -1.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

bool has_pyftpdlib(const std::string& python)
{
    if (::access(python.c_str(), X_OK) != 0)
        return false;
    const pid_t pid = spawn({python, "-c", "import pyftpdlib"}, -1, -1);
    if (pid < 0)
        return false;
    int status = 0;
    // Retries when a signal interrupts the wait; exit status 0 means the import succeeded.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> python_candidates()
{
    // The system interpreter is tried first, then python3 in each nonempty PATH directory, in PATH
    // order.
    std::vector<std::string> found{"/usr/bin/python3"};
    if (const char* path = std::getenv("PATH")) {
        std::stringstream dirs(path);
        for (std::string dir; std::getline(dirs, dir, ':');)
            if (!dir.empty())
                found.push_back(dir + "/python3");
    }
    return found;
}

} // namespace

const std::string& FtpServer::python()
{
    // Probed once per process: the first candidate that imports pyftpdlib, or empty; later calls
    // reuse the result without spawning anything.
    static const std::string chosen = [] {
        for (const auto& candidate : python_candidates())
            if (has_pyftpdlib(candidate))
                return candidate;
        return std::string();
    }();
    return chosen;
}

std::string FtpServer::no_python_reason()
{
    std::string tried;
    for (const auto& candidate : python_candidates())
        tried += (tried.empty() ? "" : ", ") + candidate;
    return "no Python interpreter with the pyftpdlib module (tried " + tried +
        "); install python3-pyftpdlib to run the FTP tests";
}

FtpServer::FtpServer(Options options)
{
    if (python().empty()) {
        error_ = no_python_reason();
        return;
    }
    // mkdtemp rewrites the X's in place, so the array must be writable; root_ is set before the
    // pipes so the destructor removes the folder even when a later step fails.
    char folder[] = "/tmp/quordeck-ftp-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        error_ = std::string("mkdtemp: ") + std::strerror(errno);
        return;
    }
    root_ = folder;
    int pipe_fds[2];
    // life_fds_[1] stays open for the object's lifetime; when it closes, here or when this process
    // ends, the script's input reaches end of file and the script exits.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0 || ::pipe2(life_fds_, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    // Right after the spawn the parent closes the child's pipe ends; if pipe_fds[1] stayed open
    // here, the output pipe could never reach end of file, so neither the port read nor the reader
    // thread would notice the server exit.
    pid_ = spawn({python(), "-c", kServerScript, root_, options.user, options.password, mode_name(options.mode),
                  std::to_string(options.value)},
                 life_fds_[0], pipe_fds[1]);
    ::close(pipe_fds[1]);
    ::close(life_fds_[0]);
    life_fds_[0] = -1;
    if (pid_ < 0) {
        ::close(pipe_fds[0]);
        error_ = "the FTP server did not start";
        return;
    }
    // The server prints its port once it listens, then a line for each file it stored.
    std::string line;
    pollfd p{pipe_fds[0], POLLIN, 0};
    // Reads until a full line arrives, the output ends, or 15 s pass with nothing to read; one
    // read may also carry later lines.
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, 15000) > 0) {
        char buf[64];
        const ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        line.append(buf, size_t(n));
    }
    // strtol stops at the newline, so "40123\nRECEIVED a\n" gives 40123; no output gives 0, which
    // fails the range check.
    const long port = std::strtol(line.c_str(), nullptr, 10);
    if (port <= 0 || port > 65535) {
        ::close(pipe_fds[0]);
        error_ = "the FTP server did not report its port";
        return;
    }
    port_ = uint16_t(port);
    output_fd_ = pipe_fds[0];
    // Whatever followed the port line in the last read goes to the reader, so no early report is
    // lost.
    reports_ = std::thread([this, rest = line.substr(line.find('\n') + 1)] { read_reports(rest); });
}

void FtpServer::read_reports(std::string pending)
{
    constexpr std::string_view kReceived = "RECEIVED ";
    for (;;) {
        // Handles each complete line and erases it with its newline; a partial last line stays in
        // pending until a later read completes it.
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const std::string report = pending.substr(0, end);
            if (report.rfind(kReceived, 0) != 0)
                continue;
            const std::string name = report.substr(kReceived.size());
            std::function<void(const std::string&)> tell;
            {
                std::lock_guard lock(mutex_);
                received_.push_back(name);
                // The callback is copied under the lock but called after it, so it may call
                // received() or set_on_received() without deadlocking.
                tell = on_received_;
            }
            reported_.notify_all();
            if (tell)
                tell(name);
        }
        char buf[256];
        const ssize_t n = ::read(output_fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // End of output, which follows the server exiting, or a read error ends the thread.
        if (n <= 0)
            return;
        pending.append(buf, size_t(n));
    }
}

void FtpServer::set_on_received(std::function<void(const std::string&)> tell)
{
    std::lock_guard lock(mutex_);
    on_received_ = std::move(tell);
}

bool FtpServer::wait_received(size_t count, int timeout_ms) const
{
    std::unique_lock lock(mutex_);
    return reported_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return received_.size() >= count; });
}

std::vector<std::string> FtpServer::received() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

FtpServer::~FtpServer()
{
    // Order matters: ending the child ends its output, so the reader returns and join cannot hang.
    // output_fd_ is closed only after the join, so the thread never reads a closed descriptor.
    if (life_fds_[1] >= 0)
        ::close(life_fds_[1]);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    // The server is gone: its output ends, and so does the reader.
    if (reports_.joinable())
        reports_.join();
    if (output_fd_ >= 0)
        ::close(output_fd_);
    if (!root_.empty()) {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(root_, ec);
    }
}

} // namespace testsupport
