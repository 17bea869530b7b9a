/*
 * Parses a WAV header either from an open file or from bytes in memory, both through Source. walk
 * copies the first 44 bytes straight into tWavInfo and checks the RIFF and WAVE ids. It then finds
 * the format chunk (find_fmt) and the data chunk (find_data), which may stand behind other chunks.
 * Finally it sets the offset, the trimmed data size and the duration. Every failure returns an
 * all-zero tWavInfo.
 */
#include "util/quor_utils_wav.h"

#include "util/byte_order.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

namespace QuorUtils {

namespace {

// File bytes are copied straight into the struct's integer fields, which is only correct on a
// little-endian host.
static_assert(std::endian::native == std::endian::little, "WAV fields are little-endian, as the PC holds them");

constexpr int64_t canonical_header = 44;
constexpr int64_t chunk_header = 8;
constexpr int64_t fmt_chunk_probe = 24; // id, size and the 16 bytes of format fields
constexpr uint16_t pcm = 1;
constexpr size_t window_size = 4096;

// Compares a 4-character chunk id, which has no terminating zero.
bool id_is(const char (&id)[4], std::string_view want) { return std::string_view(id, 4) == want; }
// A span shorter than 4 bytes never matches.
bool id_is(std::span<const uint8_t> bytes, std::string_view want)
{
    return bytes.size() >= 4 && std::string_view(reinterpret_cast<const char*>(bytes.data()), 4) == want;
}

// Where the walk reads from: the whole file in memory, or the open file
// through a window of 4096 bytes, so that the small reads of the walk cost no
// system call each.
class Source {
public:
    explicit Source(std::span<const uint8_t> memory) : size_(int64_t(memory.size())), memory_(memory) {}
    // An invalid handle gets size -1, so every read on it fails.
    explicit Source(FileHandle h) : size_(h ? file_size(h) : -1), file_(h) {}

    int64_t size() const { return size_; }

