#pragma once
// Seed inputs of the targets that read older files and device log records,
// each in the form its target reads: the choice bytes in front, then the data.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace seeds {

using Bytes = std::vector<uint8_t>;
using Named = std::vector<std::pair<std::string, Bytes>>;

// Whole older configuration databases of both generations, and the older
// network-device sections for their conversion alone.
Named older_config_database();
// An older site information database, whole and as rows behind a made header.
Named older_site_database();
// One record for each event-log formatter.
Named log_entries();

} // namespace seeds
