/*
 * Turns an S-record file into the boot loader's erase-and-program sequence. Lines are loaded from
 * a file, or joined from DSP code and data files. They are then validated into lines_ and a mask
 * of the FLASH sectors they touch, and a failed check clears both. erase_flash_sectors sends the
 * erases for the marked sectors, the program command, each record and the end record, stepping the
 * bar once per command. A refused or aborted command ends it with an ESC and the stage reached.
 */
#include "firmware/flash_programmer.h"

#include "firmware/boot_commands.h"
#include "firmware/progress_bar.h"
#include "firmware/srecord.h"
#include "firmware/srecord_text.h"
#include "platform/prompts.h"

#include <bit>
#include <filesystem>

namespace qdeck {
namespace {

constexpr size_t kMinLines = 4;
constexpr int32_t kCommandMs = 2000;
constexpr int32_t kSectorEraseMs = 8000;
constexpr int32_t kRecordMs = 4000;
constexpr int32_t kEscapeMs = 500;
constexpr int kRetries = 1;

bool starts_end_record(const std::string& line)
{
    return line.size() >= 2 && line[0] == 'S' && (line[1] == '7' || line[1] == '8' || line[1] == '9');
}

// Sector starts: entries 0 to 7 step 8 KB from 0, then entry n is (n - 7) * 64 KB, so entry 8 is
// 0x10000 and entry 39 is 0x200000, the FLASH's end.
constexpr std::array<uint32_t, FlashProgrammer::kSectors + 1> sector_table()
{
    std::array<uint32_t, FlashProgrammer::kSectors + 1> table{};
    for (int n = 0; n < 8; ++n)
        table[size_t(n)] = uint32_t(n) * 0x2000;
    for (int n = 8; n <= FlashProgrammer::kSectors; ++n)
        table[size_t(n)] = uint32_t(n - 7) * 0x10000;
    return table;
}

} // namespace

const std::array<uint32_t, FlashProgrammer::kSectors + 1> FlashProgrammer::kSectorTable = sector_table();

std::vector<std::string> join_dsp_lines(std::vector<std::string> code, std::vector<std::string> data)
{
    if (code.size() < kMinLines || data.size() < kMinLines)
        return {};
    // The code's end record is set aside; what follows it goes.
    while (!code.empty() && !starts_end_record(code.back()))
        code.pop_back();
    // The code must keep at least a header, one record and its end record.
    if (code.size() < 3)
        return {};
    const std::string end_record = code.back();
    code.pop_back();
    // The data's header and anything before it go.
    for (size_t i = 0; i < data.size(); ++i)
        if (data[i].starts_with("S0")) {
            data.erase(data.begin(), data.begin() + std::ptrdiff_t(i + 1));
            break;
        }
    // After its header is dropped the data still needs three lines; a data file with no S0 line is
    // taken whole.
    if (data.size() < 3)
        return {};
    // Data records are appended up to the data's own end record, which is not copied; the code's
    // end record then closes the package.
    for (const std::string& line : data) {
        if (starts_end_record(line))
            break;
        code.push_back(line);
    }
    code.push_back(end_record);
    return code;
}

void FlashProgrammer::clear()
{
    lines_.clear();
    mask_ = 0;
    valid_ = false;
}

int FlashProgrammer::sector_count() const { return std::popcount(mask_); }

bool FlashProgrammer::read_srecord_file(const std::string& path)
{
    auto lines = srecord::read_lines(path);
    if (!lines) {
        clear();
        return false;
    }
    return load_lines(std::move(*lines));
}

bool FlashProgrammer::load_lines(std::vector<std::string> lines)
{
    lines_ = std::move(lines);
    valid_ = validate();
    if (!valid_)
        clear();
    return valid_;
}

bool FlashProgrammer::join_dsp_files(const std::string& code_path, const std::string& data_path)
{
    clear();
    const auto code = srecord::read_lines(code_path);
    // The data file is read only when the code file was, and either one missing fails with the
    // programmer already cleared.
    const auto data = code ? srecord::read_lines(data_path) : std::nullopt;
    if (!data)
        return false;
    std::vector<std::string> package = join_dsp_lines(*code, *data);
    if (package.empty())
        return false;
    const std::string saved = (std::filesystem::path(srecord::folder_of(data_path)) / kDspPackageName).string();
    if (const QuorUtils::SaveResult result = srecord::write_lines(saved, QuorUtils::Named::by_program, package);
        !result)
        platform::inform(kPackageNotSavedTitle, result.error);
    return load_lines(std::move(package));
}

void FlashProgrammer::mark(uint64_t address)
{
    // Sets bit n for the one sector whose range holds the address; an address at or past 0x200000
    // sets no bit.
    for (int n = 0; n < kSectors; ++n)
        if (address >= kSectorTable[size_t(n)] && address < kSectorTable[size_t(n) + 1])
            mask_ |= uint64_t(1) << n;
}

bool FlashProgrammer::validate()
{
    mask_ = 0;
    if (lines_.size() < kMinLines)
        return false;
    // The oldest boot loader erases on its own, so its records are parsed but mark no sector and
    // the mask stays 0.
    const bool examine = options.generation != BootLoaderGeneration::e01_02;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const auto record = srecord::parse(lines_[i]);
        // The first line must be an S0 header, and any line that does not parse fails the whole
        // file.
        if (!record || (i == 0 && record->type != 0))
            return false;
        if (srecord::is_end(record->type)) {
            lines_.resize(i + 1); // nothing after the end record is sent
            return true;
        }
        if (!srecord::is_data(record->type) || !examine)
            continue;
        const uint64_t last = srecord::last_address(*record);
        // SRAM records only have to lie in the window and mark nothing; DSP files mark 0x10000 and
        // 0x20002, sectors 8 and 9, whatever their addresses; others mark the sectors of each
        // record's first and last byte.
        if (options.sram) {
            if (record->address < kSramFirst || last > kSramLast)
                return false;
        } else if (options.dsp) {
            mark(kDspFirst);
            mark(kDspLast);
        } else {
            mark(record->address);
            mark(last);
        }
    }
    return false; // no end record
}

