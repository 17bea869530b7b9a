/*
 * Decides what the wizard programs. count_upgrade_entries maps each tagged slot to a kind,
 * compares entry_version with device_version, and records the slot and planned version for each
 * kind. choose_upgrade_entries later replaces the versions with the operator's ticks, using the
 * same slots. list_upgrade_versions renders the plan, and upgrade_access separately picks serial
 * or Ethernet.
 */
#include "firmware/upgrade_plan.h"

#include "firmware/upgrade_texts.h"


namespace qdeck {

namespace {

constexpr uint32_t kBoardReach = 0x20000; // without Ethernet: at most two majors past the board
constexpr uint32_t kEthernetBootLoader = 0x30000;
constexpr uint32_t kEthernetBoard = 0x20000;

} // namespace

std::optional<EntryKind> kind_of_tag(std::string_view tag)
{
    for (const EntryKindInfo& k : kEntryKindTable)
        if (k.tag == tag)
            return k.kind;
    return std::nullopt;
}

uint32_t device_version(const tBoardInfo& info, EntryKind k)
{
    switch (k) {
    case EntryKind::boot_loader: return info.boot_version;
    case EntryKind::application: return info.main_version;
    case EntryKind::dsp: return info.dsp_version;
    case EntryKind::fips: return info.fips_version;
    case EntryKind::network_board: return info.nic_version;
    }
    return 0;
}

int count_upgrade_entries(UpgradePlan& plan, const miSeFileSupport::UpgradePackage& package,
                          const tBoardInfo& device, bool forced, bool ethernet_usable)
{
    plan.clear();
    for (int slot = 0; slot < kPlannedRecords; ++slot) {
        const miSeFileSupport::tSeFileDescription& entry = package.entries[size_t(slot)];
        const auto kind = kind_of_tag(entry.tag_text());
        // A slot with an unknown tag is skipped and is not counted in records_read.
        if (!kind)
            continue;
        ++plan.records_read;
        const uint32_t version = entry_version(entry.version);
        const uint32_t on_device = device_version(device, *kind);
        // For example, entry version 0x0203 becomes 0x20003, which is planned against a device at
        // 0x20001.
        bool wanted = version > on_device;
        if (*kind == EntryKind::network_board) {
            // The sum is done in 64 bits, so it cannot wrap. For example, board 0x10014 plus reach
            // gives 0x30014, so an entry of 0x0300 (0x30000) is kept and 0x0400 (0x40000) is left
            // out with no slot recorded.
            if (!ethernet_usable && ((entry.version >> 8) == 0 || uint64_t(version) > uint64_t(on_device) + kBoardReach))
                continue;
            wanted = wanted || forced;
        } else if (*kind == EntryKind::application) {
            wanted = wanted || forced;
        }
        // The slot is recorded even when the version is not wanted, so in_package holds and
        // choose_upgrade_entries can still plan it.
        plan.index[size_t(*kind)] = slot;
        plan.version[size_t(*kind)] = wanted ? version : 0;
    }
    // Kinds, not records: a second record of a kind replaces the first.
    for (const uint32_t v : plan.version)
        plan.remaining += v != 0;
    return plan.remaining;
}

void choose_upgrade_entries(UpgradePlan& plan, const miSeFileSupport::UpgradePackage& package,
                            const std::array<bool, kEntryKinds>& ticked)
{
    plan.remaining = 0;
    for (int k = 0; k < kEntryKinds; ++k) {
        const int slot = plan.index[size_t(k)];
        // A ticked kind the package lacks is planned at 0.
        const bool chosen = ticked[size_t(k)] && slot >= 0 && slot < miSeFileSupport::kSlots;
        plan.version[size_t(k)] = chosen ? entry_version(package.entries[size_t(slot)].version) : 0;
        plan.remaining += plan.version[size_t(k)] != 0;
    }
}

std::string list_upgrade_versions(const UpgradePlan& plan)
{
    if (plan.remaining == 0)
        return upgrade_text::kUpToDate;
    std::string text;
    for (const EntryKindInfo& k : kEntryKindTable)
        if (plan.planned(k.kind))
            text += std::string(k.list_text) + version_text(plan.version[size_t(k.kind)]) + "\r\n\r\n";
    return text;
}

UpgradeAccess upgrade_access(uint32_t boot_version, uint32_t nic_version, bool tcp_link, uint8_t expansion)
{
    // At or above both thresholds, the device is reached by Ethernet alone and the serial port is
    // not needed.
    if (boot_version >= kEthernetBootLoader && nic_version >= kEthernetBoard)
        return {false, true};
    // Expansion 2 or 3 counts as a fitted network board.
    return {true, tcp_link || expansion == 2 || expansion == 3};
}

} // namespace qdeck
