/*
 * Programs firmware into the device or its network board. click_burn_firmware checks the chosen
 * package entry or own file, proves the device answers, then sends the image by one of three
 * paths. A network-board image goes by FTP. Otherwise the device is brought to its boot loader,
 * over TCP through connect_for_upgrade or over serial by a restart. An own S-record file over
 * serial goes through FlashProgrammer, and every other image through send_srecord_file. Two local
 * structs undo the view changes and delete an extracted temporary file on every return.
 * reboot_hardware opens the link on its own and sends the reset commands.
 */
#include "firmware/firmware_burn.h"

#include "config/working_config.h"
#include "firmware/board_image_ftp.h"
#include "firmware/boot_commands.h"
#include "firmware/boot_programming.h"
#include "firmware/flash_programmer.h"
#include "firmware/flash_upload.h"
#include "firmware/mi_se_file_support.h"
#include "firmware/srecord.h"
#include "firmware/view_progress.h"
#include "platform/event_wait.h"
#include "platform/prompts.h"
#include "util/quor_utils_text.h"

#include <cstdio>
#include <filesystem>

namespace qdeck {
namespace {

constexpr int kPackageSearch = 5;
constexpr int64_t kMinImage = 1024;
constexpr int64_t kMinBoardImage = 4096;
constexpr int32_t kRestartMs = 500;
constexpr int32_t kFtpLoginMs = 10000;
constexpr uint32_t kFtpPutMs = 600000;
constexpr uint32_t kFtpSettleMs = 50;
constexpr uint32_t kBoardImageVersion = 0x10043;
constexpr const char* kProgressText = kDefaultWaitText;

void say(bool show, const char* text)
{
    if (show)
        platform::show_message(text);
}

// Pads the minor number to two digits, so 9 becomes "09".
std::string two_digits(unsigned v)
{
    std::string text = std::to_string(v);
    if (text.size() < 2)
        text.insert(text.begin(), '0');
    return text;
}

// Brings the serial link to the boot loader, as a restart from the application does.
bool serial_boot_loader(DeviceLink& link)
{
    link.state.tcp_link = false;
    link.state.modem_link = false;
    // Both medium flags are cleared first, so the serial link is opened even when the main page
    // was on TCP.
    return link.open_serial_link(false) && restart_to_serial_boot_loader(link, kRestartMs);
}

bool program_srecord_file(DeviceLink& link, OperationView& view, int type, const std::string& path)
{
    FlashProgrammer programmer;
    programmer.options.dsp = type == kDspType; // always the "QDK+|" forms
    // Reading and range checking fail with different messages, and nothing is erased before both
    // have passed.
    if (!programmer.read_srecord_file(path)) {
        platform::show_message("QuorLAN Firmware File is Corrupt");
        return false;
    }
    if (!srecords_within_type(programmer.lines(), type)) {
        platform::show_message("Firmware File is Corrupt");
        return false;
    }
    view.show_progress(kProgressText, programmer.progress_maximum());
    ViewProgress progress(view);
    // Success only when erase_flash_sectors returns kFlashDone.
    return programmer.erase_flash_sectors(link, progress) == kFlashDone;
}

// False after telling (when `show`) why: the folder cannot be made, or the
// entry is shorter than `at_least` (`corrupt`).
bool extract(const std::string& package_file, miSeFileSupport::tSeFileDescription entry, const std::string& folder,
             const std::string& as_name, bool without_tag, int64_t at_least, bool show, const char* corrupt,
             std::string& path)
{
    // entry is a copy, so renaming it or clearing its flag leaves the package's own entry
    // unchanged.
    if (!as_name.empty())
        entry.name = as_name;
    if (without_tag)
        entry.flags = uint8_t(entry.flags & ~miSeFileSupport::kFlagTagFirst);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        if (show)
            platform::show_message("The folder " + folder + " could not be created (" + error.message() + ").");
        return false;
    }
    path = (std::filesystem::path(folder) / entry.name).string();
    // Any earlier file of that name is removed first, so a stale file cannot pass the size check
    // below.
    std::remove(path.c_str());
    const int32_t length = miSeFileSupport::extract_entry(package_file, entry, folder);
    // Needs both a positive extracted length and a file at least at_least bytes long; otherwise
    // the partial file is removed.
    if (length > 0 && int64_t(std::filesystem::file_size(path, error)) >= at_least && !error)
        return true;
    std::remove(path.c_str());
    say(show, corrupt);
    return false;
}

} // namespace

