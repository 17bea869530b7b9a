// Fuzz targets link single record units without the rest of the program: the
// whole-file operations see no registered unit, and nothing reaches the
// program-wide working configuration.
#include "config/record_unit.h"
#include "config/working_config.h"

#include <cstdlib>

std::span<const RecordUnit> record_units() { return {}; }

namespace config {
WorkingConfig& working_config() { std::abort(); }
} // namespace config
