/*
 * Exercises the file layer on a POSIX system: opening with access and share modes, positioned
 * reads and writes from the start, the current position or the end, byte-range locks held by
 * another process, stat-based tests and a packed timestamp, injected operation faults, refusal of
 * files that are not regular, exclusive creation, and the two ways of setting a file aside under a
 * new name. Each test works in its own temporary folder. Handles come from file_open and are
 * released either by ScopedFile or by file_close, which also leaves the handle empty.
 */
#include "util/quor_utils_file.h"
#include "support/temp_data_folder.h"

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

using namespace QuorUtils;

namespace {
// Writes content as the whole file; the temporary stream is closed at the end of the statement.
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
    // Descriptor 0 is a real descriptor, so a handle with no file must hold some other value.
    EXPECT_NE(h.fd, 0);
    EXPECT_FALSE(file_exists(name));
    EXPECT_EQ(file_size(h), -1);
    file_close(h); // harmless on no file
    // Opening with access value 2 or share value 3 fails, and neither call creates the file.
    EXPECT_FALSE(file_open(name, 2, 0));
    EXPECT_FALSE(file_open(name, access_read_write, 3));
    // A read-write open creates the absent file, unlike the read-only open above.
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
    // Results are byte counts. A read that would cross the end returns the shorter count (from
    // offset 8 of 10 bytes it gets 2). Any position at or past the end, before the start, or with
    // an unknown origin gives -1.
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
    // A length of 0 reads to the end. The last call starts at 2, where the previous read stopped,
    // which shows that reads move the position.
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
    // An empty file has no byte at offset 0, so the read gives -1, while the string read simply
    // gives "".
    EXPECT_EQ(file_read(f.get(), buf, 0, from_start), -1);
    EXPECT_EQ(file_read_string(f.get(), 0, 0, from_start), "");
}

TEST(QuorUtilsFile, WriteAndTruncate)
{
    testsupport::TempDataFolder dir;
    ScopedFile f(file_open(dir.file("w.dat"), access_read_write, share_none));
    ASSERT_TRUE(f);
    EXPECT_TRUE(file_write_string(f.get(), "abcdef", 0, from_start));
    // Offset -2 from the end of the 6-byte file overwrites "ef", leaving "abcdXY"; writing an
    // empty string reports failure.
    EXPECT_TRUE(file_write_string(f.get(), "XY", -2, from_end));
    EXPECT_FALSE(file_write_string(f.get(), "", 0, from_start));
    // The truncation returns the new size, 3.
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
    // While a holds share_none, even a read-only open fails; closing the failed handle afterwards
    // must be harmless.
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
    // The pipe lets the parent wait until the child holds its lock, so the writes below cannot run
    // before the lock exists.
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        int fd = ::open(name.c_str(), O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 90;
        fl.l_len = 10;
        // The child keeps its write lock on bytes 90..99 until it is killed; sleep(5) limits its
        // life if the parent stops early.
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
        // Offset -5 from the end of 100 bytes is 95, which lies inside the locked 90..99, so this
        // write is refused while the one at 0 passes.
        EXPECT_FALSE(file_write_string(f.get(), "cc", -5, from_end));
    }
    // SIGKILL ends the child's sleep at once, and waitpid collects it.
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
    // Even a file dated that far back gets an age other than -1, while a directory gets -1.
    EXPECT_NE(file_age(old_file), -1);
    EXPECT_EQ(file_age(dir.path()), -1);
    // file_exists is false for a directory, directory_exists is false for a file, and an empty
    // name counts as no file.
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
    // mktime reads the fields as local time; tm_isdst of -1 lets it decide on daylight saving.
    const time_t when = mktime(&t);
    utimbuf rt{when, when};
    ASSERT_EQ(utime(recent.c_str(), &rt), 0);
    const uint32_t dos = uint32_t(file_age(recent));
    // The date goes in the high 16 bits: 2020 - 1980 = 40 from bit 9 up, month 5 + 1 = 6 in bits
    // 5..8 and day 7 below. The time goes in the low 16 bits: hour 13 from bit 11 up, minute 45 in
    // bits 5..10, and 31 seconds as 15 two-second units.
    EXPECT_EQ(dos >> 16, (40u << 9) | (6u << 5) | 7u);
    EXPECT_EQ(dos & 0xFFFF, (13u << 11) | (45u << 5) | 15u);
}

