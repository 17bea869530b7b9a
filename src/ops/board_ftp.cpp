/*
 * Puts a firmware file chosen by the operator on the board's FTP server and reports the outcome.
 * click_put_file asks for the file and shows a message only for success or failure. put_file does
 * the transfer while holding the link's guard: it applies a larger send buffer and longer read
 * time-out, logs on, sends the file under its bare name, waits for the put to be confirmed, then
 * closes the FTP session. After every attempt it also disconnects an Ethernet link.
 */
#include "ops/board_ftp.h"

#include "platform/prompts.h"
#include "util/quor_utils_text.h"

#include <filesystem>
#include <system_error>

namespace board_ftp {

namespace {

constexpr uint32_t kSendBuffer = 2048;
constexpr uint32_t kReadTimeoutMs = 120000;
constexpr int32_t kLoginTimeoutMs = 10000;
constexpr int32_t kCloseTimeoutMs = 10;

// This transfer's buffer and time-out; the session's own come back after it.
class TransferSettings {
public:
    explicit TransferSettings(platform::FtpClient& ftp)
        : ftp_(ftp), buffer_(ftp.settings().send_buffer_size), timeout_(ftp.settings().read_timeout_ms)
    {
        ftp_.set_send_buffer_size(kSendBuffer);
        ftp_.set_read_timeout_ms(kReadTimeoutMs);
    }
    ~TransferSettings()
    {
        ftp_.set_send_buffer_size(buffer_);
        ftp_.set_read_timeout_ms(timeout_);
    }
    // Copying is disabled so that only one object restores the saved buffer and time-out.
    TransferSettings(const TransferSettings&) = delete;
    TransferSettings& operator=(const TransferSettings&) = delete;

private:
    platform::FtpClient& ftp_;
    uint32_t buffer_;
    uint32_t timeout_;
};

bool regular_file(const std::string& name)
{
    std::error_code ec;
    // The error_code overload reports a filesystem error as false instead of throwing. Names of
    // two characters or fewer are rejected before the filesystem is asked.
    return name.size() > 2 && std::filesystem::is_regular_file(name, ec);
}

// Waits for the put's end; the client ends a stalled one after its read time-out.
bool put_confirmed(qdeck::DeviceLink& link)
{
    // A put still running when the client has no transfer left never reports its end.
    while (!link.ftp_put_confirmed(kReadTimeoutMs))
        if (link.ftp_put != qdeck::FtpPut::running || !link.com_ftp.transfer_running())
            return false;
    return true;
}

} // namespace

Outcome put_file(qdeck::DeviceLink& link, const std::string& file)
{
    if (!regular_file(file))
        return Outcome::ignored;
    // The guard's scope is held until return, so another operation started meanwhile gets busy.
    const auto scope = link.guard.begin();
    if (!scope)
        return Outcome::busy;
    bool confirmed = false;
    {
        // The inner block ends this object after the close, so the client's own buffer and
        // time-out are back before any disconnect.
        TransferSettings settings(link.com_ftp);
        const uint32_t address = QuorUtils::ip_from_text(link.settings.ip_text);
        if (link.open_com_ftp(address, text::kUser, text::kPassword, kLoginTimeoutMs)) {
            // Only the last path component becomes the server-side name: "a/b/board.bin" goes up
            // as "board.bin".
            const std::string name = std::filesystem::path(file).filename().string();
            confirmed = link.send_ftp_file(file, name, "") && put_confirmed(link);
        }
        // Closed whether or not the open succeeded.
        link.close_com_ftp(kCloseTimeoutMs);
    }
    // An Ethernet session is disconnected after every attempt, whether it succeeded or not.
    if (link.state.tcp_link)
        link.click_disconnect();
    return confirmed ? Outcome::succeeded : Outcome::failed;
}

Outcome click_put_file(qdeck::DeviceLink& link, const std::string& configs_folder)
{
    const std::string file =
        platform::prompts().open_file({text::kDialogTitle, text::kDialogFilter, configs_folder});
    if (file.empty())
        return Outcome::ignored;
    const Outcome outcome = put_file(link, file);
    if (outcome == Outcome::succeeded)
        platform::show_message(text::kSucceeded);
    else if (outcome == Outcome::failed)
        platform::show_message(text::kFailed);
    return outcome;
}

} // namespace board_ftp