int FlashProgrammer::erase_flash_sectors(DeviceLink& link, UpgradeProgress& progress) const
{
    ProgressBar bar(progress, progress_maximum(), 0);
    int stage = kFlashErasing;
    // Every command needs an ACK; ABORT ends the stage under way.
    auto command = [&](const std::string& line, int32_t timeout_ms, bool needs_ack = true) {
        const bool accepted = boot_commands::line_accepted(link.send_ascii_command(line, kRetries, timeout_ms));
        bar.step(1);
        // A missing ACK is overlooked only when needs_ack is false, but an abort stops the
        // sequence even then.
        return (accepted || !needs_ack) && !progress.aborted();
    };
    const bool old_forms = options.generation != BootLoaderGeneration::v02;
    const bool done = [&] {
        // Only the serial port is served: a TCP or modem link fails the erasing stage at once, and
        // the ESC below is still sent.
        if (link.state.tcp_link || link.state.modem_link)
            return false;
        if (!options.sram) {
            if (old_forms && !command(boot_commands::line_erase_old(), kCommandMs))
                return false;
            for (int n = 0; n < kSectors; ++n) {
                if (!(mask_ >> n & 1))
                    continue;
                const uint32_t sector = kSectorTable[size_t(n)];
                if (!command(old_forms ? boot_commands::build_s2_erase_record(sector)
                                       : boot_commands::line_erase_sector(sector),
                             kSectorEraseMs))
                    return false;
            }
        }
        stage = kFlashEndingErase;
        // The old forms close the erase with an S9 line whose answer is not required.
        if (old_forms && !command(boot_commands::s9_end_record, kCommandMs, false))
            return false;
        stage = kFlashProgramming;
        const std::string start = options.dsp ? (old_forms ? boot_commands::line_progdsp_old()
                                                           : boot_commands::line_progdsp())
                                              : (old_forms ? boot_commands::line_program_old()
                                                           : boot_commands::line_program());
        if (!command(start, kCommandMs))
            return false;
        for (const std::string& line : lines_) {
            // Records go up to the first end record (S7 to S9), the S0 header included; that end
            // record is the last line, since validate cut everything after it, and goes last with
            // the shorter timeout.
            if (line.size() >= 2 && line[1] > '6')
                break;
            if (!command(line, kRecordMs))
                return false;
        }
        return !lines_.empty() && command(lines_.back(), kCommandMs);
    }();
    if (done)
        return kFlashDone;
    // Any failure abandons the boot loader's sequence with an ESC, and stage tells how far it got,
    // such as kFlashProgramming for a refused record.
    link.send_ascii_command(std::string(1, boot_commands::escape), kRetries, kEscapeMs);
    return stage;
}

} // namespace qdeck
