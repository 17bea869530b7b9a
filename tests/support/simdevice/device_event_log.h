#pragma once
// The simulated device's event log: records by index from 1, each with a type,
// a device time stamp and its text, and the line older firmware sends for it.

#include "support/simdevice/sim_types.h"

#include <string>
#include <vector>

namespace simdevice {

struct LogRecord {
    uint16_t type = 0;
    uint32_t stamp = 0; // device seconds
    std::string text;   // the text road's record text
    std::string line;   // the record road's line; empty: made from the rest
};

// A record-road line: the 17-character stamp text, the zone (3 characters and
// a blank, or 4), the type as two hex digits, four hex digits the program
// carries, then the body.
std::string record_road_line(uint16_t type, const std::string& body, const std::string& zone = "EST");

struct EventLog {
    std::vector<LogRecord> records; // index i is records[i - 1]
    int erased = 0;                 // erase commands taken
};

} // namespace simdevice
