#pragma once
// The working configuration: the one program-wide instance of every
// configuration record, each with its changed flag.

// Records of the main board.
#include "config/audio_config.h"
#include "config/county_config.h"
#include "config/device_config.h"
#include "config/main_config.h"
#include "config/user_config.h"

#include <string>

// Records of the system, events, network board, SNMP and IP switches.
#include "config/eas_config.h"
#include "config/ipdev_config.h"
#include "config/nic_config.h"
#include "config/snmp_config.h"
#include "config/system_config.h"

// Server, SCTE-18 and video overlay lists.
#include "config/dvs168_config.h"
#include "config/lumen_config.h"
#include "config/scte18_config.h"

namespace config {

template <class T>
struct WorkingRecord {
    T rec{};
    bool modified = false; // the record differs from what its site file holds
};

struct WorkingConfig {
    WorkingConfig(); // every record gets its initial content

    // Records of the main board.
    WorkingRecord<tMainConfig> main;
    WorkingRecord<tBoardInfo> board_info; // all zero at start
    std::string mac_address_text;         // the network board's address as the main page shows it
    WorkingRecord<tAudioConfig> audio;
    WorkingRecord<tDeviceConfig> device;
    WorkingRecord<tMessageSettings> message_settings;
    WorkingRecord<tCountyTable> counties; // all zero at start
    WorkingRecord<tUserTable> users; // its flag is kept by the users page and the users query alone

    // Records of the system, events, network board, SNMP and IP switches.
    WorkingRecord<tSystemConfig> system;
    WorkingRecord<tEventTable> events;
    tEventTable event_work{}; // the event editor's work buffer
    WorkingRecord<tNicConfig> nic;
    WorkingRecord<tSnmpConfig> snmp;
    WorkingRecord<tIpDevList> ipdevs;

    // Server, SCTE-18 and video overlay lists.
    WorkingRecord<tDvs168List> dvs168;
    WorkingRecord<tLumenConfig> lumen;
    WorkingRecord<tScte18List> scte18;
};

WorkingConfig& working_config();
// Back to the initial content of every record (tests).
void reset_working_config();

} // namespace config
