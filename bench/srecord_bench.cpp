// S-record tools at scale. "rom": a 2 MB ROM image built from the parts'
// files, side by side with srec_cat building the same image from the same
// files (the ratio of the two times, once srec_cmp found the two the same). "serial": a file of 2,000 lines programmed through the
// simulated boot loader over a pseudo-terminal paced at 38400 baud, against
// the wire time of its lines and answers. A timed runner: each case runs once
// and prints its figures.
#include "config/working_config.h"
#include "device_line.h"
#include "firmware/flash_programmer.h"
#include "firmware/rom_image.h"
#include "firmware/srecord.h"
#include "firmware/srecord_text.h"
#include "quiet_window.h"
#include "support/simdevice/device_model.h"
#include "support/simdevice/sim_device.h"
#include "support/simdevice/sim_wire.h"
#include "support/temp_data_folder.h"
#include "timed_runner.h"

#include <QApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using steady = std::chrono::steady_clock;

double since(steady::time_point begin) { return std::chrono::duration<double>(steady::now() - begin).count(); }

// Records of `width` bytes covering [first, last] of a part's own addresses.
std::string part_file(const testsupport::TempDataFolder& home, const char* name, int type, uint32_t first,
                      uint32_t last, uint32_t step, size_t width)
{
    std::vector<std::string> lines{"S00600004844521B"};
    std::vector<uint8_t> data(width);
    for (uint64_t a = first; a + width - 1 <= last; a += step) {
        for (size_t i = 0; i < width; ++i)
            data[i] = uint8_t(a + i * 7);
        lines.push_back(srecord::make_line(type, uint32_t(a), data));
    }
    lines.push_back("S9030000FC");
    const std::string path = home.file(name);
    srecord::write_lines(path, QuorUtils::Named::by_program, lines);
    return path;
}

// The first line and the end record (type 7, 8 or 9) of an S-record file.
struct Frame {
    std::string header, end;
};

Frame frame_of(const std::string& path)
{
    Frame f;
    const auto lines = srecord::read_lines(path);
    if (!lines || lines->empty())
        return f;
    f.header = lines->front();
    for (const std::string& line : *lines)
        if (line.size() > 1 && line[0] == 'S' && line[1] >= '7' && line[1] <= '9')
            f.end = line;
    return f;
}

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// The same image both ways: the builder, and srec_cat with the DSP records
// moved as the builder moves them (address x 2 + 0x10000: -unsplit spreads
// each 16-byte record to twice its address, -offset adds the base), the
// microcontroller's mark, the header and the end record. The outputs must
// hold the same data (srec_cmp), header and end record before a time counts.
void rom_case()
{
    constexpr size_t kDspWidth = 16; // -unsplit spreads records of this width aligned to it
    testsupport::TempDataFolder home;
    const std::string boot = part_file(home, "boot.mot", 2, 0x2000, 0x3FFF, 32, 32);
    const std::string code = part_file(home, "code.mot", 1, 0x0000, 0x7FFF, kDspWidth, kDspWidth);
    const std::string data = part_file(home, "data.mot", 1, 0x8000, 0xFFFF, kDspWidth, kDspWidth);
    const std::string h8 = part_file(home, "h8.mot", 2, 0x30040, 0x1BFFFF, 32, 32);
    const std::string tables = part_file(home, "tables.mot", 2, 0x1C0000, 0x1FFFFF, 32, 32);
    const std::string image = home.file("rom.mot");

    auto begin = steady::now();
    rom_image::Builder builder(false);
    bool ok = builder.open(image) == rom_image::Error::none;
    ok = ok && builder.add_file(rom_image::kBootLoader, boot) == rom_image::Error::none;
    ok = ok && builder.add_file(rom_image::kDsp, code) == rom_image::Error::none;
    ok = ok && builder.add_file(rom_image::kDsp, data, true) == rom_image::Error::none;
    ok = ok && builder.add_file(rom_image::kMicrocontroller, h8) == rom_image::Error::none;
    ok = ok && builder.add_file(rom_image::kFlashTables, tables) == rom_image::Error::none;
    ok = ok && builder.finish(true);
    const double ours = since(begin);

    const std::string joined = home.file("joined.mot");
    const std::string dsp = " -unsplit " + std::to_string(2 * kDspWidth) + " 0 " + std::to_string(kDspWidth) +
                            " -offset 0x10000 ";
    // The mark's generators go first: srec_cat drops a file that a generator follows.
    const std::string command =
        "srec_cat -disable-sequence-warnings"
        " -generate 0x30000 0x30004 -repeat-data 0x01 0x23 0x45 0x67 -generate 0x30004 0x30040 -constant 0 " +
        quoted(boot) + " " + quoted(code) + dsp + quoted(data) + dsp + quoted(h8) + " " + quoted(tables) +
        " -header FLASH_lomot -execution-start-address 0x30000 -address-length=3 -disable=data-count -o " +
        quoted(joined);
    begin = steady::now();
    const int status = run(command);
    const double theirs = since(begin);

    const bool same_data = ok && status == 0 && run("srec_cmp " + quoted(image) + " " + quoted(joined)) == 0;
    const Frame mine = frame_of(image), other = frame_of(joined);
    const bool same_frame = mine.header == rom_image::kHeaderRecord && mine.end == rom_image::kEndRecord &&
                            other.header == mine.header && other.end == mine.end;
    std::error_code error;
    std::printf("rom 2M         image %9llu bytes  %7.3f s   srec_cat %7.3f s   ratio %.2f%s%s%s%s\n",
                static_cast<unsigned long long>(std::filesystem::file_size(image, error)), ours, theirs,
                ours / theirs, ok ? "" : "  (NOT BUILT)", status == 0 ? "" : "  (srec_cat failed)",
                !ok || status != 0 || same_data ? "" : "  (THE IMAGES DIFFER: srec_cmp)",
                !ok || status != 0 || same_frame ? "" : "  (HEADER OR END RECORD DIFFERS)");
}

