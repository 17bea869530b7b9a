#include "config/working_config.h"

namespace config {

WorkingConfig::WorkingConfig()
{
}

WorkingConfig& working_config()
{
    static WorkingConfig instance;
    return instance;
}

void reset_working_config() { working_config() = WorkingConfig(); }

} // namespace config
