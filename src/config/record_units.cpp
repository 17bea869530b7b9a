#include "config/record_unit.h"

#include <vector>

namespace {

std::span<const RecordUnit> registered_units()
{
    // File order of the sections. Each record unit adds its entry at its place:
    // main, device information, system, audio, device, message settings, events,
    // counties, users, network board, DVS-168 servers, video overlay, SCTE-18
    // recipients, SNMP, IP switch devices.
    static const std::vector<RecordUnit> table = {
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
