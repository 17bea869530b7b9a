#pragma once
// A real FTP server for tests: pyftpdlib on loopback, on a free port, serving a
// fresh temporary folder, with a few ways to misbehave.

#include <cstdint>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace testsupport {

class FtpServer {
public:
    enum class Mode {
        normal,
        stall_data,   // stops reading a stored file after `value` bytes
        silent_reply, // takes the whole file, never sends the final reply
        slow,         // reads stored files at `value` bytes a second
        confirm_early, // after `value` bytes of a stored file: "226", the data connection closed unread
        never_read,   // "150", then "226" at once; the data connection is never read nor closed
    };
    struct Options {
        std::string user = "Corvantix";
        std::string password = "quor";
        Mode mode = Mode::normal;
        int64_t value = 0;
    };

    // A Python interpreter that has pyftpdlib (the system's one first, since
    // PATH may lead to one without it); empty when there is none.
    static const std::string& python();
    // Why python() is empty, for a test's skip message.
    static std::string no_python_reason();

    explicit FtpServer(Options options);
    FtpServer() : FtpServer(Options{}) {}
    ~FtpServer();
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    bool running() const { return port_ != 0; }
    const std::string& error() const { return error_; }
    uint16_t port() const { return port_; }
    // The folder the user logs into.
    const std::string& root() const { return root_; }

    // The files the server has stored, by their names under root(), in order.
    std::vector<std::string> received() const;
    // Waits until `count` files were reported stored (the report may follow
    // the server's reply to the client); false when `timeout_ms` passed first.
    bool wait_received(size_t count, int timeout_ms) const;
    // Told each stored file's name as it is stored, on a thread of the fixture
    // (a test may restart the simulated network board with its new version).
    void set_on_received(std::function<void(const std::string&)> tell);

private:
    void read_reports(std::string pending);

    pid_t pid_ = -1;
    int life_fds_[2] = {-1, -1}; // the server's input: it ends when this process goes
    uint16_t port_ = 0;
    std::string root_;
    std::string error_;
    int output_fd_ = -1;
    std::thread reports_;
    mutable std::mutex mutex_;
    mutable std::condition_variable reported_;
    std::vector<std::string> received_;
    std::function<void(const std::string&)> on_received_;
};

} // namespace testsupport
