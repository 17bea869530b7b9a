#include "util/quor_utils_file.h"
#include "support/temp_data_folder.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

using namespace QuorUtils;

namespace {
void write_file(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}
} // namespace

TEST(QuorUtilsFile, ReadOnlyOpenNeverCreatesAndNoFileIsNotDescriptorZero)
{
    testsupport::TempDataFolder dir;
    const std::string name = dir.file("absent.dat");
    FileHandle h = file_open(name, access_read, share_read);
    EXPECT_FALSE(h);
    EXPECT_NE(h.fd, 0);
    EXPECT_FALSE(file_exists(name));
    EXPECT_EQ(file_size(h), -1);
    file_close(h); // harmless on no file
    EXPECT_FALSE(file_open(name, 2, 0));
    EXPECT_FALSE(file_open(name, access_read_write, 3));
    h = file_open(name, access_read_write, share_none);
    ASSERT_TRUE(h);
    file_close(h);
    EXPECT_FALSE(h);
    EXPECT_TRUE(file_exists(name));
}

TEST(QuorUtilsFile, ReadRanges)
{
    testsupport::TempDataFolder dir;
    const std::string name = dir.file("ten.dat");
    write_file(name, "0123456789");
    ScopedFile f(file_open(name, access_read, share_read));
    ASSERT_TRUE(f);
    struct Case {
        int64_t length, offset;
        int origin;
        int64_t result;
        std::string bytes;
    };
    const Case cases[] = {
        {4, 0, from_start, 4, "0123"},
        {4, 8, from_start, 2, "89"},
        {3, -3, from_end, 3, "789"},
        {10, -10, from_end, 10, "0123456789"},
        {1, 10, from_start, -1, ""},  // at the end: nothing read
        {1, 11, from_start, -1, ""},  // beyond the file
        {1, -1, from_start, -1, ""},  // negative from the start
        {1, 1, from_end, -1, ""},     // positive from the end
        {1, -11, from_end, -1, ""},   // magnitude beyond the file
        {1, 0, 3, -1, ""},            // no such origin
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> buf(size_t(c.length));
        const int64_t n = file_read(f.get(), buf, c.offset, c.origin);
        EXPECT_EQ(n, c.result) << c.offset << "/" << c.origin;
        if (n > 0) {
            EXPECT_EQ(std::string(buf.begin(), buf.begin() + n), c.bytes);
        }
    }
    EXPECT_EQ(file_read_string(f.get(), 0, 0, from_start), "0123456789");
    EXPECT_EQ(file_read_string(f.get(), 2, 0, from_start), "01");
    EXPECT_EQ(file_read_string(f.get(), 2, 0, from_current), "23");
}

TEST(QuorUtilsFile, EmptyFileReadsNothing)
{
    testsupport::TempDataFolder dir;
    write_file(dir.file("empty"), "");
    ScopedFile f(file_open(dir.file("empty"), access_read, share_read));
    std::vector<uint8_t> buf(4);
    EXPECT_EQ(file_read(f.get(), buf, 0, from_start), -1);
    EXPECT_EQ(file_read_string(f.get(), 0, 0, from_start), "");
}

TEST(QuorUtilsFile, WriteAndTruncate)
{
    testsupport::TempDataFolder dir;
    ScopedFile f(file_open(dir.file("w.dat"), access_read_write, share_none));
    ASSERT_TRUE(f);
    EXPECT_TRUE(file_write_string(f.get(), "abcdef", 0, from_start));
    EXPECT_TRUE(file_write_string(f.get(), "XY", -2, from_end));
    EXPECT_FALSE(file_write_string(f.get(), "", 0, from_start));
    EXPECT_EQ(file_truncate(f.get(), 3, from_start), 3);
    EXPECT_EQ(file_size(f.get()), 3);
    EXPECT_EQ(file_read_string(f.get(), 0, 0, from_start), "abc");
}

TEST(QuorUtilsFile, ExclusiveOpenKeepsOthersOut)
{
    testsupport::TempDataFolder dir;
    const std::string name = dir.file("x.cfg");
    ScopedFile a(file_open(name, access_read_write, share_none));
    ASSERT_TRUE(a);
    FileHandle b = file_open(name, access_read, share_read);
    EXPECT_FALSE(b);
    file_close(b);
}

TEST(QuorUtilsFile, RangeLockCoversTheAbsoluteRangeWritten)
{
    testsupport::TempDataFolder dir;
    const std::string name = dir.file("lock.dat");
    write_file(name, std::string(100, 'a'));
    // Another process holds bytes 90..99; a write at "-5 from the end" touches
    // them, one at 0 from the start does not.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        int fd = ::open(name.c_str(), O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 90;
        fl.l_len = 10;
        fcntl(fd, F_OFD_SETLK, &fl);
        (void)!write(ready[1], "x", 1);
        sleep(5);
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    {
        ScopedFile f(file_open(name, access_read_write, share_read_write));
        EXPECT_TRUE(file_write_string(f.get(), "bb", 0, from_start));
        EXPECT_FALSE(file_write_string(f.get(), "cc", -5, from_end));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
}

TEST(QuorUtilsFile, FileTestsRestOnStat)
{
    testsupport::TempDataFolder dir;
    const std::string old_file = dir.file("old.cfg");
    write_file(old_file, "x");
    utimbuf times{315532800 - 86400 * 400, 315532800 - 86400 * 400}; // 1978
    ASSERT_EQ(utime(old_file.c_str(), &times), 0);
    EXPECT_TRUE(file_exists(old_file));
    EXPECT_NE(file_age(old_file), -1);
    EXPECT_EQ(file_age(dir.path()), -1);
    EXPECT_FALSE(file_exists(dir.path()));
    EXPECT_TRUE(directory_exists(dir.path()));
    EXPECT_FALSE(directory_exists(old_file));
    EXPECT_FALSE(file_exists(""));

    const std::string recent = dir.file("recent");
    write_file(recent, "y");
    struct tm t {};
    t.tm_year = 2020 - 1900;
    t.tm_mon = 5;
    t.tm_mday = 7;
    t.tm_hour = 13;
    t.tm_min = 45;
    t.tm_sec = 31;
    t.tm_isdst = -1;
    const time_t when = mktime(&t);
    utimbuf rt{when, when};
    ASSERT_EQ(utime(recent.c_str(), &rt), 0);
    const uint32_t dos = uint32_t(file_age(recent));
    EXPECT_EQ(dos >> 16, (40u << 9) | (6u << 5) | 7u);
    EXPECT_EQ(dos & 0xFFFF, (13u << 11) | (45u << 5) | 15u);
}
