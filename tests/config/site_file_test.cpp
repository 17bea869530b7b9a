/*
 * Tests for reading and writing the site file: a 32-byte header (length byte, text, version,
 * count) followed by sections, each with a 16-byte head of two magic words, version and size, all
 * little-endian. Two fake 40-byte records are registered through ScopedRecordUnits instead of the
 * real ones; SetUp gives them distinct patterns and marks both changed, and their defaults fill
 * 0xD0, so every check can tell loaded bytes from defaults. The tests cover golden bytes, header
 * and chain damage, update and full saves, files kept aside as .bad, locks held elsewhere,
 * injected file faults, links, FIFOs and cut-off saves.
 */
#include "config/qcall_config_file.h"
#include "config/record_family.h"
#include "config/main_config.h"
#include "config/record_unit.h"
#include "config/working_config.h"
#include "section_fixture.h"
#include "support/cpu_time.h"
#include "support/temp_data_folder.h"

#include <array>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace qcall_config_file;
using QuorUtils::FileOp;

using fixture::read_file;

namespace {

using Bytes = std::vector<uint8_t>;

// Writes bytes directly to disk, without the code under test, so a test controls exactly what the
// load sees.
void write_file(const std::string& path, const Bytes& b)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Little-endian words written by hand, so that a byte-order mistake in the
// code under test cannot cancel itself out.
void le32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// 1 + 23 + 4 + 4 = 32 bytes; create leaves exactly this, and section walks begin at offset 32.
Bytes golden_header(uint32_t version = 0x00060060, uint32_t count = 17)
{
    Bytes b{23};
    for (char c : std::string("QuorEncDecConfiguration"))
        b.push_back(uint8_t(c));
    le32(b, version);
    le32(b, count);
    return b;
}

// A 16-byte section head of magic A, magic B, version and data size, then the data.
Bytes golden_section(uint32_t a, uint32_t b_magic, uint32_t version, const Bytes& data)
{
    Bytes b;
    le32(b, a);
    le32(b, b_magic);
    le32(b, version);
    le32(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Concatenates file images, so an expected file reads as header + section + section.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Two small records stand in for the real ones.
struct Rec {
    // A fake record; 40 bytes matches the size given in kA and kB.
    uint8_t b[40];
};
constexpr SectionId kA{0x436F6E46, 0x4D61694E, 40, 40, 1};  // "ConF" "MaiN"
constexpr SectionId kB{0x54694573, 0x436F556E, 40, 8, 1};   // "TiEs" "CoUn", short sections allowed

// Globals shared by the unit lambdas and the tests; SetUp sets them again before each test.
Rec rec_a, rec_b;
bool mod_a, mod_b;

// Bytes counting up from start, wrapping at 256; SetUp's two patterns never contain the 0xD0
// default.
Bytes pattern(uint8_t start, size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(start + i);
    return b;
}

// The default fill, so any byte of 0xD0 in a check means the record was not loaded.
void defaults(Rec& r) { std::memset(r.b, 0xD0, sizeof r.b); }
// A no-op validate, so tests see the bytes exactly as stored.
void validate(Rec&) {}

// Each unit pairs a record with its section id, its defaults, a loader and a saver through
// record_family; the saver passes on the context, the path and the update flag.
const RecordUnit kUnits[] = {
    {"a", &kA, [] { defaults(rec_a); },
     [](const tConfigFileContext& c) { record_family::load_record(rec_a, mod_a, c, kA, defaults, validate); },
     [](const tConfigFileContext& c, const std::string& f, bool u) {
         return record_family::save_record(rec_a, mod_a, c, f, u, kA, validate);
     },
     true},
    {"b", &kB, [] { defaults(rec_b); },
     [](const tConfigFileContext& c) { record_family::load_record(rec_b, mod_b, c, kB, defaults, validate); },
     [](const tConfigFileContext& c, const std::string& f, bool u) {
         return record_family::save_record(rec_b, mod_b, c, f, u, kB, validate);
     },
     true},
};

class SiteFile : public ::testing::Test {
protected:
    testsupport::TempDataFolder dir;
    // Installs kUnits in place of the real records for as long as the fixture lives.
    ScopedRecordUnits units{kUnits};
    std::string path = dir.file("site.cfg");

    void SetUp() override
    {
        // Distinct patterns for the two records, so a section read into the wrong record shows in
        // the bytes.
        const Bytes a = pattern(1, 40), b = pattern(101, 40);
        std::memcpy(rec_a.b, a.data(), 40);
        std::memcpy(rec_b.b, b.data(), 40);
        // Both records start changed, so any save writes them.
        mod_a = mod_b = true;
    }
};

} // namespace

// A full save writes the header and then the sections in unit order, clears both modified flags,
// and leaves the file private (0600).
TEST_F(SiteFile, FullSaveWritesTheGoldenBytes)
{
    ASSERT_TRUE(save_site_file(path));
    const Bytes expected = golden_header() + golden_section(0x436F6E46, 0x4D61694E, 1, pattern(1, 40)) +
        golden_section(0x54694573, 0x436F556E, 1, pattern(101, 40));
    EXPECT_EQ(read_file(path), expected);
    EXPECT_FALSE(mod_a);
    EXPECT_FALSE(mod_b);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SiteFile, LoadReadsGoldenBytes)
{
    // The sections are found by their magic pair, not by position, so the order in the file does
    // not matter.
    write_file(path, golden_header() + golden_section(0x54694573, 0x436F556E, 1, pattern(7, 40)) +
                         golden_section(0x436F6E46, 0x4D61694E, 1, pattern(9, 40)));
    ASSERT_TRUE(load_site_file(path));
    EXPECT_EQ(Bytes(rec_a.b, rec_a.b + 40), pattern(9, 40));
    EXPECT_EQ(Bytes(rec_b.b, rec_b.b + 40), pattern(7, 40));
}

TEST_F(SiteFile, HeaderVariants)
{
    struct Case {
        const char* what;
        Bytes header;
        bool accepted;
    };
    // One letter of the text changed at byte 5, and a length byte of 22 instead of 23.
    Bytes wrong_text = golden_header();
    wrong_text[5] = 'x';
    Bytes wrong_length = golden_header();
    wrong_length[0] = 22;
    // A version at or above 0x00060060 is accepted unless the sign bit is set, and the count must
    // be at least 1.
    const Case cases[] = {
        {"current", golden_header(), true},
        {"newer version", golden_header(0x00070000), true},
        {"older version", golden_header(0x0006005F), false},
        {"version with the sign bit", golden_header(0x80000000u), false},
        {"count 1", golden_header(0x00060060, 1), true},
        {"count 0", golden_header(0x00060060, 0), false},
        {"negative count", golden_header(0x00060060, 0xFFFFFFFFu), false},
        {"wrong text", wrong_text, false},
        {"wrong length byte", wrong_length, false},
    };
    for (const Case& c : cases) {
        // Every case has a 40-byte section, so the file is 88 bytes and only the header decides.
        write_file(path, c.header + golden_section(0x436F6E46, 0x4D61694E, 1, pattern(0, 40)));
        tConfigFileContext ctx;
        open_for_update(path, ctx);
        EXPECT_EQ(ctx.is_open(), c.accepted) << c.what;
        close(ctx);
    }
    // A file of 64 bytes or less is never accepted, even with a good header.
    write_file(path, golden_header() + golden_section(0x436F6E46, 0x4D61694E, 1, pattern(0, 16)));
    tConfigFileContext ctx;
    open_for_update(path, ctx);
    EXPECT_FALSE(ctx.is_open());
}

TEST_F(SiteFile, DamagedChainEndsTheSearch)
{
    struct Case {
        const char* what;
        uint32_t version, size;
        size_t data;
    };
    // A version of 0, a size of 0, a size one byte over 1 MiB, or a size running past the end of
    // the file each make a section head unusable.
    const Case cases[] = {
        {"version 0", 0, 40, 40},
        {"size 0", 1, 0, 0},
        {"size above 1 MiB", 1, 0x100001, 40},
        {"runs past the end", 1, 400, 40},
    };
    for (const Case& c : cases) {
        Bytes bad;
        le32(bad, 0x11111111);
        le32(bad, 0x22222222);
        le32(bad, c.version);
        le32(bad, c.size);
        bad.resize(bad.size() + c.data, 0);
        // Section b comes before the bad head and section a after it, so the walk must stop at the
        // damage.
        write_file(path, golden_header() + golden_section(0x54694573, 0x436F556E, 1, pattern(5, 40)) + bad +
                             golden_section(0x436F6E46, 0x4D61694E, 1, pattern(9, 40)));
        ASSERT_TRUE(load_site_file(path)) << c.what;
        EXPECT_EQ(Bytes(rec_b.b, rec_b.b + 40), pattern(5, 40)) << c.what;
        EXPECT_EQ(rec_a.b[0], 0xD0) << c.what << ": a section behind the damage counts as absent";
    }
}

// kB accepts sections down to 8 bytes; the rest of the record becomes zero, not the previous
// pattern or the defaults.
TEST_F(SiteFile, ShortSectionLeavesNothingOfThePreviousSite)
{
    write_file(path, golden_header() + golden_section(0x54694573, 0x436F556E, 1, pattern(50, 8)) +
                         golden_section(0x436F6E46, 0x4D61694E, 1, pattern(9, 40)));
    ASSERT_TRUE(load_site_file(path));
    EXPECT_EQ(Bytes(rec_b.b, rec_b.b + 8), pattern(50, 8));
    EXPECT_EQ(Bytes(rec_b.b + 8, rec_b.b + 40), Bytes(32, 0));
}

TEST_F(SiteFile, SectionShorterThanTheMinimumCountsAsAbsent)
{
    // kA needs the full 40 bytes, so a 39-byte section is treated as missing and its record gets
    // the defaults.
    write_file(path, golden_header() + golden_section(0x436F6E46, 0x4D61694E, 1, pattern(9, 39)) +
                         golden_section(0x54694573, 0x436F556E, 1, pattern(5, 40)));
    ASSERT_TRUE(load_site_file(path));
    EXPECT_EQ(rec_a.b[0], 0xD0);
}

// A read that fails part-way leaves no mix of the file and the defaults: the
// operator is told the defaults are shown, and they are.
TEST_F(SiteFile, AReadFailingPartWayGivesEveryRecordItsDefaults)
{
    write_file(path, golden_header() + golden_section(0x436F6E46, 0x4D61694E, 1, pattern(9, 40)) +
                         golden_section(0x54694573, 0x436F556E, 1, pattern(5, 40)));
    // Counts read calls across the hook, so only the third read fails.
    int reads = 0;
    {
        QuorUtils::ScopedFileFaults faults([&](QuorUtils::FileOp op) {
            return op == QuorUtils::FileOp::read && ++reads == 3 ? EIO : 0; // the header and the walk went well
        });
        // Even section b, which could have been read, ends at its defaults once the read fails.
        EXPECT_EQ(load_site(path), LoadResult::unreadable);
    }
    EXPECT_EQ(rec_a.b[0], 0xD0);
    EXPECT_EQ(rec_b.b[0], 0xD0);
}

TEST_F(SiteFile, FirstOfTwoEqualSectionsWinsForReadAndUpdate)
{
    write_file(path, golden_header() + golden_section(0x436F6E46, 0x4D61694E, 1, pattern(1, 40)) +
                         golden_section(0x436F6E46, 0x4D61694E, 1, pattern(2, 40)));
    tConfigFileContext ctx;
    open_for_update(path, ctx);
    ASSERT_TRUE(ctx.is_open());
    std::array<uint8_t, 40> buf{};
    // read_section and write_section take magic B before magic A; the test expects 1 and the data
    // of the first section.
    EXPECT_EQ(read_section(40, buf, 0x4D61694E, 0x436F6E46, ctx), 1u);
    EXPECT_EQ(buf[0], 1);
    const Bytes fresh = pattern(200, 40);
    // The write replaces the first matching section in place; the second copy stays untouched.
    EXPECT_EQ(write_section(fresh, 1, 0x4D61694E, 0x436F6E46, ctx, true), WriteResult::written);
    close(ctx);
    EXPECT_EQ(read_file(path), golden_header() + golden_section(0x436F6E46, 0x4D61694E, 1, fresh) +
                                   golden_section(0x436F6E46, 0x4D61694E, 1, pattern(2, 40)));
}

TEST_F(SiteFile, UpdateModeAppendsAnAbsentSectionAndRefusesADifferentSize)
{
    write_file(path, golden_header() + golden_section(0x436F6E46, 0x4D61694E, 1, pattern(1, 40)));
    tConfigFileContext ctx;
    open_for_update(path, ctx);
    ASSERT_TRUE(ctx.is_open());
    // In update mode a present section is rewritten only at its stored size: 41 and 39 bytes both
    // get no_room.
    EXPECT_EQ(write_section(pattern(3, 41), 1, 0x4D61694E, 0x436F6E46, ctx, true), WriteResult::no_room);
    EXPECT_EQ(write_section(pattern(3, 39), 1, 0x4D61694E, 0x436F6E46, ctx, true), WriteResult::no_room);
    // A section not in the file is appended.
    EXPECT_EQ(write_section(pattern(4, 12), 1, 0x436F556E, 0x54694573, ctx, true), WriteResult::written);
    close(ctx);
    EXPECT_EQ(read_file(path), golden_header() + golden_section(0x436F6E46, 0x4D61694E, 1, pattern(1, 40)) +
                                   golden_section(0x54694573, 0x436F556E, 1, pattern(4, 12)));
}

TEST_F(SiteFile, RecordSaveKeepsTheChangedFlagWhenTheWriteFails)
{
    write_file(path, golden_header() + golden_section(0x436F6E46, 0x4D61694E, 1, pattern(1, 30)) +
                         golden_section(0x54694573, 0x436F556E, 1, pattern(1, 40)));
    // The stored main section is shorter than the record: no room in update mode.
    EXPECT_EQ(kUnits[0].save(tConfigFileContext{}, path, true), WriteResult::no_room);
    EXPECT_TRUE(mod_a);
    EXPECT_EQ(kUnits[1].save(tConfigFileContext{}, path, true), WriteResult::written);
    EXPECT_FALSE(mod_b);
    // A path in a folder that does not exist fails, and mod_a stays set.
    EXPECT_EQ(kUnits[0].save(tConfigFileContext{}, dir.file("missing/x.cfg"), true), WriteResult::failed);
    EXPECT_TRUE(mod_a);
}

TEST_F(SiteFile, SectionSearchRules)
{
    write_file(path, golden_header() + golden_section(0, 0x4D61694E, 1, pattern(1, 40)));
    tConfigFileContext ctx;
    open_for_update(path, ctx);
    tConfigSectionHeader h{};
    // Magic A of 0 with magic B set still matches the section.
    find_section(ctx, false, h, 0x4D61694E, 0);
    EXPECT_EQ(h.size, 40u) << "magic A 0 with magic B set still searches";
    find_section(ctx, false, h, 0, 0);
    EXPECT_EQ(h.size, 0u) << "a pair of zeros is refused";
    std::array<uint8_t, 40> buf{};
    // A minimum of 41 above the 40-byte buffer returns 0 before any search.
    EXPECT_EQ(read_section(41, buf, 0x4D61694E, 0, ctx), 0u) << "min above the buffer is refused";
    close(ctx);
    // After close, no search finds anything.
    find_section(ctx, false, h, 0x4D61694E, 0);
    EXPECT_EQ(h.size, 0u) << "a closed context finds nothing";
}

TEST_F(SiteFile, CreateLeavesAHeaderThatOpenForUpdateRefuses)
{
    write_file(path, pattern(0, 500));
    tConfigFileContext ctx;
    // create truncates whatever was there to the 32-byte header, so the 500 bytes are gone.
    create(path, ctx);
    ASSERT_TRUE(ctx.handle);
    EXPECT_EQ(ctx.file_size, 32);
    close(ctx);
    EXPECT_EQ(read_file(path), golden_header());
    open_for_update(path, ctx);
    // Only the header is present, which is not over 64 bytes, so open_for_update refuses it.
    EXPECT_FALSE(ctx.is_open());
}

TEST_F(SiteFile, UnrecognisedFileIsMovedAsideNotOverwritten)
{
    const Bytes junk = pattern(33, 200);
    write_file(path, junk);
    // A .bad already exists, so the new casualty goes to .bad.1 and the older one is kept.
    write_file(path + ".bad", Bytes{1, 2, 3}); // an earlier casualty stays too
    EXPECT_FALSE(load_site_file(path));
    EXPECT_EQ(rec_a.b[0], 0xD0) << "defaults";
    EXPECT_EQ(read_file(path + ".bad.1"), junk);
    EXPECT_EQ(read_file(path + ".bad"), (Bytes{1, 2, 3}));
    // The save that follows writes a fresh site file and leaves both kept files in place.
    ASSERT_TRUE(save_site_file(path));
    EXPECT_EQ(read_file(path + ".bad.1"), junk);
}

// Another program's hold on the file: a whole-file lock, or a lock on the
// header's bytes alone, which makes the header read fail for now.
class HeldElsewhere {
public:
    HeldElsewhere(const std::string& path, bool header_only) : fd_(::open(path.c_str(), O_RDWR))
    {
        if (!header_only) {
            // flock locks belong to an open file description, so this separate open conflicts with
            // a lock taken by the code under test in the same process.
            ok_ = flock(fd_, LOCK_EX | LOCK_NB) == 0;
            return;
        }
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_len = 32;
        // An OFD lock is also held per open file description, so it blocks the header read even
        // from the same process; a classic fcntl lock would not.
        ok_ = fcntl(fd_, F_OFD_SETLK, &fl) == 0;
    }
    // Closing the descriptor releases either lock.
    ~HeldElsewhere() { ::close(fd_); }
    bool ok() const { return ok_; }

private:
    int fd_;
    bool ok_ = false;
};

TEST_F(SiteFile, FileHeldByAnotherProgramIsNeitherMovedNorReplaced)
{
    // Each pass saves first, so a readable file is back before the next hold.
    for (const bool header_only : {false, true}) {
        SCOPED_TRACE(header_only ? "header bytes locked" : "whole file locked");
        ASSERT_TRUE(save_site_file(path));
        const Bytes stored = read_file(path);
        // The record is changed after the save, so a load that succeeds or one that falls back to
        // the defaults can be told apart.
        std::memset(rec_a.b, 0x55, sizeof rec_a.b);
        {
            HeldElsewhere held(path, header_only);
            ASSERT_TRUE(held.ok());
            EXPECT_FALSE(load_site_file(path));
            EXPECT_EQ(rec_a.b[0], 0xD0) << "defaults";
            EXPECT_FALSE(std::ifstream(path + ".bad").good()) << "nothing moved aside";
            EXPECT_FALSE(save_site_file(path)) << "not replaced while held";
            EXPECT_EQ(read_file(path), stored);
        }
        // Once the hold is released, the load reads the saved pattern.
        ASSERT_TRUE(load_site_file(path)) << "readable again once released";
        EXPECT_EQ(Bytes(rec_a.b, rec_a.b + 40), pattern(1, 40));
    }
}

TEST_F(SiteFile, ImportedOlderFileIsKeptAsideWhenTheSiteFileReplacesIt)
{
    const Bytes older = pattern(60, 300);
    write_file(path, older);
    // An importer that reports success: the load returns false, and the older file is left where
    // it is.
    set_legacy_importer([](const std::string&) { return true; });
    EXPECT_FALSE(load_site_file(path));
    set_legacy_importer(nullptr);
    EXPECT_EQ(read_file(path), older) << "the import leaves the file where it is";
    ASSERT_TRUE(save_site_file(path));
    // The first full save keeps the imported file aside as .bad before writing the site file.
    EXPECT_EQ(read_file(path + ".bad"), older);
    ASSERT_TRUE(load_site_file(path));
}

TEST_F(SiteFile, FailedFullSaveKeepsEveryEditMarked)
{
    config::reset_working_config();
    config::working_config().main.modified = true;
    // The real main unit first, then a unit whose save always fails.
    const RecordUnit failing[] = {main_config::record_unit(),
                                  {"fails", &kB, [] {}, [](const tConfigFileContext&) {},
                                   [](const tConfigFileContext&, const std::string&, bool) {
                                       return WriteResult::failed;
                                   },
                                   true}};
    ScopedRecordUnits use(failing);
    EXPECT_FALSE(save_site_file(path));
    // One failing unit keeps every record marked, including the main one that was written before.
    EXPECT_TRUE(config::working_config().main.modified);
    config::reset_working_config();
}

TEST_F(SiteFile, FailedFullSaveLeavesThePreviousFileWhole)
{
    ASSERT_TRUE(save_site_file(path));
    const Bytes before = read_file(path);
    const RecordUnit failing[] = {kUnits[0], {"fails", &kB, [] {}, [](const tConfigFileContext&) {},
                                              [](const tConfigFileContext&, const std::string&, bool) {
                                                  return WriteResult::failed;
                                              },
                                              true}};
    ScopedRecordUnits use(failing);
    EXPECT_FALSE(save_site_file(path));
    EXPECT_EQ(read_file(path), before);
    // The failed save leaves no .new temporary file beside the previous one.
    EXPECT_FALSE(std::ifstream(path + ".new").good());
}

TEST_F(SiteFile, AbsentOrEmptyNameGivesDefaults)
{
    // An empty name gives the defaults and false; so does a missing file, even after the record
    // was changed.
    EXPECT_FALSE(load_site_file(""));
    EXPECT_EQ(rec_a.b[0], 0xD0);
    std::memset(rec_a.b, 1, 40);
    EXPECT_FALSE(load_site_file(dir.file("nothing.cfg")));
    EXPECT_EQ(rec_b.b[0], 0xD0);
    EXPECT_FALSE(save_site_file(""));
}

namespace {

// Makes the `nth` call of `op` fail (every call when nth is 0).
QuorUtils::FileFaultHook fail_at(FileOp op, int nth, int error = EIO)
{
    // The counter sits in a shared_ptr, so every copy of the hook counts the same calls.
    auto calls = std::make_shared<int>(0);
    return [=](FileOp o) { return o == op && (nth == 0 || ++*calls == nth) ? error : 0; };
}

// Every name in the folder of `path` but its own.
std::vector<std::string> others_beside(const std::string& path)
{
    std::vector<std::string> names;
    const auto self = std::filesystem::path(path).filename();
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        if (e.path().filename() != self)
            names.push_back(e.path().filename().string());
    return names;
}

Bytes with_count(Bytes file, uint32_t count)
{
    // Bytes 28 to 31 of the header hold the section count.
    for (int i = 0; i < 4; ++i)
        file[28 + size_t(i)] = uint8_t(count >> (8 * i));
    return file;
}

} // namespace

// A section no load takes (a newer program's version): its record gets its
// defaults, and the file that holds it is never written over without a way back.
TEST_F(SiteFile, ASectionNoLoadTakesKeepsTheFileAsideAtTheNextSave)
{
    // Section a has version 2, which no load takes; section b is readable.
    const Bytes newer = golden_header() + golden_section(0x436F6E46, 0x4D61694E, 2, pattern(9, 40)) +
                        golden_section(0x54694573, 0x436F556E, 1, pattern(5, 40));
    write_file(path, newer);
    // The result is damaged, the message says the file cannot be read, a gets its defaults and b
    // is loaded.
    EXPECT_EQ(load_site(path), LoadResult::damaged);
    EXPECT_NE(last_error().find("cannot read"), std::string::npos) << last_error();
    EXPECT_EQ(rec_a.b[0], 0xD0);
    EXPECT_EQ(rec_b.b[0], 5);
    // A changed section is not written into it; the full save keeps it aside.
    EXPECT_EQ(kUnits[1].save(tConfigFileContext{}, path, true), WriteResult::no_room);
    ASSERT_TRUE(save_site_file(path));
    EXPECT_EQ(read_file(path + ".bad"), newer);
    EXPECT_EQ(load_site(path), LoadResult::loaded);
    ASSERT_TRUE(save_site_file(path));
    // The second full save keeps no further copy, since the file was a whole site file by then.
    EXPECT_EQ(others_beside(path), std::vector<std::string>{"site.cfg.bad"});
}

TEST_F(SiteFile, DamagedFileIsNeverExtendedAndIsKeptAsideByTheFullSave)
{
    const Bytes sec_a = golden_section(0x436F6E46, 0x4D61694E, 1, pattern(1, 40));
    const Bytes sec_x = golden_section(0x12345678, 0x9ABCDEF0, 1, pattern(70, 24));
    const Bytes sec_b = golden_section(0x54694573, 0x436F556E, 1, pattern(101, 40));
    const Bytes whole = golden_header() + sec_a + sec_x + sec_b;
    // File offsets of the second and third section heads, after the 32-byte header.
    const size_t at_x = 32 + sec_a.size(), at_b = at_x + sec_x.size();
    auto zeroed = [&](size_t at) {
        Bytes b = whole;
        std::fill(b.begin() + long(at), b.begin() + long(at + 16), 0);
        return b;
    };
    Bytes past_end = whole;
    // 41 is one byte more than the 40 that remain after that head.
    past_end[at_b + 12] = 41; // one byte more than the file holds
    struct Case {
        const char* what;
        Bytes file;
    };
    // Each case is a file the load reads only partly, so the result is damaged.
    const Case cases[] = {
        {"zeroed first section header", zeroed(32)},
        {"zeroed middle section header", zeroed(at_x)},
        {"zeroed last section header", zeroed(at_b)},
        {"size past the end", past_end},
        {"count limit reached", with_count(whole, 2)},
        {"truncated mid-section", Bytes(whole.begin(), whole.end() - 10)},
        {"truncated mid-header", Bytes(whole.begin(), whole.begin() + long(at_b + 8))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path + ".bad");
        write_file(path, c.file);
        EXPECT_EQ(load_site(path), LoadResult::damaged);
        // load_site_file still returns true, because part of the file was loaded.
        EXPECT_TRUE(load_site_file(path)) << "what could be read was read";
        EXPECT_FALSE(last_error().empty());

        // Edits, then the save of changed sections: refused so that a full save follows.
        std::memset(rec_a.b, 0x5A, sizeof rec_a.b);
        std::memset(rec_b.b, 0x5B, sizeof rec_b.b);
        mod_a = mod_b = true;
        // Both update saves are refused with no_room, so only a full save can follow.
        EXPECT_EQ(kUnits[0].save(tConfigFileContext{}, path, true), WriteResult::no_room);
        EXPECT_EQ(kUnits[1].save(tConfigFileContext{}, path, true), WriteResult::no_room);
        tConfigFileContext ctx;
        open_for_update(path, ctx);
        ASSERT_TRUE(ctx.is_open());
        EXPECT_TRUE(is_damaged(ctx));
        EXPECT_EQ(kUnits[0].save(ctx, path, true), WriteResult::no_room);
        // Even a new section is not appended to a damaged file.
        EXPECT_EQ(write_section(pattern(9, 12), 1, 0x11, 0x22, ctx, false), WriteResult::no_room) << "no append";
        close(ctx);
        EXPECT_TRUE(mod_a);
        EXPECT_TRUE(mod_b);
        // None of the refused saves changed the damaged file.
        EXPECT_EQ(read_file(path), c.file);

        // The full save keeps the damaged file aside and writes the edits.
        ASSERT_TRUE(save_site_file(path));
        // The full save keeps the damaged file aside exactly as it was and writes the edits.
        EXPECT_EQ(read_file(path + ".bad"), c.file);
        EXPECT_EQ(load_site(path), LoadResult::loaded);
        EXPECT_EQ(Bytes(rec_a.b, rec_a.b + 40), Bytes(40, 0x5A));
        EXPECT_EQ(Bytes(rec_b.b, rec_b.b + 40), Bytes(40, 0x5B));
    }
}

TEST_F(SiteFile, FileUnreadableAtLoadIsNotWrittenUntilLoadedAgain)
{
    for (const bool header_only : {false, true}) {
        SCOPED_TRACE(header_only ? "a read failed" : "held by another program");
        ASSERT_TRUE(save_site_file(path));
        const Bytes stored = read_file(path);
        {
            HeldElsewhere held(path, header_only);
            ASSERT_TRUE(held.ok());
            // An unreadable load gives the defaults and an error message.
            EXPECT_EQ(load_site(path), LoadResult::unreadable);
            EXPECT_FALSE(last_error().empty());
        }
        // Readable again, but what is in memory is defaults, not this site.
        mod_a = true;
        // Memory holds the defaults, not this site, so every save is refused until a load
        // succeeds, and the message says so.
        EXPECT_FALSE(save_site_file(path));
        EXPECT_NE(last_error().find("loaded again"), std::string::npos) << last_error();
        EXPECT_EQ(kUnits[0].save(tConfigFileContext{}, path, true), WriteResult::failed);
        tConfigFileContext ctx;
        open_for_update(path, ctx);
        EXPECT_EQ(kUnits[0].save(ctx, path, true), WriteResult::failed);
        close(ctx);
        EXPECT_TRUE(mod_a);
        // The file and the folder stay unchanged: nothing was written and nothing moved aside.
        EXPECT_EQ(read_file(path), stored);
        EXPECT_FALSE(std::ifstream(path + ".bad").good());

        // After a successful load, saves work again.
        EXPECT_EQ(load_site(path), LoadResult::loaded);
        EXPECT_EQ(Bytes(rec_a.b, rec_a.b + 40), pattern(1, 40));
        EXPECT_TRUE(save_site_file(path));
    }
}

TEST_F(SiteFile, ReadOnlyFileLoadsAndSavesReportThePermissionError)
{
    ASSERT_TRUE(save_site_file(path));
    const Bytes stored = read_file(path);
    ASSERT_EQ(chmod(path.c_str(), 0400), 0);
    for (const bool real_mode : {false, true}) {
        SCOPED_TRACE(real_mode ? "file mode" : "injected refusal");
        // Root may write whatever the mode says, so the injected refusal covers that case.
        if (real_mode && geteuid() == 0)
            continue; // root writes whatever the mode says; the injected refusal stands in
        std::optional<QuorUtils::ScopedFileFaults> refuse;
        // A hook that fails every write-open with EACCES, as if the mode applied.
        if (!real_mode)
            refuse.emplace(fail_at(FileOp::open_write, 0, EACCES));
        std::memset(rec_a.b, 0, sizeof rec_a.b);
        EXPECT_EQ(load_site(path), LoadResult::loaded);
        EXPECT_EQ(Bytes(rec_a.b, rec_a.b + 40), pattern(1, 40));
        mod_a = true;
        EXPECT_FALSE(save_site_file(path));
        // The message holds the system text for EACCES.
        EXPECT_NE(last_error().find(std::strerror(EACCES)), std::string::npos) << last_error();
        EXPECT_EQ(kUnits[0].save(tConfigFileContext{}, path, true), WriteResult::failed);
        EXPECT_TRUE(mod_a);
        EXPECT_EQ(read_file(path), stored);
        EXPECT_TRUE(others_beside(path).empty());
    }
}

// The changed flags of a failed full save are checked on the real units (full_save_test).
TEST_F(SiteFile, FailedFullSaveLeavesTheOldFileWhole)
{
    struct Case {
        const char* what;
        FileOp op;
        int nth;
    };
    // Failures at different steps of a full save: every write, the third write, fsync, close and
    // rename.
    const Case cases[] = {
        {"every write", FileOp::write, 0}, {"a write in the middle", FileOp::write, 3},
        {"fsync", FileOp::fsync, 0},       {"close", FileOp::close, 0},
        {"rename", FileOp::rename, 0},
    };
    ASSERT_TRUE(save_site_file(path));
    const Bytes before = read_file(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Changed record bytes, so a save that got through would show in the file.
        std::memset(rec_a.b, 0x77, sizeof rec_a.b);
        {
            QuorUtils::ScopedFileFaults faults(fail_at(c.op, c.nth));
            EXPECT_FALSE(save_site_file(path));
        }
        EXPECT_FALSE(last_error().empty());
        EXPECT_EQ(read_file(path), before);
        // No temporary or aside file is left behind.
        EXPECT_TRUE(others_beside(path).empty()) << "no temporary file left";
    }
}

TEST_F(SiteFile, FailedUpdateSaveIsUndoneAndKeepsTheFlag)
{
    struct Case {
        const char* what;
        FileOp op;
        int nth;
        bool file_unchanged; // a failed flush cannot say what reached the disk
    };
    // fsync and close fail after the data was written, so only the write cases promise an
    // unchanged file.
    const Case cases[] = {
        {"every write", FileOp::write, 0, true},
        {"the data after the header", FileOp::write, 2, true},
        {"fsync", FileOp::fsync, 0, false},
        {"close", FileOp::close, 0, false},
    };
    // Section b is absent: its save appends; section a is rewritten in place.
    const Bytes before = golden_header() + golden_section(0x436F6E46, 0x4D61694E, 1, pattern(1, 40));
    for (const Case& c : cases) {
        for (int unit = 0; unit < 2; ++unit) {
            SCOPED_TRACE(std::string(c.what) + (unit ? ": append" : ": in place"));
            write_file(path, before);
            std::memset(rec_a.b, 0x31, sizeof rec_a.b);
            std::memset(rec_b.b, 0x32, sizeof rec_b.b);
            mod_a = mod_b = true;
            {
                QuorUtils::ScopedFileFaults faults(fail_at(c.op, c.nth));
                // Unit 0 rewrites section a in place; unit 1 appends the absent section b.
                EXPECT_EQ(kUnits[unit].save(tConfigFileContext{}, path, true), WriteResult::failed);
            }
            EXPECT_TRUE(unit ? mod_b : mod_a);
            if (c.file_unchanged) {
                EXPECT_EQ(read_file(path), before);
            }
            // Whatever reached the disk, the file still loads; a section is never left
            // half-written.
            EXPECT_EQ(load_site(path), LoadResult::loaded) << "never a half-written section";
            EXPECT_TRUE(others_beside(path).empty());
        }
    }
}

TEST_F(SiteFile, LongNameAndLinkedFileSave)
{
    // A name at the folder's limit: the temporary and the aside names still fit.
    const std::string long_path = dir.file(std::string(251, 's') + ".cfg");
    write_file(long_path, pattern(33, 200));
    // The junk is not a site file.
    EXPECT_EQ(load_site(long_path), LoadResult::not_site_file);
    std::memset(rec_a.b, 0x44, sizeof rec_a.b);
    ASSERT_TRUE(save_site_file(long_path));
    EXPECT_EQ(load_site(long_path), LoadResult::loaded);
    EXPECT_EQ(rec_a.b[0], 0x44);
    // A single-record update save works on the long name too.
    EXPECT_EQ(kUnits[0].save(tConfigFileContext{}, long_path, true), WriteResult::written);

    // A link: the file it names is replaced (a damaged one kept aside beside it), and the link stays.
    std::filesystem::create_directories(dir.file("real"));
    const std::string target = dir.file("real/site.cfg");
    const Bytes damaged = golden_header() + golden_section(0x436F6E46, 0x4D61694E, 1, pattern(1, 40)) + Bytes(20, 0);
    write_file(target, damaged);
    // path becomes a link to the damaged file in the real folder.
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    EXPECT_EQ(load_site(path), LoadResult::damaged);
    ASSERT_TRUE(save_site_file(path));
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    // The full save replaced the file the link names, and the link itself is still a link.
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file(target + ".bad"), damaged);
    EXPECT_EQ(load_site(target), LoadResult::loaded);
    // The damaged file is kept aside next to the target, not next to the link.
    EXPECT_EQ(others_beside(target), std::vector<std::string>{"site.cfg.bad"});
}

// A link that leaves the data folder: whatever it names (a site file or not)
// is never read as a site, moved aside, written or replaced, and the link stays.
TEST_F(SiteFile, LinkToAFileOutsideTheDataFolderIsRefusedAndNothingThereChanges)
{
    const std::string data = dir.file("data");
    std::filesystem::create_directories(data + "/Configs");
    // Sets the data folder to data; both link targets lie outside it.
    setenv("QUORDECK_HOME", data.c_str(), 1); // the fixture's folder puts the old value back
    std::filesystem::create_directories(dir.file("outside"));
    ASSERT_TRUE(save_site_file(dir.file("outside/site.cfg")));
    write_file(dir.file("outside/notes.txt"), pattern(7, 300));
    for (const char* outside : {"outside/notes.txt", "outside/site.cfg"}) {
        SCOPED_TRACE(outside);
        const std::string target = dir.file(outside);
        ASSERT_EQ(chmod(target.c_str(), 0644), 0);
        const Bytes before = read_file(target);
        // Links named after each target, inside data/Configs.
        const std::string link = data + "/Configs/" + std::filesystem::path(outside).stem().string() + ".cfg";
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

        // Refused before any load, and after one.
        EXPECT_FALSE(save_site_file(link));
        EXPECT_NE(last_error().find("outside the data folder"), std::string::npos) << last_error();
        EXPECT_EQ(kUnits[0].save(tConfigFileContext{}, link, true), WriteResult::failed);
        // A load through the link is refused as unreadable, and the records get their defaults.
        EXPECT_EQ(load_site(link), LoadResult::unreadable);
        EXPECT_NE(last_error().find("outside the data folder"), std::string::npos) << last_error();
        EXPECT_EQ(rec_a.b[0], 0xD0) << "defaults";
        EXPECT_FALSE(save_site_file(link));
        // move_aside refuses the link and returns an empty name.
        EXPECT_TRUE(move_aside(link).empty());

        EXPECT_EQ(read_file(target), before);
        struct stat st {};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u);
        EXPECT_EQ(std::filesystem::read_symlink(link), target);
        // Nothing new appeared beside the targets; their bytes, mode and the link are unchanged.
        EXPECT_EQ(others_beside(dir.file("outside/site.cfg")), std::vector<std::string>{"notes.txt"});
    }
    // A link that stays inside is followed as before.
    const std::string shared = data + "/shared.cfg", inside = data + "/Configs/inside.cfg";
    // A target moved inside the data folder is followed as usual.
    ASSERT_EQ(rename(dir.file("outside/site.cfg").c_str(), shared.c_str()), 0);
    ASSERT_EQ(symlink(shared.c_str(), inside.c_str()), 0);
    EXPECT_EQ(load_site(inside), LoadResult::loaded);
    EXPECT_TRUE(save_site_file(inside));
}

