#pragma once
// Programming the device's FLASH (or SRAM) from an S-record file through the
// serial boot loader: the file's lines, checked, the sectors they touch, and
// the sequence of erase lines, program command and records that writes them.
// The object holds the file being programmed; the window only holds its
// choices and hands them over as FlashOptions.

#include "firmware/upgrade_progress.h"
#include "link/device_link.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qdeck {

// The boot loader's generation, as radBLver offers it.
enum class BootLoaderGeneration {
    e01_02, // "E01.02 or Earlier": erases on its own; no sector is named
    v01,    // "V01.00 - V01.03": old command forms, sectors erased by S204 records
    v02,    // "V02.00 or Later": the "QDK+|" forms
};

struct FlashOptions {
    BootLoaderGeneration generation = BootLoaderGeneration::v02;
    bool dsp = false;  // the DSP's code and data: PROGDSP, the DSP's sectors
    bool sram = false; // into the SRAM window: nothing erased
};

// What erase_flash_sectors ends with.
enum FlashStage : int { kFlashDone = 0, kFlashErasing = 1, kFlashEndingErase = 2, kFlashProgramming = 3 };

class FlashProgrammer {
public:
    static constexpr int kSectors = 39;
    // Sector n runs from kSectorTable[n] up to kSectorTable[n + 1]: eight of
    // 8 KB, then 64 KB ones up to the end of the FLASH.
    static const std::array<uint32_t, kSectors + 1> kSectorTable;
    // The DSP's code and data always take these two sectors.
    static constexpr uint32_t kDspFirst = 0x10000, kDspLast = 0x20002;
    // Where SRAM records must lie.
    static constexpr uint32_t kSramFirst = 0xA82000, kSramLast = 0xABFFFF;

    FlashOptions options;

    // Loads and checks a file; false (and no lines) when it is missing or invalid.
    bool read_srecord_file(const std::string& path);
    // Takes lines and checks them.
    bool load_lines(std::vector<std::string> lines);
    // Joins a DSP code file and a DSP data file into one package: the code's
    // records, the data's records, the code's end record. The package is saved
    // as kDspPackageName beside the data file (a package that cannot be saved
    // is reported, and still programmed) and checked. False when either file
    // is missing or too short, the code has no end record, or the package is
    // invalid.
    bool join_dsp_files(const std::string& code_path, const std::string& data_path);
    void clear();

    bool valid() const { return valid_; }
    const std::vector<std::string>& lines() const { return lines_; }
    uint64_t sector_mask() const { return mask_; }
    int sector_count() const;
    // The progress bar's maximum for the sequence.
    int progress_maximum() const { return int(lines_.size()) + sector_count() + 3; }

    // Erases the marked sectors, sends the program command, every record and
    // the end record over the serial line to the boot loader. 0 on success, or
    // the stage that failed (an ESC then abandons the sequence). ABORT fails
    // the current stage.
    int erase_flash_sectors(DeviceLink& link, UpgradeProgress& progress) const;

private:
    bool validate();
    void mark(uint64_t address);

    std::vector<std::string> lines_;
    uint64_t mask_ = 0;
    bool valid_ = false;
};

inline constexpr const char* kDspPackageName = "Quor_DSP_Package.mot";
inline constexpr const char* kPackageNotSavedTitle = "DSP Package Not Saved";

// The DSP package's lines from the two files' lines; empty when either is too
// short or the code has no end record. A data file without an end record
// gives all its records.
std::vector<std::string> join_dsp_lines(std::vector<std::string> code, std::vector<std::string> data);

} // namespace qdeck
