#include "config/working_config.h"

namespace config {

WorkingConfig::WorkingConfig()
{
    // Records of the main board.
    main_config::set_defaults(main.rec);
    audio_config::set_defaults(audio.rec);
    device.rec = device_config::initial_record();
    device_config::message_set_defaults(message_settings.rec);
    user_config::set_defaults(users.rec);

    // System, events, network board, SNMP and IP switches.
    system_config::set_defaults(system.rec);
    eas_config::set_all_defaults(events.rec);
    nic_config::set_defaults(nic.rec);
    snmp_config::set_defaults(snmp.rec);
    ipdev_config::set_defaults(ipdevs.rec);

    // Server, SCTE-18 and video overlay lists.
    dvs168_config::set_defaults(dvs168.rec);
    lumen_config::set_defaults(lumen.rec);
    scte18_config::set_defaults(scte18.rec);
}

WorkingConfig& working_config()
{
    static WorkingConfig instance;
    return instance;
}

void reset_working_config() { working_config() = WorkingConfig(); }

} // namespace config
