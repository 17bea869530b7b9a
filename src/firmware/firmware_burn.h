#pragma once
// The advanced firmware panel's programming: one firmware type from the
// upgrade package or from the operator's own file, into the device through
// its boot loader or, for the network board, by FTP.

#include "link/device_link.h"
#include "link/operation_view.h"

#include <cstdint>
#include <string>

namespace qdeck {

struct FirmwareType {
    const char* item; // combo_firmware_type
    const char* tag;  // the package entry's tag
    uint32_t start;   // where the image goes; 0: the network board, by FTP
    uint32_t first, last; // where an S-record file's records must land
};
inline constexpr int kQuorLanType = 1;
inline constexpr int kDspType = 3;
inline constexpr FirmwareType kFirmwareTypes[] = {
    {"QuorDECK", "Qdk+", 0x30000, 0x30000, 0x1BFFFF},
    {"QuorLAN", "Qcal", 0, 0, 0},
    {"FIPS Codes", "fIpS", 0x1C0010, 0x1C0000, 0x1FFFFF},
    {"DSP Firware", "DSPe", 0x10000, 0x10000, 0x2FFFF},
    {"Boot Loader", "FLdr", 0x2000, 0x2000, 0x3FFF},
};
inline constexpr int kDefaultFirmwareType = kQuorLanType;

// check_firmware_file's results beside a package index.
inline constexpr int kOwnBinaryFile = 12;
inline constexpr int kOwnSrecordFile = 15;

struct FirmwareChoice {
    int type = kDefaultFirmwareType;
    bool own_file = false;    // radio_firmware_file on its second item
    std::string file;         // edit_firmware_file
    std::string package_file; // the upgrade package in use; empty: none found
};

// What label_cur_firmware shows, and its tag.
struct FirmwareLabel {
    std::string text;
    uint32_t version = 0;
};

// The package index of the chosen type, kOwnBinaryFile, kOwnSrecordFile, or -1
// (after a message when `show`).
int check_firmware_file(const FirmwareChoice& choice, bool tcp, bool show, FirmwareLabel& label);

// Whether every data record of the lines lands in the type's area (DSP
// records at their place in FLASH).
bool srecords_within_type(const std::vector<std::string>& lines, int type);

// "Program Firmware": true when the image was programmed.
bool click_burn_firmware(DeviceLink& link, OperationView& view, const FirmwareChoice& choice,
                         const std::string& temporary_folder, FirmwareLabel& label);

// The network board's image by FTP from the package entry `index`, or from
// `file` when index is -1. Messages only when `show`.
bool send_network_board_image(DeviceLink& link, OperationView& view, uint32_t address, int index, bool show,
                              const std::string& folder, const std::string& file,
                              const std::string& package_file);

} // namespace qdeck

namespace qdeck {

// "Reboot Hardware": connects over the main page's medium (not the modem)
// and restarts the device into its boot loader's hold.
void reboot_hardware(DeviceLink& link, OperationView& view);

} // namespace qdeck