    bool read(int64_t pos, std::span<uint8_t> into)
    {
        const int64_t n = int64_t(into.size());
        // Comparing n with size_ - pos avoids the overflow that pos + n could reach.
        if (pos < 0 || size_ < 0 || n > size_ - pos)
            return false;
        if (!file_) {
            std::memcpy(into.data(), memory_.data() + pos, into.size());
            return true;
        }
        // The window is refilled only when the request is not wholly inside it. The new window
        // starts at pos. In a 5000-byte file, an 8-byte read at 4990 loads the 10 bytes
        // 4990..4999.
        if (pos < window_at_ || pos + n > window_at_ + window_length_) {
            window_length_ = std::min<int64_t>(int64_t(window_size), size_ - pos);
            if (window_length_ < n || file_read(file_, std::span(window_).first(size_t(window_length_)), pos,
                                                from_start) != window_length_) {
                // A failed refill empties the window, so the next read loads it again.
                window_length_ = 0;
                return false;
            }
            window_at_ = pos;
        }
        std::memcpy(into.data(), window_.data() + (pos - window_at_), into.size());
        return true;
    }

private:
    int64_t size_;
    std::span<const uint8_t> memory_;
    FileHandle file_{};
    std::array<uint8_t, window_size> window_{};
    int64_t window_at_ = 0;
    int64_t window_length_ = 0;
};

// Positions are 64-bit, so a chunk size, however large, moves the walk forward
// by at least the 8 header bytes and never wraps.
int64_t behind_chunk(int64_t pos, uint32_t size) { return pos + chunk_header + int64_t(size); }

// Finds the format chunk; returns the position behind it, or -1.
int64_t find_fmt(Source& src, tWavInfo& info)
{
    // This is the usual layout, with the format chunk at offset 12.
    if (id_is(info.fmt_id, "fmt "))
        return behind_chunk(12, info.fmt_size);
    // Each probe overwrites the 24 bytes from fmt_id through bits_per_sample. Every candidate's id
    // and size therefore land in fmt_id and fmt_size, and the loop steps on by that size.
    auto* fields = reinterpret_cast<uint8_t*>(&info) + offsetof(tWavInfo, fmt_id);
    const std::span<uint8_t> probe(fields, fmt_chunk_probe);
    // A candidate is probed only while 24 bytes remain after it.
    const int64_t limit = src.size() - fmt_chunk_probe;
    int64_t pos = behind_chunk(12, info.fmt_size);
    for (int chunks = 0; pos < limit && chunks < kMaxWavChunks; pos = behind_chunk(pos, info.fmt_size), ++chunks) {
        if (!src.read(pos, probe))
            return -1;
        if (id_is(info.fmt_id, "fmt ")) {
            const int64_t behind = behind_chunk(pos, info.fmt_size);
            // A format chunk found away from offset 12 is kept only when it is PCM and something
            // still follows it.
            return info.audio_format == pcm && behind < limit ? behind : -1;
        }
    }
    return -1;
}

// Finds the data chunk from `pos` on; returns the offset of its first byte, or -1.
int64_t find_data(Source& src, int64_t pos, tWavInfo& info)
{
    std::array<uint8_t, chunk_header> head;
    // Each step reads one 8-byte chunk header and moves on by its little-endian size at byte 4.
    // The number of headers read is bounded by kMaxWavChunks.
    for (int chunks = 0; pos <= src.size() - canonical_header && chunks < kMaxWavChunks;
         pos = behind_chunk(pos, bytes::get_le32(head, 4)), ++chunks) {
        if (!src.read(pos, head))
            return -1;
        if (id_is(head, "data")) {
            std::memcpy(info.data_id, head.data(), 4);
            info.data_size = bytes::get_le32(head, 4);
            // The declared size is stored as read; walk trims it to the file.
            return pos + chunk_header;
        }
    }
    return -1;
}

tWavInfo walk(Source& src)
{
    tWavInfo info{};
    const int64_t size = src.size();
    if (size < canonical_header)
        return {};
    // The read fills fields riff_id through data_size, laid out as the canonical header.
    if (!src.read(0, std::span(reinterpret_cast<uint8_t*>(&info), canonical_header)))
        return {};
    if (!id_is(info.riff_id, "RIFF") || !id_is(info.wave_id, "WAVE"))
        return {};
    // riff_size comes from the real file size, capped to 32 bits, not from the file's own field.
    info.riff_size = uint32_t(std::min<int64_t>(size - 8, UINT32_MAX));
    info.data_offset = 0;
    info.duration = 0;

    const bool fmt_at_12 = id_is(info.fmt_id, "fmt ");
    const int64_t behind_fmt = find_fmt(src, info);
    if (behind_fmt < 0)
        return {};
    // In the canonical layout with fmt_size 16, the data chunk follows at once: behind_fmt is 36
    // and the data starts at 44. Any other layout searches from behind the format chunk.
    const int64_t data_start =
        fmt_at_12 && id_is(info.data_id, "data") ? behind_fmt + chunk_header : find_data(src, behind_fmt, info);
    // The data offset must be at least 44, inside the file, and small enough for the 32-bit field.
    if (data_start < canonical_header || data_start > size || data_start > int64_t(UINT32_MAX))
        return {};
    info.data_offset = uint32_t(data_start);
    // A declared 2000 bytes in a 1000-byte file with data at 44 is cut to 956.
    info.data_size = uint32_t(std::min<int64_t>(info.data_size, size - data_start));
    // The duration is in whole seconds, truncated: 441000 bytes at 44100 bytes per second gives
    // 10.
    info.duration = info.byte_rate ? info.data_size / info.byte_rate : 0;
    return info;
}

} // namespace

tWavInfo read_wav_header(FileHandle h)
{
    // A handle that is not valid gives the all-zero result without building a Source.
    if (!h)
        return {};
    Source src(h);
    return walk(src);
}

tWavInfo read_wav_header(std::span<const uint8_t> file)
{
    Source src(file);
    return walk(src);
}

} // namespace QuorUtils
