/*
 * Turns the simulated device's recorded requests into short text that tests can compare. `hex`
 * formats fixed-width upper-case hex. `boot_log` reduces the requests to one line per boot-loader
 * step and folds runs of S2 records at consecutive addresses into one line. `received_srecords`
 * writes the S2 lines that arrived to a file and closes it with an S9 record. Both walk
 * `device.model().requests()` in the order they were received.
 */
#include "boot_fixture.h"

#include <fstream>

namespace firmwaretest {

// Emits the low `digits` nibbles of `v`, most significant first, and drops any higher nibbles; for
// example hex(0x30000, 6) gives "030000".
std::string hex(uint32_t v, int digits)
{
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (int i = digits - 1; i >= 0; --i)
        s += d[(v >> (4 * i)) & 0xF];
    return s;
}

std::vector<std::string> BootTest::boot_log()
{
    std::vector<std::string> out;
    // The address that the next S2 record must have to continue the current run.
    uint32_t run_next = 0;
    // How many S2 records the open run holds; 0 means no run is open.
    int run_count = 0;
    // Appends " xN" to the last line, which is the run's "S2 address" line, because every other
    // branch calls this before it pushes its own line. With no open run it leaves `out` alone, so
    // an empty `out` is never touched.
    auto close_run = [&] {
        if (run_count > 0)
            out.back() += " x" + std::to_string(run_count);
        run_count = 0;
    };
    for (const simdevice::Request& r : device.model().requests()) {
        using Form = simdevice::Request::Form;
        if (r.form == Form::binary && (r.command == coms::CMD_BOOT_ERASE || r.command == coms::CMD_BOOT_PROGRAM)) {
            close_run();
            // The address is 3 big-endian payload bytes from index 1. An erase's length is 3 bytes
            // from index 5, while a program's length is 2 bytes from index 4.
            const uint32_t address = simdevice::get_be(r.payload, 1, 3);
            const uint32_t length = r.command == coms::CMD_BOOT_ERASE ? simdevice::get_be(r.payload, 5, 3)
                                                                      : simdevice::get_be(r.payload, 4, 2);
            out.push_back(std::string(r.command == coms::CMD_BOOT_ERASE ? "erase " : "program ") + hex(address, 6) +
                          "+" + std::to_string(length));
        } else if (r.form == Form::line && r.text.starts_with("S2") && r.payload.size() > 5) {
            const uint32_t address = simdevice::get_be(r.payload, 1, 3);
            // A record continues the run only if it starts exactly where the previous one ended.
            if (run_count > 0 && address == run_next) {
                ++run_count;
            } else {
                close_run();
                out.push_back("S2 " + hex(address, 6));
                run_count = 1;
            }
            // The next expected address is this address plus the payload size minus 5; a 37-byte
            // payload at 030000 expects 030020.
            run_next = address + uint32_t(r.payload.size() - 5);
        } else if (r.form == Form::line && r.text.starts_with("S9")) {
            close_run();
            out.push_back("S9");
        } else if (r.form == Form::line && r.text == "\x1b") {
            close_run();
            out.push_back("ESC");
        } else if (r.form == Form::ascii && (r.text.starts_with("QDK+|ERASE|") || r.text == "QDK+|PROGRAM|")) {
            close_run();
            out.push_back(r.text.substr(5));
        }
    }
    // Closes a run that reaches the last request.
    close_run();
    return out;
}

std::string BootTest::received_srecords(const std::string& name)
{
    const std::string path = home.file(name);
    std::ofstream f(path);
    for (const simdevice::Request& r : device.model().requests())
        if (r.form == simdevice::Request::Form::line && r.text.starts_with("S2"))
            f << r.text << "\n";
    // The S9 record is written even when no S2 record arrived; the stream's state is not checked
    // before the path is returned.
    f << "S9030000FC\n";
    return path;
}

} // namespace firmwaretest
