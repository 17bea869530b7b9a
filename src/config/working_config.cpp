#include "config/working_config.h"

namespace config {

WorkingConfig::WorkingConfig()
{
    // System, events, network board, SNMP and IP switches.
    system_config::set_defaults(system.rec);
    eas_config::set_all_defaults(events.rec);
    nic_config::set_defaults(nic.rec);
    snmp_config::set_defaults(snmp.rec);
    ipdev_config::set_defaults(ipdevs.rec);
}

WorkingConfig& working_config()
{
    static WorkingConfig instance;
    return instance;
}

void reset_working_config() { working_config() = WorkingConfig(); }

} // namespace config
