#pragma once
// The upgrade wizard's run: the network board's image by FTP, then the boot
// loader, DSP firmware, application and FIPS table through the boot loader,
// then the restart; every step reports on top of the wizard's memo. Runs on
// the GUI thread without widgets: what it shows goes through UpgradeRunView.

#include "firmware/upgrade_progress.h"
#include "firmware/upgrade_state.h"
#include "link/device_link.h"

#include <cstdint>
#include <string>

namespace qdeck {

class UpgradeRunView : public UpgradeProgress {
public:
    // Puts `text` (lines split at CR LF) on top of the memo.
    virtual void add_line(const std::string& text) = 0;
    // The total progress bar.
    virtual void set_total_range(int maximum) = 0;
    virtual void step_total() = 0;
    // The run's waits of whole seconds (the network board taking its image).
    virtual void pause(uint32_t ms);
};

// Where the run finds the device and keeps its files.
struct UpgradeTarget {
    uint32_t address = 0; // edUpgradeIp; 0 when not usable
    uint16_t port = 0;    // edUpgradeTcpPort
    std::string program_dir;
};

// The file an entry became, and its data length; an empty path when it failed.
struct ExtractedEntry {
    int32_t length = 0;
    std::string path;
};

// Runs the plan and writes the completion text; returns the number of errors.
int run_upgrade(DeviceLink& link, UpgradeState& state, UpgradeRunView& view, const UpgradeTarget& target);

// Extracts the entry at directory `index` into `folder` for programming. A
// result outside 1024..0x80000 bytes is deleted and reported as corrupt.
ExtractedEntry extract_upgrade_entry(const UpgradeState& state, UpgradeRunView& view, int index, uint32_t planned,
                                     const std::string& label, const std::string& folder);

// Puts the network board's image at directory `index` on its FTP server at
// `address`: 0 done, 1 the image could not be extracted, 2 no FTP login (or
// nothing to send to), 3 the transfer failed.
int upgrade_network_board(DeviceLink& link, const UpgradeState& state, UpgradeRunView& view, int index,
                          uint32_t planned, const std::string& folder, uint32_t address);

// The device starts its new firmware: by TCP when an address is given, else
// over the serial port.
void restart_after_upgrade(DeviceLink& link, uint32_t address, uint16_t port);

// The completion text put on top of the memo at the end of a run.
void write_completion(const UpgradeState& state, UpgradeRunView& view, int errors);

} // namespace qdeck
