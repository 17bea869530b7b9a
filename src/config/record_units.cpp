#include "config/record_unit.h"

#include "config/audio_config.h"
#include "config/county_config.h"
#include "config/device_config.h"
#include "config/dvs168_config.h"
#include "config/eas_config.h"
#include "config/ipdev_config.h"
#include "config/lumen_config.h"
#include "config/main_config.h"
#include "config/nic_config.h"
#include "config/scte18_config.h"
#include "config/snmp_config.h"
#include "config/system_config.h"
#include "config/user_config.h"

#include <vector>

namespace {

std::span<const RecordUnit> registered_units()
{
    // File order of the sections. Each record unit adds its entry at its place:
    // main, device information, system, audio, device, message settings, events,
    // counties, users, network board, DVS-168 servers, video overlay, SCTE-18
    // recipients, SNMP, IP switch devices.
    static const std::vector<RecordUnit> table = {
        main_config::record_unit(),
        main_config::board_info_record_unit(),
        system_config::record_unit(),
        audio_config::record_unit(),
        device_config::record_unit(),
        device_config::message_record_unit(),
        eas_config::record_unit(),
        county_config::record_unit(),
        user_config::record_unit(),
        nic_config::record_unit(),
        dvs168_config::record_unit(),
        lumen_config::record_unit(),
        scte18_config::record_unit(),
        snmp_config::record_unit(),
        ipdev_config::record_unit(),
    };
    return table;
}

const std::span<const RecordUnit>* override_table = nullptr;

} // namespace

std::span<const RecordUnit> record_units()
{
    return override_table ? *override_table : registered_units();
}

ScopedRecordUnits::ScopedRecordUnits(std::span<const RecordUnit> units) : units_(units), previous_(override_table)
{
    override_table = &units_;
}

ScopedRecordUnits::~ScopedRecordUnits() { override_table = previous_; }
