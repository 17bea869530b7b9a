#pragma once
// Sending the site's whole configuration to the device and reading it back,
// and the buttons that send one block or one setting alone. Each walks the
// block tables of transfer_blocks.h over the device link on the road of a
// device operation, and reaches the window only through OperationView and
// ConfigHost.

#include "link/config_host.h"
#include "link/device_link.h"
#include "link/device_operation.h"
#include "link/transfer_blocks.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace qdeck {

namespace transfer_text {
inline constexpr const char* kRetrieving = "... Wait a Moment ...\nRetrieving Data from the Encoder/Decoder";
inline constexpr const char* kUploading = "... Wait a Moment ...\nUploading Data to the Encoder/Decoder";
inline constexpr const char* kQueryTitle = "Retrieve Encoder/Decoder Configuration";
inline constexpr const char* kQueryText =
    "This Operation will Retrieve and Save the Encoder/Decoder Configuration.\nThe Software will be Changed to "
    "Reflect the Encoder/Decoder Configuration.\nSelect the \"OK\" Button to Continue, or Cancel to Abort this "
    "Operation.";
inline constexpr const char* kInvalidIpTitle = "Error - Invalid IP Configuration";
inline constexpr const char* kInvalidIp =
    "Invalid IP Address Configuration.\n\nThe IP Address and/or Subnet Mask are not configured correctly.\n\nMake "
    "sure a valid IP Address is configured and the Subnet Mask is valid.";
inline constexpr const char* kInvalidSntpTitle = "Error - Invalid SNTP Configuration";
inline constexpr const char* kInvalidSntp =
    "Invalid SNTP Configuration.\n\nSNTP is enabled, but no NTP server's have been configured.\nConfigure at least "
    "one NTP Server with a valid IP address.";
inline constexpr const char* kInvalidCountyTitle = "Error - Invalid Configuration";
inline constexpr const char* kInvalidCounty =
    "Invalid County Configuration.\n\nMake sure that at least one county is configured\nand a valid county of "
    "license is selected.";
inline constexpr const char* kDecoderOnlyTitle = "Error - Decoder Only Cannot Encode a RWT";
inline constexpr const char* kDecoderOnly =
    "Invalid Automatic RWT Configuration.\n\nThe connected Encoder/Decoder is a Decoder Only, it cannot encode a "
    "RWT.\nAutomatic RWT Generation will be disabled, it will not function.";
inline constexpr const char* kSyncRefusedTitle = "Encoder/Decoder Configuration Not Saved";
inline constexpr const char* kNoNetworkBoard =
    "No QuorLAN Network Board Found\n\nThe Encoder/Decoder does not report a QuorLAN network board.";
inline constexpr const char* kUserDefaultsTitle = "Set User Account Defaults";
inline constexpr const char* kUserDefaultsQuestion =
    "All User Accounts will be Deleted from the Encoder/Decoder, and the Administrator Account will be Set to "
    "its Defaults:\nPassword \"Quartermaster\" and PIN \"9371\".\n\nPress OK to Continue or Cancel to Abort.";
inline constexpr const char* kUserDefaultsFailedTitle = "Set User Account Defaults Failed";
inline constexpr const char* kUserDefaultsFailed = "Error Setting User Account Defaults";
inline constexpr const char* kEanTestTitle = "Show a Test Message for the next EAN";
inline constexpr const char* kEanTestQuestion =
    "This will Enable the EAN Test Message. The test message will be shown the next time an EAN is\nprocessed. "
    "After the EAN test message is shown, this setting is automatically disabled so that\nnormal EAN text is shown "
    "for any EAN messages received after the test. This should only be\nenabled immediately before a scheduled EAN "
    "test. If the QuorDECK is rebooted the test message\nwill be disabled. If you want to disable the EAN test "
    "message, simply reboot the QuorDECK.\nSelect the \"OK\" Button to Enable the EAN test message, or \"Cancel\" "
    "to exit this operation.";
inline constexpr const char* kEanTestFailed = "An error occurred while enabling the EAN test message";
} // namespace transfer_text

class ConfigTransfer {
public:
    ConfigTransfer(DeviceLink& link, OperationView& view, ConfigHost& host);

    // The whole upload and the whole download.
    void click_program_config();
    void click_query_config();

    // One block or one setting alone.
    void click_program_audio_config();
    void click_program_radio_config();
    void click_program_ip_cfg();
    void click_program_user_defaults();
    void click_enable_ean_test_msg();

    // One block each way, with its message and progress, under the operation's
    // session; false when it failed.
    bool program_block(const transfer::UploadBlock& block, DeviceOperation& op, bool keep_audio = false,
                       bool keep_receivers = false);
    // A row that continues a list (`open`) reads into the list's copy; the
    // copy is committed when the list ends, unless a row of it failed.
    bool query_block(const transfer::DownloadBlock& block, DeviceOperation& op,
                     std::unique_ptr<transfer::DownloadCopy>& open);
    // The network board saves its files to flash; true when it confirmed.
    bool save_nic_files(DeviceOperation& op);

    // The fixed pauses (the settling time before the network board's blocks,
    // the last look at a full progress bar); tests may count them instead.
    std::function<void(uint32_t ms)> pause;

    static constexpr uint32_t kNetworkSettleMs = 1000;
    static constexpr uint32_t kFinalPauseMs = 500;
    static constexpr int32_t kSyncTimeoutMs = 20000;
    static constexpr int kUploadMaximum = 9;
    static constexpr int kNetworkUploadBase = 25;
    static constexpr int kDownloadMaximum = 8;
    static constexpr int kNetworkDownloadMaximum = 46;

private:
    bool network_blocks() const;
    bool download_row_runs(const transfer::DownloadBlock& b, bool net, bool legacy) const;
    bool reread_board_info(DeviceOperation& op);

    // The upload's steps between connect and the closing steps.
    void run_upload(DeviceOperation& op, int& indicator_tag);
    bool upload_checks();
    void decoder_only_warning();
    void keep_time_servers_sent(const tNicSntp& before);
    bool send_sync(DeviceOperation& op);
    // The download's.
    void run_download(DeviceOperation& op, int& indicator_tag);

    bool send_upload_frame(const transfer::UploadBlock& b, const Bytes& payload, int32_t session);
    void upload_failed(const transfer::UploadBlock& b, DeviceOperation& op, bool first_frame, bool encoded);
    Bytes download_request(const transfer::DownloadBlock& b, transfer::DownloadPass& p, uint32_t command,
                           int32_t session);
    bool run_download_pages(const transfer::DownloadBlock& b, transfer::DownloadPass& p, DeviceOperation& op,
                            bool& first_page_failed);
    bool read_download_row(const transfer::DownloadBlock& b, transfer::DownloadPass& p, DeviceOperation& op);
    void commit_download(const transfer::DownloadCopy& copy);
    void download_failed(const transfer::DownloadBlock& b, DeviceOperation& op, bool first_page);
    void send_audio_part(bool keep_audio, bool keep_receivers);
    // A setting of its own: the question, then one command.
    struct SingleSetting {
        const char* question_title;
        const char* question;
        uint32_t command;
        int width;
        uint32_t value;
        Logon logon;
        const char* failure_title;
        const char* failure_text;
    };
    void send_single_setting(const SingleSetting& setting);

    DeviceLink& link_;
    OperationView& view_;
    ConfigHost& host_;
};

} // namespace qdeck
