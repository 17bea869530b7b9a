#pragma once
// The cell texts of the network board's device lists, as plain functions of
// an entry; the location and user columns read the working county and user
// tables.

#include "config/dvs168_config.h"
#include "config/ipdev_config.h"
#include "config/lumen_config.h"
#include "config/scte18_config.h"
#include "config/snmp_config.h"

#include <cstdint>
#include <string>

namespace ipdev_texts {

std::string address_text(uint32_t address);

std::string overlay_resolution(const tLumenDevice& d);
std::string overlay_inputs(const tLumenDevice& d);
std::string overlay_images(const tLumenDevice& d);

std::string server_protocol(const tDvs168Entry& e);

std::string scte18_transport(const tScte18Entry& e);
std::string scte18_pid(const tScte18Entry& e);
std::string scte18_options(const tScte18Entry& e);

std::string snmp_traps(const tSnmpDestination& d);

// The county names and the user names of a location-code list.
std::string locations(uint32_t count, const void* codes);
std::string user_accounts(uint32_t count, const void* codes);

} // namespace ipdev_texts
