/*
 * Copies up to count bytes in 4096-byte pieces, from the source's current position to the
 * destination's, and returns how many were written.
 */
#include "util/quor_utils_file_copy.h"

#include <algorithm>
#include <array>

namespace QuorUtils {

namespace {
constexpr int64_t copy_piece = 4096;
}

int64_t file_copy_range(FileHandle source, FileHandle destination, int64_t count)
{
    std::array<uint8_t, copy_piece> piece;
    int64_t copied = 0;
    while (copied < count) {
        const int64_t want = std::min(count - copied, copy_piece);
        const int64_t got = file_read(source, std::span(piece).first(size_t(want)), 0, from_current);
        if (got <= 0)
            break;
        if (!file_write(destination, std::span<const uint8_t>(piece).first(size_t(got)), 0, from_current))
            break;
        copied += got;
        // A short read means the source ended, so copied stays below count, which copy_new checks
        // against the size.
        if (got < want)
            break;
    }
    return copied;
}

} // namespace QuorUtils