TEST(QuorUtilsFile, InjectedFaultsFailTheOperationWithTheirError)
{
    testsupport::TempDataFolder dir;
    struct Case {
        FileOp op;
        int error;
    };
    // Each case fails exactly one operation with its own error; the loop checks that only that
    // operation fails and that errno then holds that error.
    const Case cases[] = {{FileOp::fsync, EIO}, {FileOp::close, EDQUOT}, {FileOp::write, ENOSPC},
                          {FileOp::rename, EXDEV}, {FileOp::open_write, EACCES}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.op));
        const std::string name = dir.file("f.dat");
        write_file(name, "old");
        // The hook stays in force for one pass of the loop and returns 0 to let an operation run.
        ScopedFileFaults faults([&](FileOp op) { return op == c.op ? c.error : 0; });
        FileHandle h = file_open(name, access_read_write, share_none);
        // A fault on open_write refuses read-write opens and new files, but not read-only opens.
        if (c.op == FileOp::open_write) {
            EXPECT_FALSE(h);
            EXPECT_EQ(errno, c.error);
            EXPECT_FALSE(file_create_new(dir.file("new.dat")));
            EXPECT_TRUE(ScopedFile(file_open(name, access_read, share_read))) << "reading is not refused";
            continue;
        }
        ASSERT_TRUE(h);
        const bool wrote = file_write_string(h, "new", 0, from_start);
        EXPECT_EQ(wrote, c.op != FileOp::write);
        if (!wrote) {
            EXPECT_EQ(errno, c.error);
        }
        const bool closed = file_close(h);
        // A fault on fsync makes file_close fail as well, so closing includes the sync.
        EXPECT_EQ(closed, c.op != FileOp::fsync && c.op != FileOp::close);
        if (!closed) {
            EXPECT_EQ(errno, c.error);
        }
        EXPECT_FALSE(h) << "the handle is gone even when the close failed";
        // Each pass renames f.dat away, and the next pass writes f.dat again with write_file, so
        // the rename always has a source.
        EXPECT_EQ(file_rename(name, dir.file("g.dat")), c.op != FileOp::rename);
    }
    // Without a hook every operation runs.
    FileHandle h = file_open(dir.file("h.dat"), access_read_write, share_none);
    EXPECT_TRUE(file_write_string(h, "x", 0, from_start));
    EXPECT_TRUE(file_close(h));
}

TEST(QuorUtilsFile, OnlyRegularFilesOpenAndNothingBlocks)
{
    testsupport::TempDataFolder dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string name;
        int access;
        int error;
    };
    const Case cases[] = {
        {fifo, access_read, ENODEV},            // would wait for a writer when opened blocking
        {fifo, access_read_write, ENODEV},
        {"/dev/null", access_read, ENODEV},
        {dir.path(), access_read, EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // errno is cleared first, so a value left over from an earlier call cannot satisfy the
        // check.
        errno = 0;
        EXPECT_FALSE(file_open(c.name, c.access, share_none));
        EXPECT_EQ(errno, c.error);
    }
    // A regular file's descriptor is back in blocking mode.
    write_file(dir.file("r"), "x");
    ScopedFile f(file_open(dir.file("r"), access_read, share_read));
    ASSERT_TRUE(f);
    // The descriptor of a regular file must not be left with O_NONBLOCK set.
    EXPECT_EQ(fcntl(f.get().fd, F_GETFL) & O_NONBLOCK, 0);
}

