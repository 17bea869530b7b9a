#pragma once
// The least a configuration needs before the upload takes it: a county of
// licence and the network board's address.

#include "config/county_config.h"
#include "config/working_config.h"

namespace testsupport {

inline void make_uploadable(config::WorkingConfig& cfg)
{
    county_config::clear(cfg.counties.rec);
    cfg.counties.rec.entries[0].fips = 51059;
    cfg.counties.rec.entries[0].state = 51;
    cfg.counties.rec.entries[0].parts = county_config::kAllParts;
    cfg.nic.rec.network.address = 192u | 168u << 8 | 1u << 16 | 20u << 24; // 192.168.1.20
    cfg.nic.rec.network.mask = 0x00FFFFFFu;                              // 255.255.255.0
}

} // namespace testsupport
