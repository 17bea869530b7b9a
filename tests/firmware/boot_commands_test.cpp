/*
 * Checks the boot-loader command builders: the fixed binary payloads, the range checks each
 * builder applies, the ASCII command lines with their reply tests, and two builders that take
 * bytes from an open file. An empty payload from a builder means it refused its arguments. The
 * file-based builders read on from where the last call stopped, so the FileSource tests call them
 * in sequence and rely on that order.
 */
#include "firmware/boot_commands.h"
#include "support/temp_data_folder.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>

using boot_commands::Bytes;

TEST(BootPayloads, FixedPayloads)
{
    EXPECT_EQ(boot_commands::build_ping(), (Bytes{0x00, 0x00, 0x50, 0x49}));
    EXPECT_EQ(boot_commands::build_hold(), (Bytes{0x00, 0x00, 0x55, 0xAA}));
    EXPECT_EQ(boot_commands::build_version_read(), (Bytes{'V', 'R', 0, 0, 0, 0, 0, 0}));
}

TEST(BootPayloads, RangeChecksOfEachBuilder)
{
    // Each row pairs a builder's output with the exact payload expected; an empty one means
    // refused.
    struct Case {
        const char* what;
        Bytes got;
        Bytes expected; // empty: refused
    };
    // Program data; 4096 is also the largest read length accepted.
    const Bytes data(4096, 0xAB);
    // A memory read is 'M','R', a 16-bit length and a 32-bit address, big-endian. The start runs
    // from 0x2000 to below 0x200000 and the length from 2 to 4096, and only the start is held
    // against 0x200000. An erase needs address plus length below 0x200000, so 0x1F0000 + 0x10000
    // is refused while + 0xFFFF is taken, and length 0 passes. The 32-bit read needs a length of
    // at least 1 and an end below 0x4000000: 0x3FFF000 + 4095 ends at 0x3FFFFFF. The dump keeps
    // the length's low 16 bits and the address's low 24 bits unchecked.
    const Case cases[] = {
        {"read at 0x1FFF", boot_commands::build_memory_read(0x1FFF, 16), {}},
        {"read length 1", boot_commands::build_memory_read(0x2000, 1), {}},
        {"read length 4097", boot_commands::build_memory_read(0x2000, 4097), {}},
        {"read beyond flash", boot_commands::build_memory_read(0x200000, 16), {}},
        {"read 0x2000 x 4096", boot_commands::build_memory_read(0x2000, 4096), {0x4D, 0x52, 0x10, 0x00, 0x00, 0x00, 0x20, 0x00}},
        {"read last address", boot_commands::build_memory_read(0x1FFFFF, 2), {'M', 'R', 0, 2, 0, 0x1F, 0xFF, 0xFF}},
        {"dump unchecked", boot_commands::build_dump_request(0x1234567, 0x12345), {0x23, 0x45, 0, 0x23, 0x45, 0x67}},
        {"erase reaching 0x200000", boot_commands::build_flash_erase(0x1F0000, 0x10000), {}},
        {"erase below it", boot_commands::build_flash_erase(0x1F0000, 0xFFFF), {0, 0x1F, 0, 0, 0, 0x00, 0xFF, 0xFF}},
        {"erase length 0", boot_commands::build_flash_erase(0x2000, 0), {0, 0, 0x20, 0, 0, 0, 0, 0}},
        {"erase negative", boot_commands::build_flash_erase(0x2000, -1), {}},
        {"erase at 0x1FFF", boot_commands::build_flash_erase(0x1FFF, 1), {}},
        {"program short data", boot_commands::build_flash_program(0x2000, 4, Bytes{1, 2, 3}), {}},
        {"program length 1", boot_commands::build_flash_program(0x2000, 1, data), {}},
        {"program two bytes", boot_commands::build_flash_program(0x3000, 2, Bytes{7, 8, 9}), {0, 0, 0x30, 0, 0, 2, 7, 8}},
        {"read32 address 0 length 1", boot_commands::build_memory_read32(0, 1), {0, 0, 0, 0, 0, 0, 0, 1}},
        {"read32 length 0", boot_commands::build_memory_read32(0, 0), {}},
        {"read32 reaching 0x4000000", boot_commands::build_memory_read32(0x3FFFFFF, 1), {}},
        {"read32 high", boot_commands::build_memory_read32(0x3FFF000, 4095), {0x03, 0xFF, 0xF0, 0x00, 0, 0, 0x0F, 0xFF}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
    // 4096 data bytes follow a 6-byte head of 32-bit address and 16-bit length. The "program two
    // bytes" row shows that data beyond the length is dropped, while short data is refused.
    EXPECT_EQ(boot_commands::build_flash_program(0x2000, 4096, data).size(), 4102u);
}

TEST(BootPayloads, WordFromText)
{
    // Reads the leading bytes as a big-endian value and ignores the rest. Fewer bytes than the
    // width give -1, and width 1 is refused.
    EXPECT_EQ(boot_commands::word_from_text(2, Bytes{0x00, 0x05}), 5);
    EXPECT_EQ(boot_commands::word_from_text(2, Bytes{0x12, 0x34, 0x56}), 0x1234);
    EXPECT_EQ(boot_commands::word_from_text(2, Bytes{0x05}), -1);
    EXPECT_EQ(boot_commands::word_from_text(1, Bytes{0x00, 0x05}), -1);
}

TEST(BootLines, SerialCommandLines)
{
    // The newer lines wrap QDK+|COMMAND|argument between byte 0x01 and byte 0x04. The _old
    // variants and VERSION carry the bare command.
    EXPECT_EQ(boot_commands::line_btldr(), "\x01QDK+|BTLDR|\x04");
    EXPECT_EQ(boot_commands::line_reset(), "\x01QDK+|RESET|\x04");
    EXPECT_EQ(boot_commands::line_erase_sector(0x1F0000), "\x01QDK+|ERASE|1F0000\x04");
    EXPECT_EQ(boot_commands::line_erase_old(), "\x01" "ERASE\x04");
    EXPECT_EQ(boot_commands::line_program(), "\x01QDK+|PROGRAM|\x04");
    EXPECT_EQ(boot_commands::line_program_old(), "\x01PROGRAM\x04");
    EXPECT_EQ(boot_commands::line_progdsp(), "\x01QDK+|PROGDSP|\x04");
    EXPECT_EQ(boot_commands::line_progdsp_old(), "\x01PROGDSP\x04");
    EXPECT_EQ(boot_commands::line_version(), "\x01VERSION\x04");
    // The dump arguments are the address in six and the length in four upper-case hex digits.
    EXPECT_EQ(boot_commands::line_dump(0x00ABCD, 0x100), "\x01QDK+|DUMPMEM|00ABCD0100\x04");
    EXPECT_EQ(std::string(boot_commands::s9_end_record), "S9030000FC");
    EXPECT_EQ(std::string(boot_commands::four_spaces), "    ");

    // A reply holding byte 0x06 is accepted, and a lone 0x15 is not. A dump reply fails when it
    // holds 0x15 or is byte 0x1B.
    EXPECT_TRUE(boot_commands::line_accepted("V02.10\x06"));
    EXPECT_FALSE(boot_commands::line_accepted("\x15"));
    EXPECT_TRUE(boot_commands::dump_reply_failed("\x01" "00\x15"));
    EXPECT_TRUE(boot_commands::dump_reply_failed("\x1b"));
    EXPECT_FALSE(boot_commands::dump_reply_failed("\x01" "0011\x06"));
}

class FileSource : public ::testing::Test {
protected:
    testsupport::TempDataFolder dir; // one folder per test: ctest runs them side by side
    std::string path = dir.file("boot_source.bin");
    // Writes `content` as the whole file, then opens it read-only.
    QuorUtils::FileHandle open(const Bytes& content)
    {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(content.data()),
                                                    std::streamsize(content.size()));
        return QuorUtils::file_open(path, QuorUtils::access_read, QuorUtils::share_read);
    }
};

TEST_F(FileSource, S2RecordsReadTheFileInTurn)
{
    QuorUtils::ScopedFile f(open(Bytes{0x0A, 0x0B, 0x0C}));
    std::string line;
    int n = -1;
    // An S2 record is a byte count, a 24-bit address, the data and a checksum, all in hex. Count
    // 06 covers three address bytes, two data bytes and the checksum. The checksum is 255 minus
    // the low byte of 06+00+20+00+0A+0B = 0x3B, giving 0xC4.
    ASSERT_TRUE(boot_commands::build_s2_record(2, 0x2000, f.get(), line, n));
    EXPECT_EQ(line, "S2060020000A0BC4");
    EXPECT_EQ(n, 2);
    ASSERT_TRUE(boot_commands::build_s2_record(2, 0x2002, f.get(), line, n));
    EXPECT_EQ(n, 1); // only one byte was left
    EXPECT_EQ(line.substr(0, 12), "S2050020020C");
    // At end of file the call fails, clears the line and sets n to 0.
    EXPECT_FALSE(boot_commands::build_s2_record(2, 0x2003, f.get(), line, n));
    EXPECT_TRUE(line.empty());
    EXPECT_EQ(n, 0);
    // A count of 0 or 252 is refused, since 252 data bytes would need a count byte of 256. An
    // address below 0x2000 is refused too.
    EXPECT_FALSE(boot_commands::build_s2_record(0, 0x2000, f.get(), line, n));
    EXPECT_FALSE(boot_commands::build_s2_record(252, 0x2000, f.get(), line, n));
    EXPECT_FALSE(boot_commands::build_s2_record(1, 0x1FFF, f.get(), line, n));
    // 4 + 0x1F + 0 + 0 = 0x23; 255 - 0x23 = 0xDC
    EXPECT_EQ(boot_commands::build_s2_erase_record(0x1F0000), "S2041F0000DC");
}

TEST_F(FileSource, ProgramPayloadFromAFileCarriesTheCountRead)
{
    QuorUtils::ScopedFile f(open(Bytes{1, 2, 3, 4, 5}));
    Bytes buffer(4 + 6, 0xEE);
    // `read_flash_program` writes a 6-byte head into `buffer`, made of a 32-bit address and a
    // 16-bit count of bytes actually read, then the data, and returns that count.
    EXPECT_EQ(boot_commands::read_flash_program(0x4000, 4, f.get(), buffer), 4);
    EXPECT_EQ(buffer, (Bytes{0, 0, 0x40, 0, 0, 4, 1, 2, 3, 4}));
    EXPECT_EQ(boot_commands::read_flash_program(0x4004, 4, f.get(), buffer), 1);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 7), (Bytes{0, 0, 0x40, 4, 0, 1, 5}));
    // At end of file it returns 0 and writes a length of 0 into the head.
    EXPECT_EQ(boot_commands::read_flash_program(0x4005, 4, f.get(), buffer), 0);
    EXPECT_EQ(buffer[5], 0);

    Bytes small(5, 0xEE);
    // A buffer smaller than 6 + count is refused and left untouched; an address below 0x2000 is
    // refused as well.
    EXPECT_EQ(boot_commands::read_flash_program(0x4000, 4, f.get(), small), 0);
    EXPECT_EQ(small, Bytes(5, 0xEE));
    EXPECT_EQ(boot_commands::read_flash_program(0x1000, 4, f.get(), buffer), 0);
}
