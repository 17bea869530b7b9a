#pragma once
// The header of a WAV file: format fields, where the samples start, how many
// bytes they take and how long they play.

#include "util/quor_utils_file.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace QuorUtils {

#pragma pack(push, 1)
// Laid out as the canonical 44-byte header, followed by what the reader found.
// All zero when the file is no usable WAV file.
struct tWavInfo {
    char riff_id[4];          // "RIFF"
    uint32_t riff_size;       // file size - 8, from the real file size
    char wave_id[4];          // "WAVE"
    char fmt_id[4];           // "fmt "
    uint32_t fmt_size;
    uint16_t audio_format;    // 1 = PCM
    uint16_t channels;
    uint32_t sample_rate;
    uint32_t byte_rate;
    uint16_t block_align;
    uint16_t bits_per_sample;
    char data_id[4];          // "data"
    uint32_t data_size;       // cut to the bytes the file holds behind data_offset
    uint32_t data_offset;     // file offset of the first sample byte
    uint32_t duration;        // whole seconds: data_size / byte_rate (0 without a byte rate)
};
#pragma pack(pop)

static_assert(sizeof(tWavInfo) == 52);
static_assert(offsetof(tWavInfo, riff_size) == 4);
static_assert(offsetof(tWavInfo, wave_id) == 8);
static_assert(offsetof(tWavInfo, fmt_id) == 12);
static_assert(offsetof(tWavInfo, fmt_size) == 16);
static_assert(offsetof(tWavInfo, audio_format) == 20);
static_assert(offsetof(tWavInfo, channels) == 22);
static_assert(offsetof(tWavInfo, sample_rate) == 24);
static_assert(offsetof(tWavInfo, byte_rate) == 28);
static_assert(offsetof(tWavInfo, block_align) == 32);
static_assert(offsetof(tWavInfo, bits_per_sample) == 34);
static_assert(offsetof(tWavInfo, data_id) == 36);
static_assert(offsetof(tWavInfo, data_size) == 40);
static_assert(offsetof(tWavInfo, data_offset) == 44);
static_assert(offsetof(tWavInfo, duration) == 48);

// Reads the header of the open WAV file, finding the format and data chunks
// even when other chunks stand before them. The walk reads the file through one
// buffer and looks at no more than kMaxWavChunks chunk headers, so a large file
// of zeros (a chain of empty chunks) is refused quickly.
tWavInfo read_wav_header(FileHandle h);
// The same over a whole file held in memory.
tWavInfo read_wav_header(std::span<const uint8_t> file);

inline constexpr int kMaxWavChunks = 4096;

} // namespace QuorUtils
