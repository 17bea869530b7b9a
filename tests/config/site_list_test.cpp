/*
 * Tests the site address list, a binary file with a 16-byte header (two magic words, version,
 * entry size, count) followed by 64-byte entries of magic, address and port, all little-endian.
 * The helpers build such files byte by byte, so each test writes an exact image, loads it into a
 * SiteAddressTable and checks what load_site_info, count_valid, validate_entry and save_site_info
 * make of it. Tests that check unread slots call clear_all first, because those checks rely on the
 * port 59911 that a cleared slot holds. The later tests use ScopedFileFaults to watch or fail each
 * file operation of a save. They check that the name always holds a list and that an unreadable
 * list is moved to a .bad name before being replaced.
 */
#include "config/endec_site_config.h"
#include "util/quor_utils_file.h"
#include "section_fixture.h"
#include "support/temp_data_folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <vector>

using namespace endec_site_config;
using QuorUtils::FileOp;

using fixture::read_file;

namespace {
using Bytes = std::vector<uint8_t>;

// Appends the low n bytes of v, lowest first; for v = 0x1234 and n = 2 it pushes 0x34 then 0x12,
// and bits above n bytes are dropped.
void le(Bytes& b, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// The count is written as given, so a file can claim more or fewer entries than actually follow
// it.
Bytes header(uint32_t version, uint16_t entry_size, uint16_t count)
{
    Bytes b;
    le(b, 0x53695465, 4);
    le(b, 0x51526978, 4);
    le(b, version, 4);
    le(b, entry_size, 2);
    le(b, count, 2);
    return b;
}

// Magic, address and port fill the first 10 bytes, and resize pads the rest with zeros up to the
// 64-byte entry size that the loader accepts.
Bytes entry(uint32_t address, uint16_t port)
{
    Bytes b;
    le(b, 0x51724978, 4);
    le(b, address, 4);
    le(b, port, 2);
    b.resize(64, 0);
    return b;
}

// The stream is a temporary, so it is flushed and closed before the function returns and the next
// load sees the whole image.
void write_file(const std::string& path, const Bytes& b)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
} // namespace

TEST(SiteList, LoadReadsNoMoreThanTheHeaderCount)
{
    testsupport::TempDataFolder dir;
    // The header promises 10 entries while 12 follow; entry i carries port 5000 + i, so slot 9
    // holds the tenth entry and slot 10 must still hold the cleared port 59911.
    Bytes file = header(1, 64, 10);
    for (uint32_t i = 1; i <= 12; ++i) {
        const Bytes e = entry(0x0100000A + (i << 24), uint16_t(5000 + i));
        file.insert(file.end(), e.begin(), e.end());
    }
    write_file(dir.file(kFileName), file);
    auto table = std::make_unique<SiteAddressTable>();
    clear_all(*table);
    EXPECT_EQ(load_site_info(dir.file(kFileName), *table), 10);
    EXPECT_EQ(table->entries[9].port, 5010);
    EXPECT_EQ(table->entries[10].port, 59911);
}

TEST(SiteList, HeaderVariants)
{
    testsupport::TempDataFolder dir;
    struct Case {
        const char* what;
        Bytes head;
        int read;
    };
    // Versions 1 and 3 load while 0 and 4 do not, an entry size of 63 is refused, and a zero count
    // reads nothing even though an entry follows.
    const Case cases[] = {
        {"version 1", header(1, 64, 1), 1}, {"version 3", header(3, 64, 1), 1}, {"version 4", header(4, 64, 1), 0},
        {"version 0", header(0, 64, 1), 0}, {"entry size 63", header(1, 63, 1), 0}, {"count 0", header(1, 64, 0), 0},
    };
    for (const Case& c : cases) {
        Bytes file = c.head;
        const Bytes e = entry(0x0101A8C0, 80);
        file.insert(file.end(), e.begin(), e.end());
        write_file(dir.file(kFileName), file);
        auto table = std::make_unique<SiteAddressTable>();
        EXPECT_EQ(load_site_info(dir.file(kFileName), *table), c.read) << c.what;
    }
    write_file(dir.file("short"), header(1, 64, 1)); // 16 bytes: below 80
    auto table = std::make_unique<SiteAddressTable>();
    EXPECT_EQ(load_site_info(dir.file("short"), *table), 0);
    // A missing file and an empty path both return 0, the same result as a bad header.
    EXPECT_EQ(load_site_info(dir.file("absent"), *table), 0);
    EXPECT_EQ(load_site_info("", *table), 0);
}

TEST(SiteList, CountKeepsEveryValidEntryInOrder)
{
    // Slots 0..4 get ports 100..104; slot 1 is then made invalid by a zero port and slot 3 by a
    // zero magic.
    auto table = std::make_unique<SiteAddressTable>();
    clear_all(*table);
    for (int i = 0; i < 5; ++i) {
        table->entries[size_t(i)].address = 0x0100000A + uint32_t(i << 24);
        table->entries[size_t(i)].port = uint16_t(100 + i);
    }
    table->entries[1].port = 0;
    table->entries[3].magic = 0;
    // count_valid both counts and compacts: the three valid entries move to slots 0..2 in their
    // old order, and the freed slots 3 and 4 return to the cleared state of address 0 and port
    // 59911.
    EXPECT_EQ(count_valid(*table), 3);
    EXPECT_EQ(table->entries[0].port, 100);
    EXPECT_EQ(table->entries[1].port, 102) << "the invalid entry is skipped, not the end of the list";
    EXPECT_EQ(table->entries[2].port, 104);
    EXPECT_EQ(table->entries[3].address, 0u);
    EXPECT_EQ(table->entries[3].port, 59911);
    EXPECT_EQ(table->entries[4].port, 59911);

    // An all-ones address fails, and so does a zero magic; after the second call the magic reads
    // kEntryMagic again, so validate_entry rewrites an entry it rejects.
    tSiteAddress e = template_entry();
    e.address = 0xFFFFFFFF;
    EXPECT_FALSE(validate_entry(e));
    e.address = 1;
    e.magic = 0;
    EXPECT_FALSE(validate_entry(e));
    EXPECT_EQ(e.magic, kEntryMagic);
}

TEST(SiteList, SaveWritesGoldenBytesThroughATemporaryFile)
{
    testsupport::TempDataFolder dir;
    auto table = std::make_unique<SiteAddressTable>();
    clear_all(*table);
    table->entries[0].address = 0x0101A8C0;
    table->entries[0].port = 59911;
    table->entries[1].address = 0x0200000A;
    table->entries[1].port = 23;
    const std::string path = dir.file(kFileName);
    // The expected image is built independently from header and entry, so any change to field
    // order, width or padding in save_site_info shows up here.
    ASSERT_TRUE(save_site_info(path, 2, *table));
    Bytes expected = header(1, 64, 2);
    for (const Bytes& e : {entry(0x0101A8C0, 59911), entry(0x0200000A, 23)})
        expected.insert(expected.end(), e.begin(), e.end());
    EXPECT_EQ(read_file(path), expected);
    EXPECT_FALSE(std::ifstream(path + ".new").good());

    // A count of 0 returns false, yet it still leaves a bare 16-byte header with count 0 at the
    // path.
    EXPECT_FALSE(save_site_info(path, 0, *table));
    EXPECT_EQ(read_file(path), header(1, 64, 0));
    EXPECT_FALSE(save_site_info("", 1, *table));
}

namespace {

// The header count is given separately from the entries, so truncated or overlong lists can be
// built.
Bytes list_of(uint16_t header_count, const std::vector<Bytes>& entries)
{
    Bytes file = header(1, 64, header_count);
    for (const Bytes& e : entries)
        file.insert(file.end(), e.begin(), e.end());
    return file;
}

std::vector<std::string> names_in(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // Sorted so that the comparison does not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(SiteList, ListNotTakenWholeIsKeptAsideBeforeTheSave)
{
    const Bytes a = entry(0x0101A8C0, 1001), b = entry(0x0201A8C0, 1002), c = entry(0x0301A8C0, 1003);
    // Three entries make 16 + 3 * 64 = 208 bytes; dropping 40 leaves 24 bytes of the third entry,
    // so the file ends inside it.
    Bytes cut = list_of(3, {a, b, c});
    cut.resize(cut.size() - 40);
    struct Case {
        const char* what;
        Bytes file;
        std::vector<uint16_t> ports; // the valid entries kept, in order
        bool kept_aside;
    };
    // Only the whole list is replaced without a .bad copy; every other case, including 100 bytes
    // that are no list at all, must be moved aside first.
    const Case cases[] = {
        {"whole", list_of(3, {a, b, c}), {1001, 1002, 1003}, false},
        {"invalid entry in the middle", list_of(3, {a, entry(0, 1), c}), {1001, 1003}, true},
        {"cut in the middle of an entry", cut, {1001, 1002}, true},
        {"cut behind an entry", list_of(3, {a, b}), {1001, 1002}, true},
        {"not a site list", Bytes(100, 0x41), {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDataFolder dir;
        const std::string path = dir.file(kFileName);
        write_file(path, c.file);
        auto table = std::make_unique<SiteAddressTable>();
        clear_all(*table);
        load_site_info(path, *table);
        ASSERT_EQ(count_valid(*table), int(c.ports.size()));
        for (size_t i = 0; i < c.ports.size(); ++i)
            EXPECT_EQ(table->entries[i].port, c.ports[i]);
        // Gives the slot just after the valid entries an address, so the save has a change to
        // write.
        table->entries[size_t(table->count)].address = 0x0901A8C0; // an edit
        const int n = count_valid(*table);
        ASSERT_TRUE(save_site_info(path, n, *table));
        if (c.kept_aside) {
            // The copy set aside holds the original bytes unchanged and carries mode 0600.
            EXPECT_EQ(read_file(path + ".bad"), c.file);
            struct stat st {};
            ASSERT_EQ(stat((path + ".bad").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        } else {
            EXPECT_FALSE(std::ifstream(path + ".bad").good());
        }
        // A second save replaces the list it wrote itself.
        ASSERT_TRUE(save_site_info(path, n, *table));
        EXPECT_FALSE(std::ifstream(path + ".bad.1").good());
    }
}

// A kill at any step of a save that keeps the old list aside leaves a list at the name.
TEST(SiteList, TheNameHoldsAListAtEveryStepOfASaveThatKeepsTheOldOneAside)
{
    testsupport::TempDataFolder dir;
    const std::string path = dir.file(kFileName);
    // The header claims 3 entries but only 2 follow, and the second has address 0, so the save
    // must set this file aside and write one valid entry.
    const Bytes old = list_of(3, {entry(0x0101A8C0, 1001), entry(0, 1)});
    write_file(path, old);
    auto table = std::make_unique<SiteAddressTable>();
    clear_all(*table);
    load_site_info(path, *table);
    const int n = count_valid(*table);
    int steps = 0;
    {
        // The hook runs before each file operation of the save and returns 0, so no operation is
        // failed; it only checks that a regular file sits at the name at that moment.
        QuorUtils::ScopedFileFaults watch([&](FileOp) {
            ++steps;
            EXPECT_TRUE(std::filesystem::is_regular_file(path)) << "before file operation " << steps;
            return 0;
        });
        ASSERT_TRUE(save_site_info(path, n, *table));
    }
    EXPECT_EQ(read_file(path + ".bad"), old);
    // The rewritten header says 1, not the 3 of the old list.
    EXPECT_EQ(read_file(path), list_of(1, {entry(0x0101A8C0, 1001)}));
}

TEST(SiteList, FifoInPlaceOfTheListIsRefusedWithoutBlocking)
{
    testsupport::TempDataFolder dir;
    const std::string path = dir.file(kFileName);
    // Opening a FIFO for reading waits for a writer, so load must return 0 here without hanging.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    auto table = std::make_unique<SiteAddressTable>();
    clear_all(*table);
    EXPECT_EQ(load_site_info(path, *table), 0);
    table->entries[0].address = 0x0101A8C0;
    // lstat shows that the FIFO itself was moved to .bad, and a regular list holding the one entry
    // now sits at the name.
    ASSERT_TRUE(save_site_info(path, 1, *table));
    struct stat st {};
    ASSERT_EQ(lstat((path + ".bad").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(load_site_info(path, *table), 1);
}

TEST(SiteList, FailedSaveLeavesTheOldListWhole)
{
    testsupport::TempDataFolder dir;
    const std::string path = dir.file(kFileName);
    const Bytes old = list_of(1, {entry(0x0101A8C0, 1001)});
    // Each pass fails a different file operation with EIO, from opening the temporary file to the
    // final rename.
    const FileOp ops[] = {FileOp::write, FileOp::fsync, FileOp::close, FileOp::rename, FileOp::open_write};
    for (const FileOp op : ops) {
        SCOPED_TRACE(int(op));
        write_file(path, old);
        auto table = std::make_unique<SiteAddressTable>();
        clear_all(*table);
        // 100 distinct addresses with cleared ports make a list far longer than the old one.
        for (size_t i = 0; i < 100; ++i)
            table->entries[i].address = 0x0100000A + uint32_t(i << 16);
        // op is captured by value, so each pass fails only its own operation.
        QuorUtils::ScopedFileFaults faults([=](FileOp o) { return o == op ? EIO : 0; });
        EXPECT_FALSE(save_site_info(path, 100, *table));
        EXPECT_EQ(read_file(path), old);
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{kFileName}) << "no temporary file left";
    }
}
