/*
 * Builds one S-record image from several part files, held in memory until the end. Call open
 * first: it resets the lines to the header record and checks that the output can be written. Each
 * add_file then passes every line of one part through take_line, which checks the record against
 * the part's address window and moves DSP addresses. The accepted lines and a bounds text for that
 * file are kept. finish appends the optional mark and the end record and writes all lines in one
 * save.
 */
#include "firmware/rom_image.h"

#include "firmware/srecord.h"
#include "firmware/srecord_text.h"
#include "util/quor_utils_text.h"

#include <cerrno>
#include <filesystem>
#include <unistd.h>

namespace rom_image {
namespace {

constexpr uint32_t kImageEnd = 0x200000;
constexpr uint32_t kDspBase = 0x10000;
constexpr size_t kMinDspDataLines = 4;

// Indexed by Part. Both ends of each window are inclusive.
constexpr Window kWindows[kParts] = {
    {0x2000, 0x3FFF},    // boot loader
    {0x10000, 0x2FFFF},  // DSP code and data, after the move
    {0x30040, 0x1BFFFF}, // microcontroller
    {0x1C0000, 0x1FFFFF},// FLASH defaults and tables
    {0x6000, 0x7FFFF},   // ROM defaults and tables
};

bool same_file(const std::string& a, const std::string& b)
{
    std::error_code error;
    // With an error_code, a path that does not exist compares as different instead of throwing.
    return std::filesystem::equivalent(a, b, error);
}

} // namespace

Window part_window(int part, bool rom_tables)
{
    Window w = kWindows[part];
    // Only the boot loader's window is widened, and only when ROM tables are in the image.
    if (part == kBootLoader && rom_tables)
        w.first = 0;
    return w;
}

std::string microcontroller_record()
{
    std::vector<uint8_t> data(64, 0);
    data[0] = 0x01;
    data[1] = 0x23;
    data[2] = 0x45;
    data[3] = 0x67;
    return srecord::make_line(2, 0x030000, data);
}

void Bounds::take(uint32_t address, uint32_t end)
{
    // Only two ranges are collected; end is one past the data. A 16-byte record at 0x10100 widens
    // min to 0x10100 and max to 0x10110.
    if (address >= 0x10000 && address <= 0x1FFFF) {
        min = std::min(min, address);
        max = std::max(max, end);
    } else if (address >= 0x20000 && address <= 0x2FFFF) {
        dmin = std::min(dmin, address);
        dmax = std::max(dmax, end);
    }
}

std::string Bounds::text() const
{
    using QuorUtils::int_to_hex;
    return "Min Address = " + int_to_hex(min, 0) + ",  Max Address = " + int_to_hex(max, 0) +
           "Min DAddress = " + int_to_hex(dmin, 0) + ",  Max DAddress = " + int_to_hex(dmax, 0);
}

LineOutcome take_line(const std::string& line, bool last_line, int part, const Window& window, Bounds& bounds)
{
    if (!srecord::looks_like_record(line))
        return {last_line ? LineOutcome::skip : LineOutcome::end_of_file, {}};
    const int type = line[1] - '0';
    if (srecord::is_end(type))
        return {LineOutcome::end_of_file, {}};
    if (type == 0)
        return {LineOutcome::skip, {}};
    // Every other record must pass its count and checksum, even one that is not built in.
    auto record = srecord::parse(line);
    if (!record)
        return {LineOutcome::end_of_file, {}};
    if (!srecord::is_data(type))
        return {LineOutcome::skip, {}}; // counts and the like stay out of the image
    std::string out = line;
    if (part == kDsp) {
        // DSP addresses are doubled and moved up by 0x10000, so 0x8000 becomes 0x20000. The record
        // is rebuilt as type 2 to hold the 24-bit address.
        const uint64_t moved = uint64_t(record->address) * 2 + kDspBase;
        if (moved >= kImageEnd)
            return {LineOutcome::bad_address, {}};
        record->address = uint32_t(moved);
        out = srecord::make_line(2, record->address, record->data);
    }
    const uint64_t last = srecord::last_address(*record);
    // An empty out means make_line refused the moved record.
    if (out.empty() || record->address >= kImageEnd || last >= kImageEnd || record->address < window.first ||
        last > window.last)
        return {LineOutcome::bad_address, {}};
    bounds.take(record->address, record->address + uint32_t(record->data.size()));
    return {LineOutcome::write, std::move(out)};
}

Error Builder::open(const std::string& output)
{
    output_ = output;
    // Opening resets the image to the header record alone, so a builder can be reused after
    // finish.
    lines_.assign({kHeaderRecord});
    // Nothing is written before the end: here only what would refuse the save is looked at.
    const QuorUtils::WriteTarget target = QuorUtils::write_target(output, QuorUtils::Named::by_operator);
    error_ = target.refusal;
    if (error_.empty() && ::access(srecord::folder_of(target.path).c_str(), W_OK) != 0)
        error_ = QuorUtils::save_error_text(output, errno);
    if (!error_.empty())
        return Error::output_open;
    open_ = true;
    return Error::none;
}

Error Builder::add_file(int part, const std::string& path, bool dsp_data)
{
    if (!std::filesystem::is_regular_file(path) || same_file(path, output_))
        return Error::no_such_file;
    const auto lines = srecord::read_lines(path);
    if (!lines || lines->empty() || (dsp_data && lines->size() < kMinDspDataLines))
        return Error::empty_file;
    const Window window = part_window(part, rom_tables_);
    Bounds bounds;
    for (size_t i = 0; i < lines->size(); ++i) {
        // The index tells take_line whether this is the last line, where a non-record line is
        // skipped instead of ending the file.
        LineOutcome taken = take_line((*lines)[i], i + 1 == lines->size(), part, window, bounds);
        if (taken.kind == LineOutcome::bad_address)
            return Error::bad_address;
        if (taken.kind == LineOutcome::end_of_file)
            break;
        if (taken.kind == LineOutcome::write)
            lines_.push_back(std::move(taken.line));
    }
    // Appended even when the file stopped early at an end record.
    bounds_lines_.push_back(bounds.text());
    return Error::none;
}

bool Builder::finish(bool microcontroller)
{
    if (!open_)
        return false;
    if (microcontroller)
        lines_.push_back(microcontroller_record());
    lines_.push_back(kEndRecord);
    // Cleared before the save, so a second finish without a new open returns false.
    open_ = false;
    const QuorUtils::SaveResult saved = srecord::write_lines(output_, QuorUtils::Named::by_operator, lines_);
    error_ = saved.error;
    return saved.ok;
}

} // namespace rom_image
