#pragma once
// FTP client for file transfers to the network board, on libcurl. Every request
// runs on the client's own worker thread and its outcome comes back to the
// owner's thread as a signal, so no call blocks the event loop.
//
// Session events follow the request order: connect_login() gives connected()
// and logged_in(), or disconnected() when it fails (connected() first when the
// server answered but refused the login); quit() gives disconnected() at once.

#include "platform/gui_call.h"

#include <QObject>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

struct FtpSettings {
    std::string host;
    uint16_t port = 21;
    std::string user_name;
    std::string password;
    // Longest silence of the server within one request: no data moving, or no
    // reply to a command (the final reply of a transfer included).
    uint32_t read_timeout_ms = 10000;
    // Most bytes handed to the connection at a time during a put.
    uint32_t send_buffer_size = 8192;
};

enum class FtpState { disconnected, connecting, logged_in };

class FtpWorker;
struct FtpOutcome;

class FtpClient : public QObject {
    Q_OBJECT

public:
    explicit FtpClient(QObject* parent = nullptr);
    // Stops what runs, ends the session and waits for the worker (bounded).
    ~FtpClient() override;
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // Each request copies the settings when it is made.
    void set_host(std::string host) { settings_.host = std::move(host); }
    void set_port(uint16_t port) { settings_.port = port; }
    void set_user_name(std::string user) { settings_.user_name = std::move(user); }
    void set_password(std::string password) { settings_.password = std::move(password); }
    void set_read_timeout_ms(uint32_t ms) { settings_.read_timeout_ms = ms; }
    void set_send_buffer_size(uint32_t bytes) { settings_.send_buffer_size = bytes; }
    const FtpSettings& settings() const { return settings_; }

    // Starts connecting and logging in, bounded by `timeout_ms`. False (nothing
    // started) while a session is connecting or open, or without a host.
    bool connect_login(uint32_t timeout_ms);
    // Stops the running login or transfer now; an open session stays open.
    void abort();
    // Ends the session; a running transfer is stopped first.
    void quit();
    // Folder of the following puts ("/..." from the root, else from the login
    // folder). False for a name that cannot travel in a command.
    bool change_dir(const std::string& folder);
    // Starts sending `local_file` as `remote_name` in the current folder,
    // replacing a file of that name; put_finished() tells the outcome. False
    // (nothing started) without a logged-in session, while a put runs, or for
    // a name that cannot travel in a command.
    bool put(const std::string& local_file, const std::string& remote_name);

    FtpState state() const { return state_; }
    bool transfer_running() const { return transfer_running_; }
    // Why the last request failed; empty after one that succeeded.
    const std::string& last_error() const { return last_error_; }

signals:
    void connected();
    void logged_in();
    void disconnected();
    // ok only when the server confirmed the whole file.
    void put_finished(bool ok);

private:
    void login_done(uint64_t session, const FtpOutcome& outcome);
    void put_done(const FtpOutcome& outcome);

    FtpSettings settings_;
    std::string folder_;
    FtpState state_ = FtpState::disconnected;
    bool transfer_running_ = false;
    uint64_t session_ = 0;
    std::string last_error_;
    CallSink sink_; // outlives the worker, whose outcomes it delivers
    std::unique_ptr<FtpWorker> worker_;
};

} // namespace platform
