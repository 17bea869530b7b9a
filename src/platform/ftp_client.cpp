/*
 * FtpClient keeps the session state on the owner's thread and hands each login, put or quit to an
 * FtpWorker as a request. Each request carries a copy of the settings and a session number. The
 * worker thread's report posts through sink_, so login_done and put_done run on the owner's
 * thread, where exceptions are caught and logged. The session number lets a late login outcome be
 * dropped once quit() or a newer login has moved on.
 */
#include "platform/ftp_client.h"

#include "platform/ftp_client_path.h"
#include "platform/ftp_client_worker.h"

#include <QtDebug>
#include <curl/curl.h>
#include <exception>
#include <mutex>

namespace platform {

namespace {

void init_curl_once()
{
    static std::once_flag once;
    // call_once runs curl_global_init a single time, even when clients are built on several
    // threads.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Outcomes arrive through the event loop; nothing may leave through it.
template <typename F> void guarded(const char* what, F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        qWarning("FTP %s: %s", what, e.what());
    } catch (...) {
        qWarning("FTP %s failed", what);
    }
}

} // namespace

FtpClient::FtpClient(QObject* parent) : QObject(parent)
{
    init_curl_once();
    // This runs on the worker thread. It copies kind, session and outcome into the posted call,
    // which runs later on the owner's thread. Quit outcomes reach neither branch.
    worker_ = std::make_unique<FtpWorker>([this](const FtpRequest& request, const FtpOutcome& outcome) {
        const auto kind = request.kind;
        const uint64_t session = request.session;
        sink_.post([this, kind, session, outcome](bool) {
            if (kind == FtpRequest::Kind::login)
                guarded("login", [&] { login_done(session, outcome); });
            else if (kind == FtpRequest::Kind::put)
                guarded("put", [&] { put_done(outcome); });
        });
    });
}

FtpClient::~FtpClient() = default;

bool FtpClient::connect_login(uint32_t timeout_ms)
{
    if (state_ != FtpState::disconnected)
        return false;
    if (settings_.host.empty()) {
        last_error_ = "no host";
        return false;
    }
    state_ = FtpState::connecting;
    // A new session starts again in the login folder.
    folder_.clear();
    FtpRequest request;
    request.kind = FtpRequest::Kind::login;
    request.settings = settings_;
    request.timeout_ms = timeout_ms;
    // The first login gets session 1. A put or quit carries the current number.
    request.session = ++session_;
    worker_->submit(std::move(request));
    return true;
}

void FtpClient::abort()
{
    // Cancels every request submitted so far without touching state_. A cancelled login still
    // reports "aborted", and login_done then sets disconnected.
    worker_->cancel_submitted();
}

void FtpClient::quit()
{
    // The cancel comes before the quit is submitted, so the quit gets a higher number than the
    // cancel mark and still runs.
    worker_->cancel_submitted();
    FtpRequest request;
    request.kind = FtpRequest::Kind::quit;
    request.session = session_;
    worker_->submit(std::move(request));
    // From here on, a pending login outcome for this session finds state_ no longer connecting and
    // is ignored.
    if (state_ != FtpState::disconnected) {
        state_ = FtpState::disconnected;
        emit disconnected();
    }
}

bool FtpClient::change_dir(const std::string& folder)
{
    if (state_ != FtpState::logged_in || !ftp_name_allowed(folder))
        return false;
    // Only the text is stored; the server sees it with the next put. For example, "up" plus "fw"
    // gives "up/fw", and "/fw" replaces the whole folder.
    if (!folder.empty() && folder.front() == '/')
        folder_ = folder;
    else if (!folder.empty())
        folder_ = folder_.empty() ? folder : folder_ + "/" + folder;
    return true;
}

bool FtpClient::put(const std::string& local_file, const std::string& remote_name)
{
    if (state_ != FtpState::logged_in || transfer_running_)
        return false;
    // Refuses an empty name and CR or LF in the folder or the name.
    const auto path = ftp_remote_path(folder_, remote_name);
    if (!path) {
        last_error_ = "remote name refused";
        return false;
    }
    // Cleared only by put_done, which keeps a second put from starting until the outcome arrives.
    transfer_running_ = true;
    FtpRequest request;
    request.kind = FtpRequest::Kind::put;
    request.settings = settings_;
    request.local_file = local_file;
    request.remote_path = *path;
    request.session = session_;
    worker_->submit(std::move(request));
    return true;
}

void FtpClient::login_done(uint64_t session, const FtpOutcome& outcome)
{
    // A login that quit() or a newer session overtook is no longer news.
    if (session != session_ || state_ != FtpState::connecting)
        return;
    // A success carries an empty error, which clears the previous one.
    last_error_ = outcome.error;
    if (outcome.ok) {
        state_ = FtpState::logged_in;
        emit connected();
        // A slot of connected() may call quit(), so logged_in() is emitted only if the session
        // survived it.
        if (state_ == FtpState::logged_in)
            emit logged_in();
        return;
    }
    state_ = FtpState::disconnected;
    // A refused login means the server did answer, so connected() comes before disconnected().
    if (outcome.login_denied)
        emit connected();
    emit disconnected();
}

void FtpClient::put_done(const FtpOutcome& outcome)
{
    transfer_running_ = false;
    last_error_ = outcome.error;
    emit put_finished(outcome.ok);
}

} // namespace platform
