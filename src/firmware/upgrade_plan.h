#pragma once
// What the upgrade wizard programs: for each kind of entry its place in the
// package and the version planned, decided from the package and the device's
// versions. Plain data and functions, no link and no widgets.

#include "config/main_config.h"
#include "firmware/firmware_version.h"
#include "firmware/mi_se_file_support.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qdeck {

// In the order the version list shows them.
enum class EntryKind { boot_loader, application, dsp, fips, network_board };
inline constexpr int kEntryKinds = 5;

struct EntryKindInfo {
    EntryKind kind;
    std::string_view tag;
    const char* list_text;    // the version list's line
    const char* label;        // programming through the boot loader: label, start, failure line
    uint32_t start;
    const char* failure_line;
};

inline constexpr EntryKindInfo kEntryKindTable[kEntryKinds] = {
    {EntryKind::boot_loader, miSeFileSupport::kTagBootLoader, "    Boot Loader Version ",
     "QuorDeck Boot Loader Firmware", 0x2000, "!!! Boot Loader Firmware Upgrade Failed !!!"},
    {EntryKind::application, miSeFileSupport::kTagApplication, "    Application Firmware Version ",
     "QuorDECK Application Firmware", 0x30000, "!!! QuorDECK Application Firmware Upgrade Failed !!!"},
    {EntryKind::dsp, miSeFileSupport::kTagDsp, "    DSP Firmware Version ", "QuorDECK DSP Firmware", 0x10000,
     "!!! QuorDECK DSP Firmware Upgrade Failed !!!"},
    {EntryKind::fips, miSeFileSupport::kTagFips, "    FIPS Codes Table Version ", "QuorDECK FIPS Table", 0x1C0010,
     "!!! QuorDECK FIPS Table Upgrade Failed !!!"},
    {EntryKind::network_board, miSeFileSupport::kTagNetworkBoard, "    QuorLAN Firmware Version ", "", 0, ""},
};

inline const EntryKindInfo& kind_info(EntryKind k) { return kEntryKindTable[int(k)]; }
std::optional<EntryKind> kind_of_tag(std::string_view tag);

// The directory records the wizard looks at (of the 8 slots).
inline constexpr int kPlannedRecords = 5;

struct UpgradePlan {
    int32_t remaining = 0; // entries still to program
    int records_read = 0;
    int programmed = 0;
    std::array<int, kEntryKinds> index{-1, -1, -1, -1, -1}; // directory slot, -1: the package has none
    std::array<uint32_t, kEntryKinds> version{};           // planned, 0: not programmed

    void clear() { *this = UpgradePlan{}; }
    bool planned(EntryKind k) const { return version[size_t(k)] != 0; }
    bool in_package(EntryKind k) const { return index[size_t(k)] >= 0; }
};

// An entry's version (major in the high byte) as major * 65536 + minor.
constexpr uint32_t entry_version(uint16_t v) { return uint32_t(v >> 8) * 65536 + (v & 0xFF); }
// The device's version of that kind.
uint32_t device_version(const tBoardInfo& info, EntryKind k);

// Plans the entries of the first records that are newer than the device's
// (with `forced`, the application and network board whatever their version)
// and returns how many kinds are planned. Without Ethernet a network-board
// entry of major 0 or more than two majors ahead of the board is left out.
int count_upgrade_entries(UpgradePlan& plan, const miSeFileSupport::UpgradePackage& package,
                          const tBoardInfo& device, bool forced, bool ethernet_usable);

// The operator's own choice: each ticked kind the package has is planned at
// its package version; the count follows.
void choose_upgrade_entries(UpgradePlan& plan, const miSeFileSupport::UpgradePackage& package,
                            const std::array<bool, kEntryKinds>& ticked);

// The version list of the plan, or the "up to date" text when nothing is planned.
std::string list_upgrade_versions(const UpgradePlan& plan);

// How the device can be reached for programming.
struct UpgradeAccess {
    bool by_serial = false;
    bool by_ethernet = false;
};
// A boot loader from 3.00 and a network board from 2.00 take everything over
// Ethernet; otherwise the serial port is needed, and Ethernet serves as well
// over a TCP link or with a network board fitted (expansion 2 or 3).
UpgradeAccess upgrade_access(uint32_t boot_version, uint32_t nic_version, bool tcp_link, uint8_t expansion);

} // namespace qdeck
