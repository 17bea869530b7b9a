#pragma once
// The ROM image builder: the S-record files of the device's parts joined into
// one image file, each record checked against its part's address window, the
// DSP's records moved to their place in the image, between a fixed header and
// the fixed end.

#include <cstdint>
#include <string>
#include <vector>

namespace rom_image {

// The parts in the order of the wait dialog's check list.
enum Part : int { kBootLoader = 0, kDsp = 1, kMicrocontroller = 2, kFlashTables = 3, kRomTables = 4 };
inline constexpr int kParts = 5;

struct Window {
    uint32_t first;
    uint32_t last;
};
// The window of a part; the boot loader's reaches down to 0 when the ROM
// defaults and tables are part of the image.
Window part_window(int part, bool rom_tables);

inline constexpr const char* kHeaderRecord = "S00E0000464C4153485F6C6F6D6F74F9";
inline constexpr const char* kEndRecord = "S804030000F8";
// The microcontroller's mark at 0x030000: 01 23 45 67 and 60 zero bytes.
std::string microcontroller_record();

// The bounds of one file's records at 0x10000..0x1FFFF and 0x20000..0x2FFFF.
struct Bounds {
    uint32_t min = 0xFFFFFF, max = 0, dmin = 0xFFFFFF, dmax = 0;
    void take(uint32_t address, uint32_t end);
    std::string text() const; // the terminal line
};

// What becomes of one line of a part's file.
struct LineOutcome {
    enum Kind { write, skip, end_of_file, bad_address } kind = skip;
    std::string line; // for write: the line as it goes into the image
};
LineOutcome take_line(const std::string& line, bool last_line, int part, const Window& window, Bounds& bounds);

enum class Error {
    none,
    output_open,   // "Open ROM File Error"
    no_such_file,  // "Select DSP Code Error" / "Select S-Record File Error"
    empty_file,    // "Open S-Record File Error"
    bad_address,   // "Invalid Address Detected"
};

// One image being built: kept in memory, then written through the one safe
// writer by finish(); an image abandoned, or one that cannot be saved, leaves
// the output as it was.
class Builder {
public:
    explicit Builder(bool rom_tables) : rom_tables_(rom_tables) {}
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    // Starts the image with its header; refuses an output that cannot be written.
    Error open(const std::string& output);
    // Adds one file of a part (the DSP part's data file with `dsp_data`); an
    // input that is the output counts as one that cannot be read.
    Error add_file(int part, const std::string& path, bool dsp_data = false);
    // The microcontroller's mark (when that part was built) and the end record;
    // the image takes the output's place. False when it could not be written;
    // error() then says why.
    bool finish(bool microcontroller);
    // Why the output could not be opened or saved.
    const std::string& error() const { return error_; }

    // The bounds line of every file added, in order.
    const std::vector<std::string>& bounds_lines() const { return bounds_lines_; }

private:
    bool write_line(const std::string& line);

    bool rom_tables_;
    std::string output_, error_;
    std::vector<std::string> lines_;
    std::vector<std::string> bounds_lines_;
    bool open_ = false;
};

} // namespace rom_image