int check_firmware_file(const FirmwareChoice& choice, bool tcp, bool show, FirmwareLabel& label)
{
    label = {};
    const FirmwareType& type = kFirmwareTypes[choice.type];
    if (!choice.own_file) {
        miSeFileSupport::UpgradePackage package;
        // An empty path or a package that reads as 0 entries is reported as not found.
        if (choice.package_file.empty() || miSeFileSupport::read_package(choice.package_file, package) == 0) {
            say(show, "Cannot Find or Open the Selected Firmware File");
            return -1;
        }
        // Only the first kPackageSearch entries are searched for the type's tag. When none
        // matches, -1 is returned with no message.
        for (int i = 0; i < kPackageSearch; ++i) {
            const auto& entry = package.entries[size_t(i)];
            if (entry.tag_text() != type.tag)
                continue;
            // The entry's version holds the major in its high byte and the minor in its low byte.
            // For example, 0x0309 gives major 3 and minor 9, so the version is 0x30009 and the
            // text ends "V3.09".
            const unsigned major = entry.version >> 8, minor = entry.version & 0xFF;
            label.version = major * 65536 + minor;
            label.text = std::string(type.item) + " V" + std::to_string(major) + "." + two_digits(minor);
            return i;
        }
        return -1;
    }
    std::error_code unreadable; // a typed path the system refuses is not found either
    if (choice.file.size() < 3 || !std::filesystem::is_regular_file(choice.file, unreadable)) {
        say(show, "Cannot find selected firmware file");
        return -1;
    }
    // Only the extension tells an S-record file.
    const bool srecords =
        QuorUtils::upper_case(std::filesystem::path(choice.file).extension().string()).find("MOT") !=
        std::string::npos;
    if (srecords && choice.type == kQuorLanType) {
        say(show, "QuorLAN Firmware must be a binary file");
        return -1;
    }
    // S-record files are programmed only over serial, which is why the TCP path of
    // click_burn_firmware always gets a binary image.
    if (srecords && tcp) {
        say(show, flash_text::kSerialOnly);
        return -1;
    }
    std::error_code error;
    const auto size = std::filesystem::file_size(choice.file, error);
    if (error) {
        say(show, "Cannot Open Firmware File");
        return -1;
    }
    if (size < uint64_t(kMinImage)) {
        say(show, "Firmware File is Corrupt");
        return -1;
    }
    // An own file gets only the item name; label.version stays 0 from the reset above.
    label.text = type.item;
    return srecords ? kOwnSrecordFile : kOwnBinaryFile;
}

bool srecords_within_type(const std::vector<std::string>& lines, int type)
{
    const FirmwareType& t = kFirmwareTypes[type];
    for (const std::string& line : lines) {
        const auto record = srecord::parse(line);
        // Records that do not parse and records that are not data are skipped, so only data
        // addresses are checked.
        if (!record || !srecord::is_data(record->type))
            continue;
        uint64_t first = record->address;
        // DSP record addresses are doubled and offset before the range check. For example, 0x100
        // becomes 0x10200, and with 16 data bytes last is 0x1020F.
        if (type == kDspType)
            first = first * 2 + 0x10000;
        const uint64_t last = first + (record->data.empty() ? 0 : record->data.size() - 1);
        if (first < t.first || last > t.last)
            return false;
    }
    return true;
}

