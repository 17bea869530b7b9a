#pragma once
// Copying a stretch of one open file into another.

#include "util/quor_utils_file.h"

#include <cstdint>

namespace QuorUtils {

// Copies at most `count` bytes from the current position of `source` to the
// current position of `destination`, no further than the end of the source.
// Stops at the first failed write or short read; returns the bytes copied.
int64_t file_copy_range(FileHandle source, FileHandle destination, int64_t count);

} // namespace QuorUtils
