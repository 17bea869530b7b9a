#pragma once
// The modems the telephony layer offers, read from "<data folder>/modems": one
// modem a line, fields separated by tabs or '|': the device (a path, or COMn),
// then optionally an initialisation string (beginning with AT), a DTE rate and
// "noflow"; '#' starts a comment line. A bad line is skipped and reported.

#include <cstdint>
#include <string>
#include <vector>

namespace platform::tapi {

constexpr uint32_t kDefaultDteRate = 57600;

struct ModemLine {
    std::string device; // the path opened at make-call time
    std::string name;   // "Modem on <path>", the name operators choose and sites store
    std::string init;   // sent after the standard initialisation; may be empty
    uint32_t rate = kDefaultDteRate;
    bool rts_cts = true;
};

struct ModemList {
    std::vector<ModemLine> lines;
    std::vector<std::string> problems; // one text per skipped line
};

// `by_id_folder` holds stable links to serial devices; a line whose device has
// one is named by it, so that a stored name survives re-plugging.
ModemList parse_modem_list(const std::string& text, const std::string& by_id_folder = "/dev/serial/by-id");

// The data folder's list; no file gives an empty list.
ModemList read_modem_list();

} // namespace platform::tapi
