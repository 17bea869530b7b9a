#pragma once
// The device's FLASH as the programming sees it: where each image starts, and
// the sectors an erase works on (eight of 8 KB, then 64 KB ones up to 2 MB).

#include <cstdint>
#include <vector>

namespace flash_layout {

inline constexpr uint32_t kFlashEnd = 0x200000;
inline constexpr uint32_t kFirstImageAddress = 0x2000; // nothing is programmed below it

// Start addresses of the images.
inline constexpr uint32_t kBootLoaderStart = 0x2000;
inline constexpr uint32_t kDspStart = 0x10000;
inline constexpr uint32_t kApplicationStart = 0x30000;
inline constexpr uint32_t kFipsStart = 0x1C0010;

// The start of every sector that [start, start + size) touches, in order.
std::vector<uint32_t> sectors_touched(uint32_t start, uint64_t size);

} // namespace flash_layout
