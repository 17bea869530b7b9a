// The routines that walk a file in pieces: checksum, copy and filler bytes.
#include "util/quor_utils_checksum.h"
#include "util/quor_utils_file_copy.h"
#include "util/quor_utils_filler.h"
#include "support/temp_data_folder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

using namespace QuorUtils;

namespace {

using Bytes = std::vector<uint8_t>;

// Fills n bytes from a linear congruential sequence started at seed and keeps bits 16..23 of each
// state, so a given size and seed always give the same bytes.
Bytes pattern(size_t n, uint32_t seed = 12345)
{
    Bytes b(n);
    for (auto& x : b) {
        seed = seed * 1103515245u + 12345u;
        x = uint8_t(seed >> 16);
    }
    return b;
}

// Replaces the whole file with b; trunc makes sure a reused name holds only the new bytes.
void write_file(const std::string& path, const Bytes& b)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Reads the file back to its end as raw bytes; a file that cannot be opened gives an empty vector.
Bytes read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// The checksum rule stated per byte: a byte counts unless it ends its
// 4096-byte piece (counted from `first`) or ends the summed stretch.
uint32_t expected_checksum(const Bytes& b, size_t first, size_t count)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
        // Example for count 4097: index 4095 ends the first piece and index 4096 ends the stretch,
        // so 4095 of the bytes are summed.
        const bool ends_piece = (i + 1) % 4096 == 0 || i + 1 == count;
        if (!ends_piece)
            sum += b[first + i];
    }
    // Negated in unsigned 32-bit arithmetic, so the result plus the counted bytes wraps to zero.
    return 0u - sum;
}

class FilePieces : public testing::Test {
protected:
    testsupport::TempDataFolder dir;
    std::string path(const char* name) const { return dir.file(name); }
};

} // namespace

TEST_F(FilePieces, WholeFileChecksumSkipsTheLastByteOfEveryPiece)
{
    // Sizes straddle the 4096-byte piece: 0 and 1 sum nothing, 4096 skips one byte, 4097, 8180 and
    // 8192 skip two, and 8193 skips three.
    for (size_t size : {0u, 1u, 2u, 4095u, 4096u, 4097u, 8180u, 8192u, 8193u}) {
        SCOPED_TRACE(size);
        const Bytes data = pattern(size, uint32_t(size));
        write_file(path("f"), data);
        ScopedFile f(file_open(path("f"), access_read, share_read));
        ASSERT_TRUE(f);
        // A whole-file sum starts at the beginning wherever the position stands.
        if (size > 10)
            file_read(f.get(), std::span(Bytes(10).data(), 10), 0, from_start);
        // A nonzero starting value shows that the checksum is added to running rather than stored
        // in it.
        uint32_t running = 1000;
        const uint32_t result = file_checksum(f.get(), running, 0);
        EXPECT_EQ(result, expected_checksum(data, 0, size));
        EXPECT_EQ(running, 1000u + result);
    }
}

TEST_F(FilePieces, ChecksumEdgeValues)
{
    write_file(path("one"), Bytes{0x55});
    ScopedFile one(file_open(path("one"), access_read, share_read));
    uint32_t running = 7;
    // The only byte of a one-byte file ends the stretch, so nothing is summed, the result is 0 and
    // running stays at 7.
    EXPECT_EQ(file_checksum(one.get(), running, 0), 0u);
    EXPECT_EQ(running, 7u);

    write_file(path("ff"), Bytes(4096, 0xFF));
    ScopedFile ff(file_open(path("ff"), access_read, share_read));
    // A count of -1 sums the whole file: the 4096 bytes form one piece whose last byte is skipped,
    // leaving 4095 bytes of 0xFF to negate.
    EXPECT_EQ(file_checksum(ff.get(), running, -1), 0u - 4095u * 0xFF);

    // A default handle refers to no file and gives 0.
    EXPECT_EQ(file_checksum(FileHandle{}, running, 0), 0u);
}

