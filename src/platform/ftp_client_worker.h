#pragma once
// Inside the FTP client: the worker thread that owns the libcurl handle and runs
// the requests one after another.

#include "platform/ftp_client.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

using CURL = void;

namespace platform {

struct FtpRequest {
    enum class Kind { login, put, quit };
    Kind kind = Kind::quit;
    FtpSettings settings;
    uint32_t timeout_ms = 0;  // login
    std::string local_file;   // put
    std::string remote_path;  // put: the encoded URL path
    uint64_t session = 0;     // the client's session the request belongs to
};

struct FtpOutcome {
    bool ok = false;
    bool login_denied = false; // the server answered and refused the user or password
    std::string error;
};

class FtpWorker {
public:
    // Called on the worker thread after each request.
    using Report = std::function<void(const FtpRequest&, const FtpOutcome&)>;
    explicit FtpWorker(Report report);
    // Cancels everything, lets the session say QUIT for a moment, then closes
    // its connections hard and joins the thread.
    ~FtpWorker();
    FtpWorker(const FtpWorker&) = delete;
    FtpWorker& operator=(const FtpWorker&) = delete;

    void submit(FtpRequest request);
    // Stops the running request and every one submitted before this call.
    void cancel_submitted();

    // For the libcurl callbacks (worker thread).
    bool running_cancelled() const;
    // False (stop) when the running request was cancelled or its bytes have not
    // moved for longer than its silence limit.
    bool keep_going(int64_t bytes_moved);
    int open_socket(int family, int type, int protocol);
    int close_socket(int fd);
    // The last byte of the running put's file went into its data connection.
    void put_file_sent() { put_.file_sent = true; }

private:
    void run();
    FtpOutcome perform(const FtpRequest& request);
    void end_connection();
    void shut_sockets();
    void shut_sockets_of_running();

    Report report_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable exited_changed_;
    std::deque<std::pair<uint64_t, FtpRequest>> queue_; // by submission number
    uint64_t submitted_ = 0;
    uint64_t running_ = 0; // submission number of the running request, 0 when idle
    bool stopping_ = false;
    bool exited_ = false;
    std::atomic<uint64_t> cancel_upto_{0};
    std::atomic<uint64_t> running_seq_{0}; // the same number, for the callbacks

    // Every socket libcurl opened through us, so that a cancel can shut them and
    // a blocked wait for the server ends at once.
    std::mutex sockets_mutex_;
    std::set<int> sockets_;

    CURL* easy_ = nullptr; // worker thread only; keeps the logged-in connection

    // The silence watch of the running request (worker thread only). It runs on
    // real time, as libcurl's own limits do.
    struct SilenceWatch {
        uint32_t limit_ms = 0; // 0: none
        int64_t bytes = -1;
        std::chrono::steady_clock::time_point since;
        bool tripped = false;
    };
    SilenceWatch silence_;

    // The running put (worker thread only): the connections opened for it, and
    // whether the server took the whole file from the first of them to close once
    // the file was sent, which is the data connection.
    struct PutWatch {
        bool running = false;
        bool file_sent = false;
        bool checked = false;
        bool taken = false;
        std::set<int> sockets;
    };
    PutWatch put_;
    std::thread thread_;
};

} // namespace platform
