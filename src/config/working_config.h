#pragma once
// The working configuration: the one program-wide instance of every
// configuration record, each with its changed flag.

namespace config {

template <class T>
struct WorkingRecord {
    T rec{};
    bool modified = false; // the record differs from what its site file holds
};

struct WorkingConfig {
    WorkingConfig(); // every record gets its initial content

    // Records of the main board.

    // Records of the system, events, network board, SNMP and IP switches.

    // Server, SCTE-18 and video overlay lists.
};

WorkingConfig& working_config();
// Back to the initial content of every record (tests).
void reset_working_config();

} // namespace config
