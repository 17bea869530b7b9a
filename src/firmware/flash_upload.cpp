/*
 * Runs "Program FLASH" on top of FlashProgrammer. It refuses unchecked lines and non-serial links,
 * then opens a device operation, restarts the device into its serial boot loader and runs the
 * erase-and-program sequence. A FlashLog made first keeps every terminal line. Because it is
 * destroyed last, it saves them as the traffic log after the dialog ends, on every path out.
 * report turns the stage reached into a single message.
 */
#include "firmware/flash_upload.h"

#include "firmware/boot_commands.h"
#include "firmware/srecord_text.h"
#include "firmware/view_progress.h"
#include "link/device_operation.h"
#include "platform/prompts.h"

#include <filesystem>

namespace qdeck {
namespace {

constexpr int32_t kRestartMs = 500;
constexpr int32_t kRestartLineMs = 200;
constexpr int32_t kSpacesMs = 100;
constexpr int32_t kPingMs = 2000;

// The traffic log is written however the operation ends.
class FlashLog {
public:
    explicit FlashLog(const FlashUploadHost& host) : host_(host)
    {
        if (host_.keep_terminal_lines)
            host_.keep_terminal_lines(); // the whole run, not only what the memo shows
    }
    ~FlashLog()
    {
        if (!host_.terminal_lines)
            return;
        try {
            const QuorUtils::SaveResult saved = save_flash_log(host_.log_folder, host_.terminal_lines());
            if (!saved)
                platform::inform(flash_text::kLogNotSavedTitle, saved.error);
        } catch (...) {
            // A destructor lets nothing out; the log is a by-product of the run.
        }
    }
    FlashLog(const FlashLog&) = delete;
    FlashLog& operator=(const FlashLog&) = delete;

private:
    const FlashUploadHost& host_;
};

void report(int stage, bool aborted)
{
    using namespace flash_text;
    // An abort wins over the stage, and kFlashDone without an abort shows nothing.
    if (aborted)
        platform::inform(kAbortedTitle, kAborted);
    else if (stage == kFlashErasing || stage == kFlashEndingErase)
        platform::inform(kEraseFailedTitle, kEraseFailed);
    else if (stage == kFlashProgramming)
        platform::inform(kProgramFailedTitle, kProgramFailed);
}

} // namespace

QuorUtils::SaveResult save_flash_log(const std::string& folder, const std::vector<std::string>& lines)
{
    return srecord::write_lines((std::filesystem::path(folder) / kFlashLogName).string(), QuorUtils::Named::by_program,
                                lines);
}

bool restart_to_serial_boot_loader(DeviceLink& link, int32_t restart_ms)
{
    if (link.state.binary_protocol) {
        link.transact(coms::build_frame(coms::CMD_BTLDR, {}, 0, 0), 0, 0, restart_ms);
    } else {
        link.send_ascii_command(boot_commands::line_btldr(), 1, kRestartLineMs);
        link.send_ascii_command(boot_commands::four_spaces, 0, kSpacesMs);
    }
    // The boot loader speaks ASCII, so the binary flag is dropped before the port is reopened.
    link.state.binary_protocol = false;
    link.close_com232();
    if (!link.open_com232())
        return false;
    // An empty reply within the ping's 2 s means the boot loader did not answer.
    return !link.transact(coms::build_frame(coms::CMD_PING, {}, 0, -1), 0, 0, kPingMs).empty();
}

bool program_flash(DeviceLink& link, OperationView& view, const FlashProgrammer& programmer,
                   const FlashUploadHost& host)
{
    using namespace flash_text;
    if (!programmer.valid() || programmer.lines().empty()) {
        platform::inform(kSrecordErrorTitle, kInvalidSrecord);
        return false;
    }
    if (link.state.tcp_link || link.state.modem_link) {
        platform::inform(kProgramFailedTitle, kSerialOnly);
        return false;
    }
    OperationPlan plan;
    // Empty here, since show_progress below sets the dialog's text.
    plan.wait_text.clear();
    int stage = kFlashErasing;
    bool aborted = false;
    {
        // Declared before the operation so that its destructor, which saves the log, runs after
        // the operation's; the early return below still saves it.
        FlashLog log(host);
        DeviceOperation operation(link, view, plan);
        if (!operation || !operation.start())
            return false;
        // The protocol in use is remembered because the restart switches to ASCII, and it is
        // restored once the sequence ends.
        const bool binary = link.state.binary_protocol;
        view.show_debug_page();
        operation.show_progress(kDefaultWaitText, programmer.progress_maximum());
        view.clear_terminal();
        restart_to_serial_boot_loader(link, kRestartMs);
        ViewProgress progress(view);
        stage = programmer.erase_flash_sectors(link, progress);
        link.state.binary_protocol = binary;
        // The operation's abort flag, read before end, decides both the abort message and the
        // result.
        aborted = operation.aborted();
        report(stage, aborted);
        operation.end();
        // The log follows once the dialog is gone (FlashLog's end).
    }
    // True only when every stage finished and nothing was aborted.
    return stage == kFlashDone && !aborted;
}

} // namespace qdeck
