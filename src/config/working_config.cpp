#include "config/working_config.h"

namespace config {

WorkingConfig::WorkingConfig()
{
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
