// The libcurl side of the FTP worker: one request on the worker's handle.

#include "platform/ftp_client_path.h"
#include "platform/ftp_client_worker.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Bounds for the put chunk size: the setting is clamped to 512 bytes through 1 MiB.
constexpr uint32_t kMinSendBuffer = 512;
constexpr uint32_t kMaxSendBuffer = 1u << 20;

// Rounds up to whole seconds, with at least 1. For example, 10000 gives 10, 1500 gives 2 and 0
// gives 1.
long whole_seconds(uint32_t ms)
{
    return std::max<long>(1, long((uint64_t(ms) + 999) / 1000));
}

// Host names and address literals only: nothing that could act as URL syntax.
bool host_allowed(std::string_view host)
{
    if (host.empty())
        return false;
    // Colons and brackets let an IPv6 literal through; url_of adds the brackets.
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
            c == ':' || c == '[' || c == ']';
    });
}

std::string url_of(const FtpSettings& s, const std::string& path)
{
    std::string host = s.host;
    if (host.find(':') != std::string::npos && host.front() != '[')
        host = "[" + host + "]";
    return "ftp://" + host + ":" + std::to_string(s.port) + path;
}

// Read state of one put, handed to read_upload through CURLOPT_READDATA.
struct Upload {
    FtpWorker* worker = nullptr;
    int fd = -1;
    int64_t size = 0;
    int64_t sent = 0;
    size_t chunk = 0;
    bool read_failed = false;
};

size_t read_upload(char* buffer, size_t size, size_t count, void* user)
{
    auto* up = static_cast<Upload*>(user);
    // Hands over at most one chunk and never more than the size taken at open. For a 10000-byte
    // file and an 8192-byte chunk, the calls give 8192, then 1808, then 0, which ends the upload.
    const size_t want = std::min({size * count, up->chunk, size_t(up->size - up->sent)});
    if (want == 0)
        return 0;
    ssize_t got;
    do {
        got = ::read(up->fd, buffer, want);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        up->read_failed = true;
        return CURL_READFUNC_ABORT;
    }
    // A file that shrank reads 0 early. The upload then ends short, and the sent/size check in
    // perform refuses it.
    up->sent += got;
    // Tells the worker when the last byte of the file has been handed over.
    if (up->sent == up->size)
        up->worker->put_file_sent();
    return size_t(got);
}

int progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up)
{
    // A nonzero return makes libcurl abort. Bytes in either direction count as activity for the
    // silence watch.
    return static_cast<FtpWorker*>(user)->keep_going(int64_t(down) + int64_t(up)) ? 0 : 1;
}

curl_socket_t open_socket(void* user, curlsocktype, curl_sockaddr* address)
{
    // Every socket is made by the worker so a cancel can shut it. Returning -1 after a cancel
    // makes the connect fail.
    const int fd = static_cast<FtpWorker*>(user)->open_socket(address->family, address->socktype, address->protocol);
    return fd < 0 ? CURL_SOCKET_BAD : fd;
}

int close_socket(void* user, curl_socket_t fd)
{
    return static_cast<FtpWorker*>(user)->close_socket(fd);
}

class LocalFile {
public:
    explicit LocalFile(const std::string& name)
    {
        // Non-blocking open: a FIFO in the file's place must not hang the worker.
        fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st {};
        // Only regular files are read; the size is taken once, here.
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        } else if (fd_ >= 0) {
            size_ = st.st_size;
        }
    }
    ~LocalFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;
    int fd() const { return fd_; }
    int64_t size() const { return size_; }

private:
    int fd_ = -1;
    int64_t size_ = 0;
};

} // namespace

