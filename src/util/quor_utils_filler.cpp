/*
 * Reads up to 4096 bytes from the file `name`, starting at an offset taken from the low 18 bits of
 * the seed, and returns them. Any failure gives an empty vector, never a partial slice.
 */
#include "util/quor_utils_filler.h"

#include "util/quor_utils_file.h"

#include <algorithm>

namespace QuorUtils {

namespace {
constexpr int64_t max_filler = 4096;
constexpr uint32_t offset_mask = 0x3FFFF;
}

std::vector<uint8_t> read_random_bytes(uint32_t seed, int64_t length, const std::string& name)
{
    length = std::min(length, max_filler);
    if (length < 1)
        return {};
    // The offset lies in 0..262143. For example, seed 0x12345678 keeps only 0x5678, so the slice
    // starts at byte 22136.
    const int64_t offset = seed & offset_mask;
    ScopedFile file(file_open(name, access_read, share_read));
    // The file must hold the whole slice. A 1000-byte file with offset 990 and length 20 returns
    // nothing at all.
    if (!file || file_size(file.get()) < offset + length)
        return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (file_read(file.get(), bytes, offset, from_start) != length)
        return {};
    return bytes;
}

} // namespace QuorUtils
