/*
 * Lists the FLASH sectors a byte range overlaps, using 8 KB sectors below 64 KB and 64 KB ones
 * above.
 */
#include "firmware/flash_layout.h"

#include <algorithm>

namespace flash_layout {
namespace {

constexpr uint32_t kSmallSectorsEnd = 0x10000;
constexpr uint32_t kSmallSector = 0x2000;
constexpr uint32_t kLargeSector = 0x10000;

uint32_t sector_size(uint32_t address) { return address < kSmallSectorsEnd ? kSmallSector : kLargeSector; }

} // namespace

std::vector<uint32_t> sectors_touched(uint32_t start, uint64_t size)
{
    std::vector<uint32_t> sectors;
    const uint64_t end = std::min<uint64_t>(uint64_t(start) + size, kFlashEnd);
    // Rounds start down to its own sector and stops at the range's end or the FLASH's end: start
    // 0x12000 with size 0x30000 gives 0x10000, 0x20000, 0x30000 and 0x40000; size 0 gives none.
    for (uint64_t at = start / sector_size(start) * sector_size(start); size > 0 && at < end;
         at += sector_size(uint32_t(at)))
        sectors.push_back(uint32_t(at));
    return sectors;
}

} // namespace flash_layout
