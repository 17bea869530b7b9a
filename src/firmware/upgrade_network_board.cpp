// The network board's image, put on its FTP server.
#include "firmware/upgrade_run.h"
#include "firmware/upgrade_texts.h"

#include "config/working_config.h"
#include "firmware/board_image_ftp.h"
#include "util/quor_utils_text.h"

#include <filesystem>

namespace qdeck {

namespace {

// Boards below this version first get the image under kOldBoardName with the tag-first flag
// cleared; for example, nic_version 0x10042 takes that path.
constexpr uint32_t kBoardTakesOwnName = 0x10043; // older boards take "image.bin", untagged
constexpr int32_t kMinImage = 4096;
constexpr int32_t kLoginMs = 10000;
constexpr int32_t kCloseMs = 10;
constexpr uint32_t kSettleMs = 50;
// The FTP client ends a stalled put itself; this only bounds a client that never reports.
constexpr uint32_t kPutLimitMs = 30 * 60 * 1000;
constexpr int kFirstWaitSeconds = 60;
constexpr int kSecondWaitSeconds = 24;
constexpr char kOldBoardName[] = "image.bin";

// Each code indexes upgrade_text::kBoardErrors, and 0 is the success that callers test for.
enum Code { done = 0, no_image = 1, no_login = 2, not_sent = 3 };

// 0 and all ones are both treated as having no address.
bool usable_address(uint32_t address) { return address != 0 && address != 0xFFFFFFFF; }

void remove_file(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// Extracts `entry` into `folder` and puts it under its name: one attempt of the two.
int send_image(DeviceLink& link, const std::string& package_file, const miSeFileSupport::tSeFileDescription& entry,
               const std::string& folder, uint32_t address)
{
    const std::string path = (std::filesystem::path(folder) / entry.name).string();
    const int32_t length = miSeFileSupport::extract_entry(package_file, entry, folder);
    int code = done;
    // A length under 4096, which covers a failed extraction, means no FTP login is tried.
    if (length < kMinImage)
        code = no_image;
    else if (!link.open_com_ftp(address, upgrade_text::kFtpUser, upgrade_text::kFtpPassword, kLoginMs))
        code = no_login;
    else if (!link.send_ftp_file(path, entry.name, "") || !link.ftp_put_confirmed(kPutLimitMs))
        code = not_sent;
    // Closed on every path, including a failed login, and the extracted file is then removed
    // whatever the outcome.
    link.close_com_ftp(kCloseMs);
    remove_file(path);
    return code;
}

} // namespace

int upgrade_network_board(DeviceLink& link, const UpgradeState& state, UpgradeRunView& view, int index,
                          uint32_t planned, const std::string& folder, uint32_t address)
{
    // A bad index, nothing planned or an unusable address reports no_login without touching the
    // link.
    if (index < 0 || index >= miSeFileSupport::kSlots || planned == 0 || !usable_address(address))
        return no_login;
    link.close_com_ftp(kCloseMs);
    view.pause(kSettleMs);
    prepare_board_image_ftp(link.com_ftp);
    int maximum = kFirstWaitSeconds;
    view.set_range(maximum);
    view.set_progress(0);
    const std::string programming = upgrade_text::kProgrammingBoard + version_text(planned);
    view.set_label(programming);
    view.add_line(programming);

    const miSeFileSupport::tSeFileDescription& entry = state.package.entries[size_t(index)];
    const uint32_t board = config::working_config().board_info.rec.nic_version;
    int code = not_sent;
    // On an older board the old-name attempt runs first, and only not_sent falls through to a
    // second attempt under the entry's own name; no_image and no_login end the upgrade here.
    if (board < kBoardTakesOwnName) {
        miSeFileSupport::tSeFileDescription old_form = entry;
        old_form.name = kOldBoardName;
        old_form.name_length = uint8_t(old_form.name.size());
        old_form.flags &= uint8_t(~miSeFileSupport::kFlagTagFirst);
        code = send_image(link, state.package.file, old_form, folder, address);
    }
    if (code == not_sent) {
        // When the second attempt runs, the range becomes 24 seconds instead of 60, and the wait
        // below counts that range.
        maximum = kSecondWaitSeconds;
        view.set_range(maximum);
        code = send_image(link, state.package.file, entry, folder, address);
    }
    link.close_com_ftp(kCloseMs);
    if (code != done) {
        // code is 1 to 3 here, which is a valid index into kBoardErrors.
        view.add_line(std::string(upgrade_text::kBoardErrorHead) + upgrade_text::kBoardErrors[code]);
        return code;
    }
    // The board writes its image into FLASH meanwhile.
    for (int position = 0; position < maximum;) {
        view.pause(1000);
        view.set_progress(++position);
    }
    return done;
}

} // namespace qdeck