bool click_burn_firmware(DeviceLink& link, OperationView& view, const FirmwareChoice& choice,
                         const std::string& temporary_folder, FirmwareLabel& label)
{
    if (link.state.modem_link) {
        platform::show_message("Cannot use MODEM to Program Firmware");
        return false;
    }
    const auto scope = link.guard.begin();
    if (!scope)
        return false;
    const FirmwareType& type = kFirmwareTypes[choice.type];
    const bool tcp = link.state.tcp_link;
    const int found = check_firmware_file(choice, tcp, true, label);
    if (found < 0)
        return false;
    const bool own = found == kOwnBinaryFile || found == kOwnSrecordFile;
    if (choice.type == kQuorLanType) {
        // The network-board path does not connect here; it clears the stored board record, whose
        // nic_version send_network_board_image reads later.
        config::working_config().board_info.rec = {};
    } else {
        // A brief connect and disconnect only proves that the device answers before anything is
        // extracted or erased.
        link.ConnectClick();
        const bool connected = link.state.connected;
        link.click_disconnect();
        if (!connected) {
            platform::show_message(" Error - Cannot Connect to the QuorDECK");
            return false;
        }
    }
    // Destroyed on every return after this point: it closes FTP, disconnects, and gives back the
    // progress panel and the pages.
    struct Restore {
        DeviceLink& link;
        OperationView& view;
        ~Restore()
        {
            link.close_com_ftp(0);
            link.click_disconnect();
            view.set_abort_flag(0);
            view.hide_progress();
            view.set_pages_enabled(true);
        }
    } restore{link, view};
    view.clear_terminal();
    view.set_pages_enabled(false);
    view.show_progress(kProgressText, 0);
    view.set_abort_flag(0);
    // A serial burn passes address 0 and port 0, which ethernet_medium reads as the serial medium.
    const uint32_t address = tcp ? QuorUtils::ip_from_text(link.settings.ip_text) : 0;
    const uint16_t port = tcp ? link.settings.tcp_port : 0;

    if (choice.type == kQuorLanType)
        return send_network_board_image(link, view, address, own ? -1 : found, true, temporary_folder,
                                        own ? choice.file : std::string(), choice.package_file);

    std::string image = choice.file;
    if (!own) {
        miSeFileSupport::UpgradePackage package;
        miSeFileSupport::read_package(choice.package_file, package);
        if (!extract(choice.package_file, package.entries[size_t(found)], temporary_folder, {}, false, kMinImage, true,
                     "Firmware File is Corrupt", image))
            return false;
    }
    // Declared after restore and holding a reference to image, which is declared earlier, so it
    // deletes an extracted file before restore runs; an own file is never deleted.
    struct Extracted {
        const std::string& path;
        bool own;
        ~Extracted()
        {
            if (!own)
                std::remove(path.c_str());
        }
    } extracted{image, own};

    ViewProgress progress(view, kProgressText);
    bool done = false;
    if (tcp) {
        if (!connect_for_upgrade(link, progress, port, address)) {
            platform::show_message("Cannot communicate with the QuorDECK from the Ethernet port");
            return false;
        }
        done = send_srecord_file(link, type.start, address, progress, image, port);
    } else if (serial_boot_loader(link)) {
        // Only own S-record files go through FlashProgrammer; binary images and package entries go
        // through send_srecord_file.
        done = found == kOwnSrecordFile ? program_srecord_file(link, view, choice.type, image)
                                        : send_srecord_file(link, type.start, 0, progress, image, 0);
    }
    if (!done)
        platform::show_message("Error - Failed to Program the Firmware");
    return done;
}