TEST_F(FilePieces, ChecksumOfAStretchStartsAtTheCurrentPosition)
{
    const Bytes data = pattern(10000);
    write_file(path("f"), data);
    ScopedFile f(file_open(path("f"), access_read, share_read));
    Bytes skip(100);
    // This read leaves the position at 100, where the stretch checksum begins.
    ASSERT_EQ(file_read(f.get(), skip, 0, from_start), 100);
    uint32_t running = 0;
    // Pieces are counted from offset 100, so the skipped bytes are at file offsets 4195 and 5099.
    EXPECT_EQ(file_checksum(f.get(), running, 5000), expected_checksum(data, 100, 5000));
    // The stretch left the position behind it; a request past the end stops there.
    EXPECT_EQ(file_checksum(f.get(), running, 100000), expected_checksum(data, 5100, 4900));
    EXPECT_EQ(file_checksum(f.get(), running, 10), 0u); // nothing left to read
}

TEST_F(FilePieces, CopyRangeRunsFromPositionToPosition)
{
    const Bytes src_data = pattern(10000);
    write_file(path("src"), src_data);
    write_file(path("dst"), Bytes{1, 2, 3});
    ScopedFile src(file_open(path("src"), access_read, share_read));
    FileHandle dst = file_open(path("dst"), access_read_write, share_none);
    ASSERT_TRUE(src);
    ASSERT_TRUE(dst);
    Bytes skip(10);
    ASSERT_EQ(file_read(src.get(), skip, 0, from_start), 10);
    // A read of up to 10 bytes from the 3-byte file returns 3 and leaves the position at its end,
    // so the copies append.
    ASSERT_EQ(file_read(dst, skip, 0, from_start), 3); // position at the end of dst

    // With 10 of the 10000 source bytes already read, this copy leaves only 990 for the next
    // request.
    EXPECT_EQ(file_copy_range(src.get(), dst, 9000), 9000);
    EXPECT_EQ(file_copy_range(src.get(), dst, 5000), 990); // no further than the source's end
    EXPECT_EQ(file_copy_range(src.get(), dst, 5000), 0);
    EXPECT_EQ(file_copy_range(src.get(), dst, 0), 0);
    // dst is a bare handle rather than a ScopedFile, so it is closed here before its content is
    // read back.
    file_close(dst);

    Bytes expected{1, 2, 3};
    expected.insert(expected.end(), src_data.begin() + 10, src_data.end());
    EXPECT_EQ(read_file(path("dst")), expected);
}

TEST_F(FilePieces, CopyRangeStopsAtAFailedWrite)
{
    write_file(path("src"), pattern(5000));
    write_file(path("dst"), Bytes{});
    ScopedFile src(file_open(path("src"), access_read, share_read));
    ScopedFile dst(file_open(path("dst"), access_read, share_read)); // not writable
    // Writing to a handle opened for reading fails, and the count reports that no bytes were
    // copied.
    EXPECT_EQ(file_copy_range(src.get(), dst.get(), 5000), 0);
    EXPECT_EQ(file_copy_range(src.get(), FileHandle{}, 5000), 0);
}

TEST_F(FilePieces, FillerIsTheSliceAtTheSeedOffset)
{
    // The expected slices match an offset of seed & 0x3FFFF: 0x12345678 gives 0x5678 and
    // 0xFFFFFFFF gives 0x3FFFF. The file is 5000 bytes longer than 0x40000, so even the last
    // offset has 4096 bytes behind it.
    const Bytes data = pattern(0x40000 + 5000);
    write_file(path("prog"), data);
    const uint32_t seed = 0x12345678; // offset 0x05678
    const Bytes got = read_random_bytes(seed, 300, path("prog"));
    EXPECT_EQ(got, Bytes(data.begin() + 0x5678, data.begin() + 0x5678 + 300));
    EXPECT_EQ(read_random_bytes(0xFFFFFFFF, 5000, path("prog")),
              Bytes(data.begin() + 0x3FFFF, data.begin() + 0x3FFFF + 4096)); // at most 4096 bytes

    write_file(path("short"), pattern(1000));
    // 900 + 100 ends exactly at the 1000-byte end; from 901 the slice would run one byte past it,
    // and then nothing is returned rather than a shorter slice.
    EXPECT_TRUE(read_random_bytes(900, 100, path("short")).size() == 100);
    EXPECT_TRUE(read_random_bytes(901, 100, path("short")).empty());
    EXPECT_TRUE(read_random_bytes(0, 0, path("short")).empty());
    // A length that is not positive, or a file that cannot be read, also gives an empty result.
    EXPECT_TRUE(read_random_bytes(0, -5, path("short")).empty());
    EXPECT_TRUE(read_random_bytes(0, 10, path("missing")).empty());
}
