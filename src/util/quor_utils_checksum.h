#pragma once
// The checksum of upgrade packages: a subtractive byte sum over a file read in
// pieces of 4096 bytes, where the last byte of every piece does not count.
// Stored package checksums rely on that rule, so it stays.

#include "util/quor_utils_file.h"

#include <cstdint>

namespace QuorUtils {

// Sums `length` bytes from the current position, or the whole file from its
// start when `length` is below 1. Every counted byte is subtracted from the
// result (which starts at 0) and from `running_total`. No file: 0.
uint32_t file_checksum(FileHandle h, uint32_t& running_total, int64_t length);

} // namespace QuorUtils
