#pragma once
// Small S-record files for the tests: records built from their fields, files
// written with a chosen line end, and the srecord tools' verdicts.

#include "firmware/srecord.h"

#include <cstdint>
#include <string>
#include <vector>

namespace firmwaretest {

using Lines = std::vector<std::string>;

// A record of `count` bytes counting up from `first`.
std::string record(int type, uint32_t address, size_t count, uint8_t first = 0);
inline std::string header() { return "S00600004844521B"; } // "HDR"
inline std::string end_s8() { return "S804000000FB"; }
inline std::string end_s9() { return "S9030000FC"; }
// A header, the records, and an S9 end record.
Lines mot(const Lines& records, const std::string& end = end_s9());

// Writes the lines, each followed by `eol`.
void write_text(const std::string& path, const Lines& lines, const std::string& eol = "\r\n");
std::string read_text(const std::string& path);

// The exit status of a shell command, its output in `output`.
int run(const std::string& command, std::string* output = nullptr);

} // namespace firmwaretest
