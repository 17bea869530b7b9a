// The upgrade wizard's run, step by step.
#include "firmware/upgrade_run.h"

#include "firmware/boot_commands.h"
#include "firmware/boot_programming.h"
#include "firmware/progress_bar.h"
#include "firmware/upgrade_package_search.h"
#include "firmware/upgrade_texts.h"

#include "config/working_config.h"
#include "platform/data_folder.h"
#include "platform/event_wait.h"
#include "util/quor_utils_text.h"

#include <cstdlib>
#include <filesystem>

namespace qdeck {

namespace fs = std::filesystem;

namespace {

// An extracted boot-loader entry under 1024 bytes or over 0x80000 bytes is treated as corrupt.
constexpr int32_t kMinEntry = 1024;
constexpr int32_t kMaxEntry = 0x80000;
constexpr uint32_t kBoardRebootsAlone = 0x2001E; // older boards are reset to take their image
// With 43 one-second steps and pings from step 21, the wait lasts at most about 42 seconds, and
// pings start after about 20.
constexpr int kRebootSteps = 43;
constexpr int kRebootPingFrom = 21;
constexpr int32_t kRebootConnectMs = 20000;
constexpr int32_t kRebootResetMs = 500;
constexpr int32_t kRebootPingConnectMs = 10000;
constexpr int32_t kCloseMs = 10;
// Only the first two text slots are searched for a completion text.
constexpr size_t kTextSlotsShown = 2; // the package's two texts

// The kinds programmed through the boot loader, in their order.
constexpr EntryKind kBootLoaderOrder[] = {EntryKind::boot_loader, EntryKind::dsp, EntryKind::application,
                                          EntryKind::fips};

bool usable_address(uint32_t address) { return address != 0 && address != 0xFFFFFFFF; }

void remove_file(const std::string& path)
{
    std::error_code ec;
    fs::remove(path, ec);
}

// A private folder of its own under tmpdat/ for the run's files, gone with the run.
class RunFolder {
public:
    explicit RunFolder(const std::string& program_dir)
    {
        const std::string parent = (fs::path(program_dir) / "tmpdat").string();
        // If the parent or the temporary folder cannot be made, path_ stays empty; extraction then
        // skips the entry and reports it as corrupt.
        if (!platform::make_private_folders(parent))
            return;
        std::string pattern = parent + "/upgrade-XXXXXX";
        // mkdtemp rewrites the XXXXXX in place, so pattern then holds the created path.
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~RunFolder()
    {
        // Removes the folder with anything left in it, ignoring errors.
        std::error_code ec;
        if (!path_.empty())
            fs::remove_all(path_, ec);
    }
    // Non-copyable, so only one destructor removes the folder.
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The link becomes the board's boot_link only for the ping of each turn.
bool board_answers(DeviceLink& link, const std::string& host, uint16_t port)
{
    link.state.boot_link = true;
    const bool answered = link.open_com_tcp(host, port, kRebootPingConnectMs) && link.ping_device();
    link.state.boot_link = false;
    return answered;
}

// An older board is reset to take its new image, and waited for.
void wait_for_board_reboot(DeviceLink& link, UpgradeRunView& view, uint32_t address, uint16_t port)
{
    ProgressBar bar(view, kRebootSteps, 1);
    int position = 1;
    view.set_label(upgrade_text::kWaitingForReboot);
    const std::string host = QuorUtils::ip_to_text(address);
    link.state.tcp_link = true;
    link.state.binary_protocol = true;
    if (link.open_com_tcp(host, port, kRebootConnectMs))
        link.transact(coms::build_frame(coms::CMD_RESET, {}, 0, 0), 1, 0, kRebootResetMs);
    link.close_com_tcp(kCloseMs);
    // position starts at 1 and rises once per second; from 21 on, each turn pings, and the loop
    // ends at the first answer or at 43.
    while (position < kRebootSteps) {
        view.pause(1000);
        bar.step(1);
        ++position;
        if (position >= kRebootPingFrom && board_answers(link, host, port))
            break;
    }
}

class Run {
public:
    Run(DeviceLink& link, UpgradeState& state, UpgradeRunView& view, const UpgradeTarget& target)
        : link_(link), st_(state), plan_(state.plan), view_(view), target_(target), folder_(target.program_dir)
    {
    }

    int go()
    {
        view_.set_label(upgrade_text::kFileProgress);
        // The total is the planned kinds plus two; done_one and restart each advance it by one.
        view_.set_total_range(plan_.remaining + 2);
        view_.add_line(upgrade_text::kDashes);
        view_.add_line("");
        view_.add_line(upgrade_text::kProgramming);
        if (plan_.remaining == 0) {
            write_completion(st_, view_, errors_);
            return errors_;
        }
        // The GUI timer is stopped for the run, and go does not restart it.
        link_.tmrGUI.stop();
        link_.idle_stamp = 0;
        // main_board runs only if the network-board step did not fail, and the restart runs only
        // if main_board got a connection.
        if (network_board() && main_board())
            restart();
        link_.click_disconnect();
        // The once-file is deleted after every run that got this far, with or without errors.
        if (package_is_once_file(st_, target_.program_dir))
            remove_file(st_.package.file);
        write_completion(st_, view_, errors_);
        return errors_;
    }

private:
    void done_one()
    {
        // The skip paths lower remaining without raising programmed, so programmed counts only
        // images actually written.
        --plan_.remaining;
        ++plan_.programmed;
        view_.step_total();
    }
    // Always returns false, so callers can end a step with return fail(...).
    bool fail(const char* line)
    {
        ++errors_;
        if (line != nullptr && *line != '\0')
            view_.add_line(line);
        return false;
    }

    // False when the run ends here.
    bool network_board()
    {
        if (!plan_.planned(EntryKind::network_board))
            return true;
        // Without Ethernet, the board is counted off remaining without an error, and the main
        // board is still programmed.
        if (!st_.upgrade_by_ethernet || !usable_address(target_.address)) {
            // Without Ethernet the board cannot take its image; the main board still can.
            view_.add_line(upgrade_text::kBoardNeedsEthernet);
            --plan_.remaining;
            return true;
        }
        const size_t k = size_t(EntryKind::network_board);
        if (upgrade_network_board(link_, st_, view_, plan_.index[k], plan_.version[k], folder_.path(),
                                  target_.address) != 0)
            return fail(upgrade_text::kBoardFailed);
        done_one();
        // Only when the device is reached by Ethernet alone and the board is older than
        // kBoardRebootsAlone.
        if (!st_.upgrade_by_serial && config::working_config().board_info.rec.nic_version < kBoardRebootsAlone)
            wait_for_board_reboot(link_, view_, target_.address, target_.port);
        return true;
    }

    bool main_board()
    {
        link_.close_com_ftp(kCloseMs);
        // Returns false when nothing is left, for example when only the board was planned, so no
        // restart follows.
        if (plan_.remaining <= 0)
            return false;
        // Zeroed so that connect_for_upgrade, send_srecord_file and the restart get no Ethernet
        // address.
        if (st_.upgrade_by_serial) {
            address_ = 0;
            port_ = 0;
        }
        if (!connect_for_upgrade(link_, view_, port_, address_))
            return fail(upgrade_text::kCannotConnectCom);
        connected_ = true;
        // Programming stops at the first failure, yet main_board still returns true, so the device
        // is restarted.
        for (const EntryKind kind : kBootLoaderOrder)
            if (plan_.planned(kind) && !program(kind))
                break;
        return true;
    }

    bool program(EntryKind kind)
    {
        const EntryKindInfo& info = kind_info(kind);
        const uint32_t planned = plan_.version[size_t(kind)];
        if (kind == EntryKind::boot_loader) {
            const uint32_t on_device = config::working_config().board_info.rec.boot_version;
            // A device boot loader equal to or newer than the planned one is skipped; it is
            // counted off remaining but not as programmed.
            if (on_device >= planned) {
                view_.add_line("QuorDECK Boot Loader Firmware Version " + version_text(on_device) +
                               " is current, skipping Boot Loader upgrade");
                --plan_.remaining;
                return true;
            }
        }
        const ExtractedEntry file =
            extract_upgrade_entry(st_, view_, plan_.index[size_t(kind)], planned, info.label, folder_.path());
        // extract_upgrade_entry has already written the corrupt-file line, so fail adds none.
        if (file.length < kMinEntry || file.path.size() < 3)
            return fail(nullptr);
        const bool sent = send_srecord_file(link_, info.start, address_, view_, file.path, port_);
        // The extracted file is removed whether or not the send succeeded.
        remove_file(file.path);
        if (!sent)
            return fail(info.failure_line);
        done_one();
        return true;
    }

    void restart()
    {
        if (!connected_)
            return;
        restart_after_upgrade(link_, address_, port_);
        view_.step_total();
    }

    DeviceLink& link_;
    UpgradeState& st_;
    UpgradePlan& plan_;
    UpgradeRunView& view_;
    // The target is held by value, and address_ and port_ below are initialised from it, which
    // works because target_ is declared before them.
    const UpgradeTarget target_;
    RunFolder folder_;
    uint32_t address_ = target_.address;
    uint16_t port_ = target_.port;
    bool connected_ = false;
    int errors_ = 0;
};

} // namespace

void UpgradeRunView::pause(uint32_t ms) { platform::pause_with_events(ms); }

ExtractedEntry extract_upgrade_entry(const UpgradeState& state, UpgradeRunView& view, int index, uint32_t planned,
                                     const std::string& label, const std::string& folder)
{
    ExtractedEntry out;
    // An out-of-range index or nothing planned gives length 0 and an empty path, which program
    // treats as a failure.
    if (index < 0 || index >= miSeFileSupport::kSlots || planned == 0)
        return out;
    const miSeFileSupport::tSeFileDescription& entry = state.package.entries[size_t(index)];
    if (entry.format != miSeFileSupport::kEntryFormat)
        return out;
    const std::string path = (fs::path(folder) / entry.name).string();
    int32_t length = 0;
    // An empty folder or a name of two characters or fewer is not extracted, leaves length 0 and
    // ends in the corrupt line.
    if (!folder.empty() && entry.name.size() > 2)
        length = miSeFileSupport::extract_entry(state.package.file, entry, folder);
    if (length >= kMinEntry && length <= kMaxEntry) {
        const std::string text = "Programming " + label + " Version " + version_text(planned);
        view.set_label(text);
        view.add_line("");
        view.add_line("... " + text);
        return {length, path};
    }
    // A partly extracted file is removed only for a plain entry name in a real folder.
    if (miSeFileSupport::plain_entry_name(entry.name) && !folder.empty())
        remove_file(path);
    view.add_line("... " + label + " File is Corrupt, Cannot Upgrade " + label + " ...");
    return out;
}

void write_completion(const UpgradeState& state, UpgradeRunView& view, int errors)
{
    view.add_line("");
    view.add_line(upgrade_text::kDashes);
    view.add_line("");
    std::string text = upgrade_text::kUpgraded;
    // When nothing was programmed, the package texts are ignored; otherwise the first completion
    // text in the two slots replaces kUpgraded.
    if (state.plan.programmed == 0)
        text = upgrade_text::kNothingUpgraded;
    else
        for (size_t slot = 0; slot < kTextSlotsShown; ++slot)
            if (const auto& t = state.package.texts[slot]; t.type == miSeFileSupport::kCompletionText && !t.text.empty()) {
                text = t.text;
                break;
            }
    view.add_line(text);
    if (errors > 0) {
        view.add_line("");
        view.add_line(upgrade_text::kErrorsOccurred);
        view.add_line("");
    }
}

int run_upgrade(DeviceLink& link, UpgradeState& state, UpgradeRunView& view, const UpgradeTarget& target)
{
    // The Run is a temporary, so its RunFolder and the files in it are removed before run_upgrade
    // returns.
    return Run(link, state, view, target).go();
}

} // namespace qdeck
