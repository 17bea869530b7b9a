#include "util/quor_utils_wav.h"
#include "support/cpu_time.h"
#include "support/temp_data_folder.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace QuorUtils;

namespace {

using Bytes = std::vector<uint8_t>;

void le16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void le32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
void id(Bytes& b, const char* four)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(four[i]));
}

// Builds a RIFF/WAVE file chunk by chunk.
struct WavBuilder {
    Bytes b;
    WavBuilder()
    {
        id(b, "RIFF");
        le32(b, 0); // stale on purpose: the reader recomputes it
        id(b, "WAVE");
    }
    WavBuilder& fmt(uint16_t format = 1, uint32_t rate = 8000, uint16_t channels = 1, uint16_t bits = 16)
    {
        id(b, "fmt ");
        le32(b, 16);
        le16(b, format);
        le16(b, channels);
        le32(b, rate);
        le32(b, rate * channels * bits / 8);
        le16(b, uint16_t(channels * bits / 8));
        le16(b, bits);
        return *this;
    }
    WavBuilder& chunk(const char* name, uint32_t size, size_t body)
    {
        id(b, name);
        le32(b, size);
        b.resize(b.size() + body, 0xAB);
        return *this;
    }
    WavBuilder& data(uint32_t declared, size_t present) { return chunk("data", declared, present); }
};

class WavHeader : public testing::Test {
protected:
    testsupport::TempDataFolder dir;

    // Reads the header from a file and from memory; both must agree.
    tWavInfo read(const Bytes& file)
    {
        const std::string path = dir.file("a.wav");
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        ScopedFile f(file_open(path, access_read, share_read));
        const tWavInfo from_file = read_wav_header(f.get());
        const tWavInfo from_memory = read_wav_header(std::span<const uint8_t>(file));
        EXPECT_EQ(std::memcmp(&from_file, &from_memory, sizeof from_file), 0);
        return from_file;
    }
};

bool is_zero(const tWavInfo& w)
{
    static const tWavInfo zero{};
    return std::memcmp(&w, &zero, sizeof w) == 0;
}

std::string id_of(const char (&four)[4]) { return std::string(four, 4); }

} // namespace

TEST_F(WavHeader, Canonical)
{
    const Bytes file = WavBuilder().fmt(1, 8000).data(32000, 32000).b;
    const tWavInfo w = read(file);
    EXPECT_EQ(id_of(w.riff_id), "RIFF");
    EXPECT_EQ(w.riff_size, file.size() - 8);
    EXPECT_EQ(id_of(w.fmt_id), "fmt ");
    EXPECT_EQ(w.audio_format, 1);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.sample_rate, 8000u);
    EXPECT_EQ(w.byte_rate, 16000u);
    EXPECT_EQ(w.bits_per_sample, 16);
    EXPECT_EQ(id_of(w.data_id), "data");
    EXPECT_EQ(w.data_offset, 44u);
    EXPECT_EQ(w.data_size, 32000u);
    EXPECT_EQ(w.duration, 2u);
}

TEST_F(WavHeader, FormatChunkBehindOtherChunks)
{
    const tWavInfo w =
        read(WavBuilder().chunk("LIST", 26, 26).chunk("junk", 0, 0).fmt(1, 22050, 2).data(88200 * 3, 88200 * 3).b);
    EXPECT_EQ(id_of(w.fmt_id), "fmt ");
    EXPECT_EQ(w.sample_rate, 22050u);
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.data_offset, 12u + 8 + 26 + 8 + 24 + 8);
    EXPECT_EQ(w.data_size, 88200u * 3);
    EXPECT_EQ(w.duration, 3u);
}

TEST_F(WavHeader, FormatChunkElsewhereMustBePcm)
{
    EXPECT_TRUE(is_zero(read(WavBuilder().chunk("LIST", 4, 4).fmt(3).data(1000, 1000).b)));
}

TEST_F(WavHeader, DataChunkBehindOtherChunks)
{
    const tWavInfo w = read(WavBuilder().fmt().chunk("fact", 4, 4).chunk("LIST", 0, 0).data(16000, 16000).b);
    EXPECT_EQ(id_of(w.data_id), "data");
    EXPECT_EQ(w.data_offset, 36u + 12 + 8 + 8);
    EXPECT_EQ(w.data_size, 16000u);
    EXPECT_EQ(w.duration, 1u);
}