TEST_F(SiteFile, SingleRecordSaveWithoutUpdateNeverEmptiesAFile)
{
    ASSERT_TRUE(save_site_file(path));
    const Bytes stored = read_file(path);
    mod_a = true;
    // A non-update single-record save would leave a file holding one section, so it is refused
    // where a file already exists.
    EXPECT_EQ(kUnits[0].save(tConfigFileContext{}, path, false), WriteResult::failed);
    EXPECT_TRUE(mod_a);
    EXPECT_EQ(read_file(path), stored);

    // Where no file is, it starts one that holds the record alone.
    const std::string fresh = dir.file("fresh.cfg");
    // Where no file exists, it creates one holding the header and this record alone.
    EXPECT_EQ(kUnits[0].save(tConfigFileContext{}, fresh, false), WriteResult::written);
    EXPECT_FALSE(mod_a);
    EXPECT_EQ(read_file(fresh), golden_header() + golden_section(0x436F6E46, 0x4D61694E, 1, pattern(1, 40)));
}

TEST_F(SiteFile, FifoInPlaceOfTheSiteFileIsRefusedWithoutBlocking)
{
    // Opening a FIFO for reading blocks until a writer appears, so the code must refuse it without
    // that open blocking.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(load_site(path), LoadResult::unreadable);
    EXPECT_EQ(rec_a.b[0], 0xD0) << "defaults";
    EXPECT_FALSE(save_site_file(path));
    EXPECT_EQ(kUnits[0].save(tConfigFileContext{}, path, true), WriteResult::failed);
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    // The FIFO is still there; no save replaced it.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(SiteFile, ManyTinySectionsLoadInLinearTime)
{
    // 10 MB of one-byte sections under a header whose count lets the walk see
    // them all, then the record's own section at the very end.
    Bytes file = with_count(golden_header(), 0x7FFFFFFF);
    const Bytes tiny = golden_section(0x01010101, 0x02020202, 1, Bytes{7});
    file.reserve(10'500'000);
    // Sections of 17 bytes, about 588,000 of them before the record's own.
    while (file.size() < 10'000'000)
        file.insert(file.end(), tiny.begin(), tiny.end());
    file = file + golden_section(0x436F6E46, 0x4D61694E, 1, pattern(3, 40));
    write_file(path, file);
    // The walk's own processor time: what other programs run meanwhile is not its cost.
    const double start = testsupport::thread_cpu_seconds();
    EXPECT_EQ(load_site(path), LoadResult::loaded);
    const double took = testsupport::thread_cpu_seconds() - start;
    EXPECT_EQ(Bytes(rec_a.b, rec_a.b + 40), pattern(3, 40));
    EXPECT_LT(took, 2.0) << "a walk that is not linear takes far longer";
}

namespace {

using Folder = std::map<std::string, Bytes>; // file name -> bytes

// A snapshot of every file in the folder of path, by name.
Folder folder_of(const std::string& path)
{
    Folder files;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        files[e.path().filename().string()] = read_file(e.path().string());
    return files;
}

// Replaces the folder's contents with a snapshot.
void put_folder(const std::string& path, const Folder& files)
{
    const auto folder = std::filesystem::path(path).parent_path();
    for (const auto& e : std::filesystem::directory_iterator(folder))
        std::filesystem::remove(e.path());
    for (const auto& [name, bytes] : files)
        write_file((folder / name).string(), bytes);
}

} // namespace

// A save that keeps the old file aside, cut off before any of its steps: the
// next start finds the old file or the new one, never the defaults.
TEST_F(SiteFile, ASaveCutOffAtAnyStepLeavesTheOldFileOrTheNew)
{
    // The trailing 20 zero bytes make the file damaged, so the full save keeps it aside first.
    const Bytes old = golden_header() + golden_section(0x436F6E46, 0x4D61694E, 1, pattern(1, 40)) +
                      golden_section(0x54694573, 0x436F556E, 1, pattern(101, 40)) + Bytes(20, 0); // damaged
    struct Case {
        const char* what;
        mode_t mode;
    };
    // A private file is linked aside, while a shared one is copied aside; both paths are checked.
    for (const Case c : {Case{"a private file, linked aside", 0600}, Case{"a shared file, copied aside", 0644}}) {
        SCOPED_TRACE(c.what);
        put_folder(path, {});
        write_file(path, old);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        ASSERT_EQ(load_site(path), LoadResult::damaged);
        std::memset(rec_a.b, 0x5A, sizeof rec_a.b);
        std::vector<Folder> kills; // the folder as a kill before each file operation leaves it
        {
            // Takes a snapshot of the folder before each file operation of the save and lets the
            // operation go through.
            QuorUtils::ScopedFileFaults watch([&](FileOp) {
                kills.push_back(folder_of(path));
                return 0;
            });
            ASSERT_TRUE(save_site_file(path));
        }
        // A last snapshot, of the folder after the save finished.
        kills.push_back(folder_of(path));
        EXPECT_EQ(read_file(path + ".bad"), old);
        struct stat st {};
        ASSERT_EQ(stat((path + ".bad").c_str(), &st), 0);
        // The kept copy is private in both cases, even when the original was 0644.
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        for (size_t k = 0; k < kills.size(); ++k) {
            SCOPED_TRACE("cut off before file operation " + std::to_string(k));
            put_folder(path, kills[k]);
            std::memset(rec_a.b, 0, sizeof rec_a.b);
            const LoadResult r = load_site(path);
            // Each snapshot must load either the new file with 0x5A or the damaged old one, whose
            // readable sections give pattern(1, 40).
            ASSERT_TRUE(r == LoadResult::loaded || r == LoadResult::damaged) << int(r);
            EXPECT_EQ(Bytes(rec_a.b, rec_a.b + 40), r == LoadResult::loaded ? Bytes(40, 0x5A) : pattern(1, 40));
        }
    }
}

// A start that finds no site file beside the new file of a save cut off
// before its last rename takes that file when the load reads all of it.
TEST_F(SiteFile, ANameWithoutAFileTakesAWholeNewFileBesideIt)
{
    std::memset(rec_a.b, 0x5A, sizeof rec_a.b);
    ASSERT_TRUE(save_site_file(dir.file("made.cfg")));
    const Bytes whole = read_file(dir.file("made.cfg"));
    std::filesystem::remove(dir.file("made.cfg"));
    const Bytes newer = golden_header() + golden_section(0x436F6E46, 0x4D61694E, 2, pattern(9, 40)) +
                        golden_section(0x54694573, 0x436F556E, 1, pattern(5, 40));
    struct Case {
        const char* what;
        Bytes new_file;
        bool taken;
    };
    const Case cases[] = {
        {"whole", whole, true},
        {"cut short", Bytes(whole.begin(), whole.end() - 10), false},
        {"the header only", Bytes(whole.begin(), whole.begin() + 32), false},
        {"not a site file", pattern(3, 200), false},
        {"holding settings no load takes", newer, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only site.cfg.new is present, as left by a save cut off before its last rename.
        put_folder(path, {{"site.cfg.new", c.new_file}});
        std::memset(rec_a.b, 0, sizeof rec_a.b);
        // The new file is taken only when it loads whole; otherwise the load reports missing and
        // the defaults stay.
        EXPECT_EQ(load_site(path), c.taken ? LoadResult::loaded : LoadResult::missing);
        EXPECT_EQ(Bytes(rec_a.b, rec_a.b + 40), Bytes(40, c.taken ? 0x5A : 0xD0));
        if (c.taken) {
            EXPECT_EQ(read_file(path), whole);
            // A taken new file is renamed to the site name, and nothing is left beside it.
            EXPECT_TRUE(others_beside(path).empty());
        } else {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
    }
    // A file at the name is never replaced by the new one beside it.
    put_folder(path, {{"site.cfg", whole}, {"site.cfg.new", newer}});
    // A file at the name is loaded as it is, and the new file beside it is ignored.
    EXPECT_EQ(load_site(path), LoadResult::loaded);
    EXPECT_EQ(read_file(path), whole);
}

// What the load could not take is said as it was found.
TEST_F(SiteFile, TheLoadSaysWhatItFoundInAFileKeptAside)
{
    const Bytes sec_a = golden_section(0x436F6E46, 0x4D61694E, 1, pattern(1, 40));
    const Bytes sec_b = golden_section(0x54694573, 0x436F556E, 1, pattern(101, 40));
    const Bytes whole = golden_header() + sec_a + sec_b;
    Bytes garbage_header = whole;
    // Sixteen 0xEE bytes after the last section make a head that cannot be valid.
    garbage_header.insert(garbage_header.end(), 16, 0xEE);
    struct Case {
        const char* what;
        Bytes file;
        std::vector<std::string> said, not_said;
    };
    // Each case lists text the message must hold and text it must not hold, so the causes are
    // reported separately.
    const Case cases[] = {
        {"cut in a section", Bytes(whole.begin(), whole.end() - 10), {"is cut short"}, {"damaged", "newer"}},
        {"a section header that cannot be one", garbage_header, {"is damaged"}, {"cut short", "newer"}},
        {"a newer program's section", golden_header() + golden_section(0x436F6E46, 0x4D61694E, 2, pattern(9, 40)) + sec_b,
         {"written by a newer program"}, {"damaged", "cut short"}},
        {"a section shorter than its record", golden_header() + golden_section(0x436F6E46, 0x4D61694E, 1, pattern(9, 20)),
         {"holds settings that were cut short"}, {"damaged", "newer"}},
        {"both", golden_header() + golden_section(0x436F6E46, 0x4D61694E, 2, pattern(9, 40)) +
                     Bytes(sec_b.begin(), sec_b.end() - 5),
         {"is cut short and holds settings written by a newer program"}, {"damaged"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(path, c.file);
        // Every case loads as damaged; only the message differs.
        EXPECT_EQ(load_site(path), LoadResult::damaged);
        for (const std::string& s : c.said)
            EXPECT_NE(last_error().find(s), std::string::npos) << last_error();
        for (const std::string& s : c.not_said)
            EXPECT_EQ(last_error().find(s), std::string::npos) << last_error();
    }
}
