// The FTP session to the network board: its events keep the session's tag
// (-1 connecting, 1 connected, 2 logged in, 0 ended), and opening and closing
// wait for that tag in the event loop.
#include "link/device_link.h"

#include "platform/event_wait.h"
#include "util/quor_utils_text.h"
#include "util/quor_utils_ticks.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace qdeck {

namespace {

uint32_t clamped(int32_t v, uint32_t lo, uint32_t hi)
{
    // Compared as signed first so that negatives clamp to lo: clamped(-5, 200, 60000) gives 200
    // and clamped(70000, 200, 60000) gives 60000.
    return v < int32_t(lo) ? lo : uint32_t(v) > hi ? hi : uint32_t(v);
}

// The minimum wait left after a slow connect_login: 2000 ms for limits of 2000 or more, 1000 ms
// from 1000, 200 ms below that.
uint32_t margin_for(uint32_t limit) { return limit >= 2000 ? 2000 : limit >= 1000 ? 1000 : 200; }

} // namespace

// Must run before open_com_ftp, because ftp_tag changes only through these handlers.
void DeviceLink::wire_ftp()
{
    com_ftp.set_read_timeout_ms(kFtpReadTimeoutMs);
    com_ftp.set_send_buffer_size(kFtpSendBuffer);
    QObject::connect(&com_ftp, &platform::FtpClient::connected, &com_ftp, [this] { com_ftpConnected(); });
    QObject::connect(&com_ftp, &platform::FtpClient::logged_in, &com_ftp, [this] { com_ftpAfterClientLogin(); });
    QObject::connect(&com_ftp, &platform::FtpClient::disconnected, &com_ftp, [this] { com_ftpDisconnected(); });
    QObject::connect(&com_ftp, &platform::FtpClient::put_finished, &com_ftp, [this](bool ok) { com_ftpWork(ok); });
}

void DeviceLink::com_ftpConnected()
{
    // Keeps a tag of 2 when the login was reported before the connection.
    if (ftp_tag < 1)
        ftp_tag = 1;
}

void DeviceLink::com_ftpAfterClientLogin() { ftp_tag = 2; }

void DeviceLink::com_ftpDisconnected() { ftp_tag = 0; }

void DeviceLink::com_ftpWork(bool confirmed) { ftp_put = confirmed ? FtpPut::confirmed : FtpPut::failed; }

bool DeviceLink::open_com_ftp(uint32_t address, const std::string& user, const std::string& password,
                              int32_t timeout_ms)
{
    if (address == 0 || user.empty() || password.empty())
        return false;
    uint32_t limit = clamped(timeout_ms, 200, 60000);
    const uint32_t margin = margin_for(limit);
    if (com_ftp.state() != platform::FtpState::disconnected)
        close_com_ftp(10);
    ftp_tag = -1;
    com_ftp.set_host(QuorUtils::ip_to_text(address));
    com_ftp.set_port(settings.ftp_port);
    com_ftp.set_user_name(user);
    com_ftp.set_password(password);
    const uint32_t start = QuorUtils::ticks_elapsed(0);
    if (!com_ftp.connect_login(limit)) {
        close_com_ftp(10);
        return false;
    }
    const uint32_t took = QuorUtils::ticks_elapsed(start);
    // Leaves at least margin for the wait: with limit 5000, took 4000 and margin 2000, the limit
    // becomes 6000 and the wait lasts 2000.
    if (took + margin > limit)
        limit = took + margin;
    const WaitMark serial = wait_mark();
    // Ends on any tag change or a cancel, but only 2 (logged in) counts as success; every other
    // outcome closes the session.
    platform::wait_until([&] { return ftp_tag != -1 || cancelled_since(serial); }, limit - took);
    if (ftp_tag == 2)
        return true;
    close_com_ftp(10);
    return false;
}

void DeviceLink::close_com_ftp(int32_t timeout_ms)
{
    uint32_t limit = clamped(timeout_ms, 10, 60000);
    const uint32_t start = QuorUtils::ticks_elapsed(0);
    com_ftp.abort();
    com_ftp.quit();
    // Allows at least 10 ms of waiting after abort and quit, however long those calls took.
    limit = std::max(limit, QuorUtils::ticks_elapsed(start) + 10);
    platform::wait_until([&] { return ftp_tag == 0; }, limit);
    // A session that never reported its end is ended here all the same.
    if (com_ftp.state() == platform::FtpState::disconnected)
        ftp_tag = 0;
}

bool DeviceLink::send_ftp_file(const std::string& local_file, const std::string& remote_name,
                               const std::string& remote_folder)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(local_file, ec))
        return false;
    // The put requires a session logged in both by its tag and by the client's own state.
    if (ftp_tag != 2 || com_ftp.state() != platform::FtpState::logged_in)
        return false;
    if (!remote_folder.empty() && !com_ftp.change_dir(remote_folder))
        return false;
    const std::string name =
        remote_name.empty() ? std::filesystem::path(local_file).filename().string() : remote_name;
    // Set before the put; the put_finished handler replaces it with confirmed or failed.
    ftp_put = FtpPut::running;
    if (!com_ftp.put(local_file, name)) {
        // Reset to none, so ftp_put_confirmed returns false at once instead of waiting.
        ftp_put = FtpPut::none;
        return false;
    }
    return true;
}

bool DeviceLink::ftp_put_confirmed(uint32_t limit_ms)
{
    platform::wait_until([&] { return ftp_put != FtpPut::running; }, limit_ms);
    // A put still running when the limit ends counts as not confirmed.
    return ftp_put == FtpPut::confirmed;
}

} // namespace qdeck