TEST_F(WavHeader, DataSizeIsCutToTheFile)
{
    const tWavInfo w = read(WavBuilder().fmt().data(1000000, 20000).b);
    EXPECT_EQ(w.data_offset, 44u);
    EXPECT_EQ(w.data_size, 20000u);
    EXPECT_EQ(w.duration, 1u);
}

TEST_F(WavHeader, ZeroByteRateGivesNoDuration)
{
    Bytes file = WavBuilder().fmt().data(1000, 1000).b;
    std::fill(file.begin() + 28, file.begin() + 32, 0);
    const tWavInfo w = read(file);
    EXPECT_EQ(w.data_size, 1000u);
    EXPECT_EQ(w.duration, 0u);
}

TEST_F(WavHeader, HugeChunkSizesEndTheWalk)
{
    // A size that would wrap a 32-bit position back to the chunk itself.
    EXPECT_TRUE(is_zero(read(WavBuilder().fmt().chunk("LIST", 0xFFFFFFF8, 100).data(10, 10).b)));
    EXPECT_TRUE(is_zero(read(WavBuilder().chunk("LIST", 0xFFFFFFF8, 100).fmt().data(10, 10).b)));
    EXPECT_TRUE(is_zero(read(WavBuilder().chunk("LIST", 0xFFFFFFFF, 100).fmt().data(10, 10).b)));
    // The format chunk itself claims more than the file holds.
    Bytes file = WavBuilder().fmt().data(100, 100).b;
    file[16] = file[17] = file[18] = file[19] = 0xFF;
    EXPECT_TRUE(is_zero(read(file)));
}

TEST_F(WavHeader, ZeroSizeChunksStillMoveForward)
{
    WavBuilder w;
    w.fmt();
    for (int i = 0; i < 50; ++i)
        w.chunk("pad ", 0, 0);
    // The file ends without a data chunk: the walk ends at the end of the file.
    EXPECT_TRUE(is_zero(read(w.b)));
    w.data(8, 8);
    w.b.resize(w.b.size() + 40, 0);
    const tWavInfo found = read(w.b);
    EXPECT_EQ(found.data_offset, 36u + 50 * 8 + 8);
    EXPECT_EQ(found.data_size, 8u);
}

TEST_F(WavHeader, NotAWavFile)
{
    Bytes file = WavBuilder().fmt().data(100, 100).b;
    EXPECT_TRUE(is_zero(read(Bytes(file.begin(), file.begin() + 43))));
    Bytes riff = file;
    riff[0] = 'X';
    EXPECT_TRUE(is_zero(read(riff)));
    Bytes wave = file;
    wave[8] = 'X';
    EXPECT_TRUE(is_zero(read(wave)));
    EXPECT_TRUE(is_zero(read_wav_header(FileHandle{})));
    // No data chunk at all.
    EXPECT_TRUE(is_zero(read(WavBuilder().fmt().chunk("LIST", 100, 100).b)));
}

TEST_F(WavHeader, ChunkWalkIsBounded)
{
    // The data chunk behind the most empty chunks the walk looks at is found;
    // one more and the file is refused.
    for (const int pads : {kMaxWavChunks - 1, kMaxWavChunks}) {
        WavBuilder w;
        w.fmt();
        for (int i = 0; i < pads; ++i)
            w.chunk("pad ", 0, 0);
        w.data(100, 100);
        const tWavInfo found = read(w.b);
        EXPECT_EQ(found.data_size, pads < kMaxWavChunks ? 100u : 0u) << pads;
    }
}

TEST_F(WavHeader, LargeFileOfSilenceIsRefusedQuickly)
{
    // 32 MB of zeros behind the format chunk: a chain of empty chunks without data.
    Bytes file = WavBuilder().fmt().b;
    file.resize(file.size() + (32u << 20), 0);
    // Processor time, so that what other programs run meanwhile is not counted.
    const double start = testsupport::thread_cpu_seconds();
    EXPECT_TRUE(is_zero(read(file)));
    // With the format chunk elsewhere the first walk meets the zeros.
    Bytes moved = WavBuilder().chunk("LIST", 4, 4).b;
    moved.resize(moved.size() + (32u << 20), 0);
    EXPECT_TRUE(is_zero(read(moved)));
    EXPECT_LT(testsupport::thread_cpu_seconds() - start, 5.0);
}