FtpOutcome FtpWorker::perform(const FtpRequest& request)
{
    if (request.kind == FtpRequest::Kind::quit) {
        // Tearing down the handle ends the open session. A quit always reports success.
        end_connection();
        return {true, false, {}};
    }
    const FtpSettings& s = request.settings;
    if (!host_allowed(s.host))
        return {false, false, "no valid host name"};
    // The user name and password go into command lines, so a CR or LF is refused.
    if (!ftp_name_allowed(s.user_name) || !ftp_name_allowed(s.password))
        return {false, false, "user name or password holds a line break"};

    // The handle is kept between requests, so the connection made by a login is reused by later
    // puts.
    if (easy_ == nullptr)
        easy_ = curl_easy_init();
    if (easy_ == nullptr)
        return {false, false, "libcurl could not start"};
    // Every option is set afresh, so nothing of one request carries into the next;
    // the logged-in connection itself stays with the handle.
    curl_easy_reset(easy_);
    char error_text[CURL_ERROR_SIZE] = {};
    // A login asks for "/" with NOBODY, which only connects and logs in; a put uses the encoded
    // remote path.
    const std::string url = url_of(s, request.kind == FtpRequest::Kind::put ? request.remote_path : "/");
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "ftp");
    // Keeps the percent-encoded path exactly as built.
    curl_easy_setopt(easy_, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy_, CURLOPT_USERNAME, s.user_name.c_str());
    curl_easy_setopt(easy_, CURLOPT_PASSWORD, s.password.c_str());
    // Keeps libcurl from using signals for its time-outs on the worker thread.
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(easy_, CURLOPT_OPENSOCKETFUNCTION, &platform::open_socket);
    curl_easy_setopt(easy_, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(easy_, CURLOPT_CLOSESOCKETFUNCTION, &platform::close_socket);
    curl_easy_setopt(easy_, CURLOPT_CLOSESOCKETDATA, this);
    // Enables the progress callback, through which cancellation and the silence watch are checked
    // during the request.
    curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &progress);
    curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);

    Upload upload;
    std::optional<LocalFile> local;
    // A login leaves limit_ms at 0, so keep_going skips the silence watch.
    silence_ = {};
    if (request.kind == FtpRequest::Kind::login) {
        curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, long(request.timeout_ms));
        curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, long(request.timeout_ms));
        // The response time-out takes whole seconds, so the millisecond bound is rounded up.
        curl_easy_setopt(easy_, CURLOPT_SERVER_RESPONSE_TIMEOUT, whole_seconds(request.timeout_ms));
    } else {
        local.emplace(request.local_file);
        if (local->fd() < 0)
            return {false, false, "cannot read " + request.local_file};
        upload.worker = this;
        upload.fd = local->fd();
        upload.size = local->size();
        put_ = {};
        put_.running = true;
        // An empty file counts as sent at once, since read_upload returns before reaching
        // put_file_sent.
        put_.file_sent = upload.size == 0;
        upload.chunk = std::clamp(s.send_buffer_size, kMinSendBuffer, kMaxSendBuffer);
        // The read time-out of this transfer: the data may not stall, nor the
        // server keep silent before a reply, for longer. libcurl's low-speed
        // check averages over several seconds, so the silence watch keeps the
        // limit close.
        const long silence = whole_seconds(s.read_timeout_ms);
        // At least 1 ms, because a limit of 0 switches the watch off.
        silence_.limit_ms = std::max<uint32_t>(s.read_timeout_ms, 1);
        curl_easy_setopt(easy_, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy_, CURLOPT_READFUNCTION, &read_upload);
        curl_easy_setopt(easy_, CURLOPT_READDATA, &upload);
        curl_easy_setopt(easy_, CURLOPT_INFILESIZE_LARGE, curl_off_t(upload.size));
        // Under 1 byte per second for the silence span also aborts.
        curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, silence);
        curl_easy_setopt(easy_, CURLOPT_SERVER_RESPONSE_TIMEOUT, silence);
        // Connecting a put is bounded by the read time-out.
        curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, long(s.read_timeout_ms));
    }

    const CURLcode code = curl_easy_perform(easy_);
    // Takes the put watch and clears put_, so sockets opened or closed later are not treated as
    // part of this put.
    const PutWatch put = std::exchange(put_, {});
    FtpOutcome outcome;
    outcome.login_denied = code == CURLE_LOGIN_DENIED;
    if (code != CURLE_OK) {
        // A cancel and a tripped watch both end in a callback abort. The cancel is tested first,
        // so its message wins.
        if (running_cancelled())
            outcome.error = "aborted";
        else if (silence_.tripped)
            outcome.error = "no answer from the server for " + std::to_string(silence_.limit_ms) + " ms";
        else
            outcome.error = error_text[0] ? error_text : curl_easy_strerror(code);
        return outcome;
    }
    if (request.kind == FtpRequest::Kind::put) {
        curl_off_t uploaded = 0;
        long reply = 0;
        curl_easy_getinfo(easy_, CURLINFO_SIZE_UPLOAD_T, &uploaded);
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &reply);
        // Whole only when every byte of the file left and the server's last
        // word was a completed transfer.
        if (upload.read_failed || upload.sent != upload.size || uploaded != upload.size ||
            (reply != 226 && reply != 250)) {
            outcome.error = "transfer not confirmed by the server";
            return outcome;
        }
        // taken is set by close_socket once the data connection closes after the whole file was
        // sent. If no check ran, it stays false.
        if (!put.taken) {
            outcome.error = "the server did not take the whole file";
            return outcome;
        }
    }
    outcome.ok = true;
    return outcome;
}

} // namespace platform
