#pragma once
// Filler bytes: a slice of a file picked by a seed, used where a payload wants
// bytes that look random.

#include <cstdint>
#include <string>
#include <vector>

namespace QuorUtils {

// The `length` bytes (at most 4096) found at offset seed AND 0x3FFFF of the
// file `name`; empty when the file is missing or too short for the slice.
std::vector<uint8_t> read_random_bytes(uint32_t seed, int64_t length, const std::string& name);

} // namespace QuorUtils