bool send_network_board_image(DeviceLink& link, OperationView& view, uint32_t address, int index, bool show,
                              const std::string& folder, const std::string& file, const std::string& package_file)
{
    if (index < 0 && file.size() < 3) {
        say(show, "Cannot find the selected firmware file");
        return false;
    }
    // Both of these refusals come before any package is read or any FTP session opens.
    if (address == 0 || address == 0xFFFFFFFF) {
        say(show, "QuorLAN firmware must be programmed from the Ethernet port");
        return false;
    }
    miSeFileSupport::UpgradePackage package;
    // A package that reads as 0 entries fails without a message.
    if (index >= 0 && miSeFileSupport::read_package(package_file, package) == 0)
        return false;
    // Closes any earlier FTP session and pauses briefly before logging in again, so the same
    // lambda also serves the retry below.
    auto login = [&] {
        link.close_com_ftp(0);
        platform::pause_with_events(kFtpSettleMs);
        if (link.open_com_ftp(address, "Corvantix", "quor", kFtpLoginMs))
            return true;
        say(show, "Cannot login to the QuorDECK FTP server");
        return false;
    };
    auto put = [&](const std::string& local, const std::string& remote) {
        // A send counts only when the transfer is also confirmed, waiting up to kFtpPutMs.
        return link.send_ftp_file(local, remote, {}) && link.ftp_put_confirmed(kFtpPutMs);
    };
    constexpr const char* kCorrupt = "QuorLAN Firmware File is Corrupt";
    int maximum = 60;
    view.show_progress(kProgressText, maximum);
    prepare_board_image_ftp(link.com_ftp);
    if (!login())
        return false;

    // Boards before this version take their image only as "image.bin".
    const bool image_bin =
        index < 0 ? QuorUtils::upper_case(std::filesystem::path(file).filename().string()).find("IMAGE.BIN") !=
                        std::string::npos
                  : config::working_config().board_info.rec.nic_version < kBoardImageVersion;
    bool sent = false;
    if (image_bin) {
        std::string local = file;
        if (index >= 0 && !extract(package_file, package.entries[size_t(index)], folder, "image.bin", true,
                                   kMinBoardImage, show, kCorrupt, local))
            return false;
        // The remote name is the local file name, which a package entry takes as "image.bin".
        sent = put(local, std::filesystem::path(local).filename().string());
        if (index >= 0)
            std::remove(local.c_str());
    }
    // A board that refused image.bin, or was never offered it, gets a fresh login and the entry
    // under its own name, with a shorter progress count.
    if (!sent) {
        maximum = 33;
        view.show_progress(kProgressText, maximum);
        if (!login())
            return false;
        std::string local = file;
        if (index >= 0 && !extract(package_file, package.entries[size_t(index)], folder, {}, false, kMinBoardImage,
                                   show, kCorrupt, local))
            return false;
        sent = put(local, std::filesystem::path(local).filename().string());
        link.close_com_ftp(0);
        if (index >= 0)
            std::remove(local.c_str());
        if (!sent) {
            say(show, "QuorLAN Firmware Upgrade Failed");
            return false;
        }
    }
    // The board writes its FLASH and restarts meanwhile.
    for (int position = 1; position < maximum && view.abort_flag() == 0; ++position) {
        view.set_progress(position);
        platform::pause_with_events(1000);
    }
    link.close_com_ftp(0);
    return true;
}

} // namespace qdeck

namespace qdeck {

void reboot_hardware(DeviceLink& link, OperationView& view)
{
    constexpr int32_t kTcpOpenMs = 30000;
    constexpr int32_t kResetMs = 500;
    constexpr int32_t kResetLineMs = 200;
    // A modem link is refused without any message.
    if (link.state.modem_link)
        return;
    const auto scope = link.guard.begin();
    if (!scope)
        return;
    view.set_pages_enabled(false);
    view.show_wait(kDefaultWaitText);
    const bool up = link.state.tcp_link
                        ? link.open_com_tcp(link.settings.ip_text, link.settings.tcp_port, kTcpOpenMs)
                        : link.open_serial_link(false);
    if (up) {
        // The reset frame takes the 0 form on a binary link and -1 otherwise; it is sent with no
        // retries and no minimum result.
        link.transact(coms::build_frame(coms::CMD_RESET, {}, 0, link.state.binary_protocol ? 0 : -1), 0, 0,
                      kResetMs);
        // TCP follows the reset with a boot-loader hold frame, while serial follows it with the
        // ASCII reset line.
        if (link.state.tcp_link)
            link.transact(coms::build_frame(coms::CMD_BOOT_CONTROL, boot_commands::build_hold(), 0, 0), 0, 0,
                          kResetMs);
        else
            link.send_ascii_command(boot_commands::line_reset(), 1, kResetLineMs);
        link.click_disconnect();
    }
    view.hide_wait();
    view.set_pages_enabled(true);
}

} // namespace qdeck
