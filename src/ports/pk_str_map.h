#pragma once
// The program-wide table of port error and status texts, one row per code,
// sorted by the absolute value of the code.

#include <cstdint>
#include <string>
#include <vector>

namespace PkStrMap {

struct PkMessageNumberLookupRecord {
    int32_t MessageNumber;
    const char* MessageString;
};

constexpr int kMessageRows = 897;

// All rows, ascending by |MessageNumber|.
const std::vector<PkMessageNumberLookupRecord>& PkMessageNumberLookup();

// The table text of a code (its sign ignored), or "" when the table has no row.
std::string LookupMessageText(int32_t code);

} // namespace PkStrMap