TEST(QuorUtilsFile, CreateNewRefusesAnExistingFileAndALink)
{
    testsupport::TempDataFolder dir;
    write_file(dir.file("there"), "keep");
    // The link dangles: its target does not exist.
    ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), dir.file("link").c_str()), 0);
    EXPECT_FALSE(file_create_new(dir.file("there")));
    EXPECT_FALSE(file_create_new(dir.file("link")));
    EXPECT_FALSE(file_exists(dir.file("elsewhere"))) << "the link was not followed";
    FileHandle h = file_create_new(dir.file("fresh"));
    ASSERT_TRUE(h);
    EXPECT_TRUE(file_close(h));
    struct stat st {};
    ASSERT_EQ(stat(dir.file("fresh").c_str(), &st), 0);
    // A freshly created file is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(QuorUtilsFile, MoveAsideNeverReplacesAndFitsTheNameLimit)
{
    testsupport::TempDataFolder dir;
    // 251 n's plus ".cfg" make a 255-byte final name.
    const std::string long_name = dir.file(std::string(251, 'n') + ".cfg"); // 255 bytes
    for (const std::string& name : {dir.file("site.cfg"), long_name}) {
        SCOPED_TRACE(name.size());
        std::vector<std::string> moved;
        // Setting aside the same name three times must give three distinct names, none replacing
        // another, and each must keep its own content.
        for (const char* content : {"first", "second", "third"}) {
            write_file(name, content);
            chmod(name.c_str(), 0644);
            moved.push_back(file_move_aside(name));
            ASSERT_FALSE(moved.back().empty());
            EXPECT_FALSE(file_exists(name));
            struct stat st {};
            ASSERT_EQ(stat(moved.back().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u) << "made private";
        }
        // Even the third name, with the longest suffix, stays within 255 bytes.
        EXPECT_LE(moved[2].substr(moved[2].rfind('/') + 1).size(), 255u);
        std::string a, b, c;
        std::ifstream(moved[0]) >> a;
        std::ifstream(moved[1]) >> b;
        std::ifstream(moved[2]) >> c;
        EXPECT_EQ(a + b + c, "firstsecondthird");
    }
    EXPECT_EQ(file_move_aside(dir.file("absent")), "");
    // A name that fits keeps the plain suffix; one that does not is cut and keeps a hash.
    EXPECT_EQ(sibling_name(dir.file("a.cfg"), ".new"), dir.file("a.cfg.new"));
    // Both names are 255 bytes and share their first 250, so simply cutting them would make them
    // collide; a and b must still differ.
    const std::string a = sibling_name(long_name, ".new");
    const std::string b = sibling_name(dir.file(std::string(250, 'n') + "x.cfg"), ".new");
    EXPECT_LE(a.size() - dir.path().size() - 1, 255u);
    EXPECT_EQ(a.substr(a.size() - 4), ".new");
    EXPECT_NE(a, b);
}

// The file kept aside stays at its own name: linked when private, else copied
// privately; what is not a regular file is moved; a failed copy leaves nothing.
TEST(QuorUtilsFile, KeepAsideLeavesTheFileAtItsName)
{
    testsupport::TempDataFolder dir;
    const std::string name = dir.file("site.cfg");
    auto content = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    struct stat st {}, kept {};
    // At mode 0600 the aside name is a second link to the same inode; at 0644 it is a copy made
    // with mode 0600.
    for (const mode_t mode : {mode_t(0600), mode_t(0644)}) {
        SCOPED_TRACE(mode);
        write_file(name, "old settings");
        ASSERT_EQ(chmod(name.c_str(), mode), 0);
        const std::string aside = file_keep_aside(name);
        ASSERT_FALSE(aside.empty());
        EXPECT_EQ(content(name), "old settings");
        EXPECT_EQ(content(aside), "old settings");
        ASSERT_EQ(stat(name.c_str(), &st), 0);
        ASSERT_EQ(stat(aside.c_str(), &kept), 0);
        EXPECT_EQ(st.st_mode & 0777, mode);
        EXPECT_EQ(kept.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_ino == kept.st_ino, mode == 0600) << "a private file gets a second name, others a copy";
    }
    // The series goes on without replacing anything.
    EXPECT_EQ(file_keep_aside(name), name + ".bad.2");
    EXPECT_EQ(file_keep_aside(dir.file("absent")), "");

    // A copy that fails is removed, and the file stays.
    ASSERT_EQ(chmod(name.c_str(), 0644), 0);
    {
        ScopedFileFaults full([](FileOp op) { return op == FileOp::write ? ENOSPC : 0; });
        // The write fault makes the copy fail with ENOSPC, and the partly written ".bad.3" must
        // not remain.
        EXPECT_EQ(file_keep_aside(name), "");
        EXPECT_EQ(errno, ENOSPC);
    }
    EXPECT_FALSE(file_exists(name + ".bad.3"));
    EXPECT_EQ(content(name), "old settings");

    // A FIFO holds nothing to copy: it is moved.
    const std::string fifo = dir.file("list.dat");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The FIFO is renamed rather than opened, so nothing is left at its old name for lstat to
    // find.
    EXPECT_EQ(file_keep_aside(fifo), fifo + ".bad");
    EXPECT_NE(lstat(fifo.c_str(), &st), 0);
}