void serial_case()
{
    constexpr uint32_t kBaud = 38400;
    testsupport::TempDataFolder home;
    std::filesystem::create_directories(home.file("ports"));
    config::reset_working_config();
    // 2,000 lines: a header, 1,998 records of 32 bytes, the end record.
    const std::string file = part_file(home, "file.mot", 2, 0x30000, 0x30000 + 1998 * 32 - 1, 32, 32);

    simdevice::SimDevice device;
    device.model().with_state([](simdevice::DeviceState& s) { s.hold_boot_loader(); });
    benchsupport::LineCount line; // every exchange in ASCII here
    line.watch(device);
    benchsupport::QuietWindow window;
    qdeck::DeviceLink link(window, window);
    std::filesystem::create_symlink(device.open_serial(), home.file("ports/COM5"));
    device.set_serial_rate(kBaud, false);
    link.com232.SetComNumber(5);
    link.com232.SetBaud(int32_t(kBaud));
    if (!link.open_com232()) {
        std::printf("serial 38400   the serial port did not open\n");
        return;
    }
    link.state.connected = true;
    link.state.binary_protocol = false;

    qdeck::FlashProgrammer programmer;
    if (!programmer.read_srecord_file(file)) {
        std::printf("serial 38400   the file was refused\n");
        return;
    }
    qdeck::NoUpgradeProgress progress;
    const auto begin = steady::now();
    const int stage = programmer.erase_flash_sectors(link, progress);
    const double seconds = since(begin);
    const double wire = double(line.bytes.load()) * 10.0 / kBaud;
    std::printf("serial 38400   %5zu lines  %8.3f s  %5llu exchanges  %8llu bytes on the wire  wire %8.3f s  "
                "ratio %.4f%s\n",
                programmer.lines().size(), seconds, static_cast<unsigned long long>(line.requests.load()),
                static_cast<unsigned long long>(line.bytes.load()), wire, seconds / wire,
                stage == 0 ? "" : "  (NOT PROGRAMMED)");
    link.close_com232();
}

} // namespace

// Arguments pick cases by name ("rom", "serial"); none runs both.
int main(int argc, char** argv)
{
    const benchsupport::TimedRunner runner(argc, argv);
    if (runner.chosen("rom"))
        rom_case();
    if (runner.chosen("serial"))
        serial_case();
    return 0;
}
