#pragma once
// The built-in FIPS tables: states (with the marine and lake areas as
// single-area states) and their counties, in code order. Each state's first
// county row covers the whole state (code state x 1000, "All of <name>").

#include <cstdint>
#include <span>
#include <string_view>

namespace eas_fips {

struct tFipsState {
    uint16_t first_row; // index of the state's first row in the county table
    uint16_t number;
    std::string_view code; // two letters; empty for marine and lake areas
    std::string_view name;
};

struct tFipsCounty {
    uint32_t state;
    uint32_t fips;
    std::string_view code; // the state's code; empty in a state's first row
    std::string_view name;
};

std::span<const tFipsState> states();
std::span<const tFipsCounty> counties();

} // namespace eas_fips
