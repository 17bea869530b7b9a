#include "platform/ftp_client_worker.h"

#include "platform/ftp_client_data_end.h"

#include <curl/curl.h>

#include <chrono>
#include <exception>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// How long a closing client lets an open session say QUIT before it closes
// the connection without waiting for the server.
constexpr auto kQuitGrace = std::chrono::milliseconds(1000);

} // namespace

FtpWorker::FtpWorker(Report report) : report_(std::move(report))
{
    thread_ = std::thread([this] { run(); });
}

FtpWorker::~FtpWorker()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        cancel_upto_.store(submitted_);
    }
    wake_.notify_all();
    shut_sockets_of_running();
    {
        std::unique_lock lock(mutex_);
        if (!exited_changed_.wait_for(lock, kQuitGrace, [this] { return exited_; })) {
            lock.unlock();
            shut_sockets();
        }
    }
    thread_.join();
}

void FtpWorker::submit(FtpRequest request)
{
    {
        std::lock_guard lock(mutex_);
        queue_.emplace_back(++submitted_, std::move(request));
    }
    wake_.notify_one();
}

void FtpWorker::cancel_submitted()
{
    {
        std::lock_guard lock(mutex_);
        cancel_upto_.store(submitted_);
    }
    shut_sockets_of_running();
}

void FtpWorker::shut_sockets_of_running()
{
    bool busy = false;
    {
        std::lock_guard lock(mutex_);
        busy = running_ != 0 && running_ <= cancel_upto_.load();
    }
    // An idle session's connection is left alone: only a stopped request's go.
    if (busy)
        shut_sockets();
}

bool FtpWorker::running_cancelled() const
{
    return running_seq_.load() <= cancel_upto_.load();
}

bool FtpWorker::keep_going(int64_t bytes_moved)
{
    if (running_cancelled())
        return false;
    if (silence_.limit_ms == 0)
        return true;
    const auto now = std::chrono::steady_clock::now();
    if (bytes_moved != silence_.bytes) {
        silence_.bytes = bytes_moved;
        silence_.since = now;
        return true;
    }
    silence_.tripped = now - silence_.since >= std::chrono::milliseconds(silence_.limit_ms);
    return !silence_.tripped;
}

int FtpWorker::open_socket(int family, int type, int protocol)
{
    std::lock_guard lock(sockets_mutex_);
    if (running_cancelled())
        return -1;
    const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd >= 0) {
        sockets_.insert(fd);
        if (put_.running)
            put_.sockets.insert(fd);
    }
    return fd;
}

int FtpWorker::close_socket(int fd)
{
    if (put_.running && put_.file_sent && !put_.checked && put_.sockets.count(fd)) {
        // Outside the lock: a cancel shuts this socket to end the wait.
        put_.checked = true;
        put_.taken = server_took_everything(fd, silence_.limit_ms);
    }
    // Under the lock, so that a shut never meets a number already reused.
    std::lock_guard lock(sockets_mutex_);
    sockets_.erase(fd);
    return ::close(fd);
}

void FtpWorker::shut_sockets()
{
    std::lock_guard lock(sockets_mutex_);
    for (const int fd : sockets_)
        ::shutdown(fd, SHUT_RDWR);
}

void FtpWorker::run()
{
    for (;;) {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            break;
        auto [seq, request] = std::move(queue_.front());
        queue_.pop_front();
        running_ = seq;
        running_seq_.store(seq);
        lock.unlock();

        FtpOutcome outcome;
        try {
            if (running_cancelled() && request.kind != FtpRequest::Kind::quit)
                outcome.error = "aborted";
            else
                outcome = perform(request);
        } catch (const std::exception& e) {
            outcome = {false, false, e.what()};
        } catch (...) {
            outcome = {false, false, "internal error"};
        }

        lock.lock();
        running_ = 0;
        const bool report = !stopping_;
        lock.unlock();
        if (report) {
            try {
                report_(request, outcome);
            } catch (...) {
                // The report only posts to the owner's thread; nothing to undo.
            }
        }
    }
    try {
        end_connection();
    } catch (...) {
    }
    {
        std::lock_guard lock(mutex_);
        exited_ = true;
    }
    exited_changed_.notify_all();
}

void FtpWorker::end_connection()
{
    // Closing the handle ends a session still open with QUIT.
    if (easy_ != nullptr) {
        curl_easy_cleanup(easy_);
        easy_ = nullptr;
    }
}

} // namespace platform
