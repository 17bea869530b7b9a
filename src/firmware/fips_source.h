#pragma once
// The FIPS county and state tables written as the firmware's assembler source.

#include "config/eas_fips.h"
#include "util/quor_utils_save.h"

#include <span>
#include <string>
#include <vector>

namespace fips_source {

inline constexpr const char* kCountyFile = "fips_v0803.txt";
inline constexpr const char* kStateFile = "states0803.txt";
// A name takes at most this many characters in the firmware's rows.
inline constexpr size_t kNameWidth = 40;

std::vector<std::string> county_lines(std::span<const eas_fips::tFipsCounty> counties);
std::vector<std::string> state_lines(std::span<const eas_fips::tFipsState> states,
                                     std::span<const eas_fips::tFipsCounty> counties);

inline constexpr const char* kSaveFailedTitle = "FIPS Source Not Saved";

// The built-in tables into `folder`; the result says why a file could not be written.
QuorUtils::SaveResult write_fips_source(const std::string& folder);
QuorUtils::SaveResult write_fips_states_source(const std::string& folder);

} // namespace fips_source
