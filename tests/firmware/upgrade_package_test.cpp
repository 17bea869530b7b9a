/*
 * Tests the reading, checking and extraction of upgrade packages, using packages built in memory
 * by `testsupport::build_package` and then changed byte by byte. The fixture writes the bytes to
 * one path in a temporary folder and reads them into its shared `package` member, so each read
 * replaces the previous result. A refused read is expected to leave that member cleared.
 * `build_package` also returns the offsets (`at`) of the trailer, entry heads, text heads and
 * entry data, which the mutations use to hit one field at a time.
 */
#include "firmware/mi_se_file_support.h"
#include "support/package_writer.h"
#include "support/temp_data_folder.h"
#include "util/byte_order.h"
#include "util/quor_utils_checksum.h"
#include "util/quor_utils_file.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace miSeFileSupport;
using testsupport::Bytes;
using testsupport::BuiltPackage;
using testsupport::PackageEntry;
using testsupport::PackageText;

// Trailer words are 32 bits wide, so word w starts at byte 4*w; for example, word 14 starts at
// byte 56.
constexpr size_t word_at(int w) { return size_t(w) * 4; }

class PackageTest : public ::testing::Test {
protected:
    testsupport::TempDataFolder home;
    std::string path = home.file("quordeck_upgrade.dat");
    UpgradePackage package;

    // Returns what `read_package` returns, which is the number of entries read: 5 for the shipped
    // shape and 0 for any refused package.
    int read(const Bytes& bytes)
    {
        testsupport::write_bytes(path, bytes);
        return read_package(path, package);
    }
    // The count comes from the reader's copy of the trailer in `package`, not from the file. A
    // refused read must therefore zero that copy as well.
    uint32_t trailer_entries() const { return bytes::get_le32(package.trailer, word_at(trailer_word::entry_count)); }
    // Called more than once per test, which is harmless because create_directories accepts an
    // existing folder. The permissions call replaces the mode with owner read, write and execute
    // only.
    std::string folder()
    {
        const std::string f = home.file("tmpdat");
        fs::create_directories(f);
        fs::permissions(f, fs::perms::owner_all);
        return f;
    }
};

TEST_F(PackageTest, ShippedShapeReadsFiveEntriesAndTwoTexts)
{
    const auto entries = testsupport::shipped_entries();
    const auto texts = testsupport::shipped_texts();
    const BuiltPackage built = testsupport::build_package(texts, entries);
    ASSERT_EQ(read(built.bytes), 5);
    EXPECT_EQ(package.file, path);
    EXPECT_EQ(trailer_entries(), 5u);
    for (size_t i = 0; i < entries.size(); ++i) {
        const tSeFileDescription& e = package.entries[i];
        EXPECT_EQ(e.tag_text(), entries[i].tag);
        EXPECT_EQ(e.name, entries[i].name);
        EXPECT_EQ(e.version, entries[i].version); // 8.09 is 0x0809: the minor number is binary
        EXPECT_EQ(e.data_length, int32_t(entries[i].data.size()));
        EXPECT_EQ(e.data_offset, built.at.entry_data[i]);
        EXPECT_EQ(e.format, kEntryFormat);
        EXPECT_EQ(e.flags, entries[i].flags);
        EXPECT_TRUE(e.second_name.empty());
    }
    // The slot after the last entry stays zeroed, so the entries array has room for at least six.
    EXPECT_EQ(package.entries[5].data_length, 0);
    ASSERT_EQ(package.texts[0].type, kIntroText);
    EXPECT_EQ(package.texts[0].text, texts[0].text);
    EXPECT_EQ(package.texts[0].length, texts[0].text.size());
    EXPECT_EQ(package.texts[1].type, kCompletionText);
    EXPECT_EQ(package.texts[1].text, texts[1].text);
    // Only two texts were built, so the third text slot must stay empty.
    EXPECT_EQ(package.texts[2].length, 0u);
}

// One field changed at a time; every row makes the package invalid.
TEST_F(PackageTest, MutationsMakeThePackageInvalid)
{
    using Mutate = std::function<void(BuiltPackage&)>;
    // Builds a mutation that rewrites trailer word w through `f`. Resealing recomputes the trailer
    // checksum afterwards, so the intended check is the one that refuses the file. Only the
    // checksum row passes false, to keep the mismatch.
    auto word = [](int w, std::function<uint32_t(uint32_t)> f, bool reseal = true) {
        return [=](BuiltPackage& p) {
            const size_t off = p.at.trailer + word_at(w);
            testsupport::put_le32(p.bytes, off, f(testsupport::get_le32(p.bytes, off)));
            if (reseal)
                testsupport::reseal_trailer(p.bytes);
        };
    };
    auto set = [](uint32_t v) { return [=](uint32_t) { return v; }; };
    // plus(uint32_t(-1)) wraps around and so subtracts one.
    auto plus = [](uint32_t d) { return [=](uint32_t v) { return v + d; }; };
    auto entry_field = [](size_t entry, size_t off, uint8_t value) {
        return [=](BuiltPackage& p) { p.bytes[p.at.entry_heads[entry] + off] = value; };
    };
    auto entry_word = [](size_t entry, size_t off, uint32_t value) {
        return [=](BuiltPackage& p) { testsupport::put_le32(p.bytes, p.at.entry_heads[entry] + off, value); };
    };
    auto text_length = [](size_t text, uint32_t value) {
        // The length word sits 4 bytes into a text head; the word at +0 holds the text type, as
        // the type-3 row shows.
        return [=](BuiltPackage& p) { testsupport::put_le32(p.bytes, p.at.text_heads[text] + 4, value); };
    };
    struct Row {
        const char* what;
        Mutate mutate;
    };
    // The first two rows keep only the last 80 or 81 bytes of the file. Each pair of numeric rows
    // here sits just past a limit that the lax-words test below accepts: for example, 7 against 8
    // and 31 against 32.
    const Row rows[] = {
        {"80 bytes", [](BuiltPackage& p) { p.bytes.erase(p.bytes.begin(), p.bytes.end() - 80); }},
        {"81 bytes", [](BuiltPackage& p) { p.bytes.erase(p.bytes.begin(), p.bytes.end() - 81); }},
        {"trailer magic 1", word(trailer_word::magic1, plus(1))},
        {"trailer magic 2", word(trailer_word::magic2, plus(1))},
        {"header magic 1", [](BuiltPackage& p) { p.bytes[p.at.start] ^= 1; }},
        {"header magic 2", [](BuiltPackage& p) { p.bytes[p.at.start + 4] ^= 1; }},
        {"header trailer offset", [](BuiltPackage& p) { p.bytes[p.at.start + 8] ^= 1; }},
        {"header container length", [](BuiltPackage& p) { p.bytes[p.at.start + 12] ^= 1; }},
        {"trailer checksum + 1", word(trailer_word::checksum, plus(1), false)},
        {"container length 80", word(trailer_word::length, set(80))},
        {"0 entries", word(trailer_word::entry_count, set(0))},
        {"9 entries", word(trailer_word::entry_count, set(9))},
        {"4 of 5 entries", word(trailer_word::entry_count, set(4))},
        {"data total 31", word(trailer_word::data_total, set(31))},
        {"text block length 7", word(trailer_word::text_length, set(7))},
        {"text checksum", word(trailer_word::text_checksum, plus(1))},
        {"text block before the header's end", word(trailer_word::text_offset, plus(uint32_t(-1)))},
        {"text block at the file start", word(trailer_word::text_offset, set(0))},
        {"container start past the trailer", word(trailer_word::start, plus(0x100000))},
        {"entry table past the trailer", word(trailer_word::entry_offset, plus(0x100000))},
        {"a type-3 text", [](BuiltPackage& p) { testsupport::put_le32(p.bytes, p.at.text_heads[1], 3); }},
        {"text length 2", text_length(0, 2)},
        {"text length past the block", text_length(1, 0x7FFFFFF0)},
        {"text length into the trailer", [](BuiltPackage& p) {
             // The length is the distance from the length word to the trailer, so the second text
             // claims bytes that run into the trailer.
             testsupport::put_le32(p.bytes, p.at.text_heads[1] + 4, uint32_t(p.at.trailer - p.at.text_heads[1] - 4));
         }},
        {"data length 31", entry_word(0, 4, 31)},
        {"data length negative", entry_word(2, 4, 0x80000000)},
        {"data length into the trailer", entry_word(4, 4, 9000 + 20)},
        {"extra 33", entry_field(1, 18, 33)},
        {"name length 1", entry_field(1, 19, 1)},
        {"data byte", [](BuiltPackage& p) { p.bytes[p.at.entry_data[3] + 10] ^= 0x40; }},
        {"entry checksum", [](BuiltPackage& p) { p.bytes[p.at.entry_heads[3] + 8] ^= 1; }},
        {"word 14", word(trailer_word::entry_checksum, plus(1))},
    };
    const BuiltPackage good = testsupport::build_package(testsupport::shipped_texts(), testsupport::shipped_entries());
    // The unmutated package must read first, so that a broken build cannot pass as thirty
    // refusals.
    ASSERT_EQ(read(good.bytes), 5);
    for (const Row& row : rows) {
        // Each row changes a fresh copy of the good bytes, so mutations never add up.
        BuiltPackage p = good;
        row.mutate(p);
        EXPECT_EQ(read(p.bytes), 0) << row.what;
        // On the first row `package` still holds the good read from above, so these checks prove
        // that a refused read clears it.
        EXPECT_EQ(trailer_entries(), 0u) << row.what;
        EXPECT_EQ(package.entries[0].data_length, 0) << row.what;
        EXPECT_TRUE(package.texts[0].text.empty()) << row.what;
    }
}

TEST_F(PackageTest, EntryNamesMustBePlainFileNames)
{
    // Covers both path separators, the dot names, a leading dot, control characters, DEL, and an
    // embedded NUL; the four-argument string constructor keeps the NUL.
    const std::string bad[] = {"a/b.bin", "..", ".", ".hidden", "dir\\x.bin", std::string("a\x01.bin"),
                               std::string("ab\0c", 4), "tab\there", "del\x7F"};
    for (const std::string& name : bad) {
        auto entries = testsupport::shipped_entries();
        // Only the third entry's name changes, so a refusal can only come from the name.
        entries[2].name = name;
        EXPECT_EQ(read(testsupport::build_package(testsupport::shipped_texts(), entries).bytes), 0) << name;
        EXPECT_FALSE(plain_entry_name(name)) << name;
    }
    EXPECT_TRUE(plain_entry_name("QDECK_APP_V0809.bin"));
    EXPECT_TRUE(plain_entry_name("image.bin"));
}

TEST_F(PackageTest, MoreThanEightTextsAreRefused)
{
    // Nine texts are refused and eight are read, with the eighth landing in texts[7], so eight is
    // the most the reader takes.
    const std::vector<PackageText> nine(9, PackageText{1, "text"});
    EXPECT_EQ(read(testsupport::build_package(nine, testsupport::shipped_entries()).bytes), 0);
    const std::vector<PackageText> eight(8, PackageText{2, "text"});
    EXPECT_EQ(read(testsupport::build_package(eight, testsupport::shipped_entries()).bytes), 5);
    EXPECT_EQ(package.texts[7].text, "text");
}

TEST_F(PackageTest, LaxWordsAndShortNamesStayReadable)
{
    struct Row {
        const char* what;
        int word;
        uint32_t value;
        int expected;
    };
    // Values at or above the lower limits stay readable, and so do very large ones. For these two
    // words only the low side is checked.
    const Row rows[] = {
        {"text block length 8", trailer_word::text_length, 8, 5},
        {"text block length large", trailer_word::text_length, 0xFFFFFFFF, 5},
        {"data total 32", trailer_word::data_total, 32, 5},
        {"data total large", trailer_word::data_total, 0x7FFFFFFF, 5},
    };
    const BuiltPackage good = testsupport::build_package(testsupport::shipped_texts(), testsupport::shipped_entries());
    for (const Row& row : rows) {
        BuiltPackage p = good;
        testsupport::put_le32(p.bytes, p.at.trailer + word_at(row.word), row.value);
        // Resealing after the write means only the word's value is under test.
        testsupport::reseal_trailer(p.bytes);
        EXPECT_EQ(read(p.bytes), row.expected) << row.what;
    }

    // No texts at all is a package too.
    EXPECT_EQ(read(testsupport::build_package({}, testsupport::shipped_entries()).bytes), 5);

    auto entries = testsupport::shipped_entries();
    // A two-character name is read and kept as it is, but extraction returns 0 and writes no file
    // under that name.
    entries[0].name = "ab";
    ASSERT_EQ(read(testsupport::build_package({}, entries).bytes), 5);
    EXPECT_EQ(package.entries[0].name, "ab");
    EXPECT_EQ(extract_entry(path, package.entries[0], folder()), 0);
    EXPECT_FALSE(fs::exists(folder() + "/ab"));
}

// The last byte of every 4096-byte piece does not count.
TEST_F(PackageTest, ChecksumRuleAtPieceBoundaries)
{
    // The sizes sit on both sides of the 4096-byte piece boundaries. 8180 and 8192 also stay above
    // kMinData, so they are built into packages as well.
    for (const size_t size : {size_t(1), size_t(4095), size_t(4096), size_t(4097), size_t(8180), size_t(8192)}) {
        const Bytes data = testsupport::pattern_bytes(size, uint8_t(size));
        // The expected value is the negated sum of the counted bytes. For size 4097, bytes 4095
        // and 4096 are skipped, so bytes 0 to 4094 count; for size 1 nothing counts and the value
        // is 0.
        uint32_t expected = 0;
        for (size_t i = 0; i < size; ++i)
            if (i % 4096 != 4095 && i != size - 1)
                expected -= data[i];
        EXPECT_EQ(testsupport::package_entry_checksum(data), expected) << size;
        testsupport::write_bytes(path, data);
        {
            // The block closes the file before the next write of the same path.
            QuorUtils::ScopedFile f(QuorUtils::file_open(path, QuorUtils::access_read, QuorUtils::share_read));
            uint32_t total = 0;
            EXPECT_EQ(QuorUtils::file_checksum(f.get(), total, 0), expected) << size;
        }
        // Data this small cannot form an entry, so only the checksum functions are compared.
        if (size < size_t(kMinData))
            continue;

        std::vector<PackageEntry> entries{testsupport::package_entry("Qdk+", 0x0809, "app.bin", data)};
        const BuiltPackage built = testsupport::build_package({}, entries);
        ASSERT_EQ(read(built.bytes), 1) << size;
        const size_t at = built.at.entry_data[0];
        // Flipping any uncounted byte must keep the package readable, while flipping the counted
        // first byte must make it fail. For size 4095 this loop body never runs.
        for (size_t uncounted = 4095; uncounted < size; uncounted += 4096) {
            Bytes changed = built.bytes;
            changed[at + uncounted] ^= 0xFF;
            EXPECT_EQ(read(changed), 1) << size << " uncounted byte " << uncounted;
        }
        Bytes last = built.bytes;
        last[at + size - 1] ^= 0xFF;
        EXPECT_EQ(read(last), 1) << size << " last byte";
        Bytes first = built.bytes;
        first[at] ^= 0xFF;
        EXPECT_EQ(read(first), 0) << size << " first byte";
    }
}

TEST_F(PackageTest, ExtractionWritesTheDataWithTheTagWhenFlagged)
{
    const auto entries = testsupport::shipped_entries();
    ASSERT_EQ(read(testsupport::build_package(testsupport::shipped_texts(), entries).bytes), 5);
    const std::string dir = folder();

    // The fifth shipped entry carries kFlagTagFirst. Its file starts with the four tag bytes, yet
    // extraction returns 9000, the length of the data alone.
    const tSeFileDescription& board = package.entries[4];
    ASSERT_EQ(board.flags & kFlagTagFirst, kFlagTagFirst);
    EXPECT_EQ(extract_entry(path, board, dir), 9000);
    Bytes expected{'Q', 'c', 'a', 'l'};
    expected.insert(expected.end(), entries[4].data.begin(), entries[4].data.end());
    EXPECT_EQ(testsupport::read_bytes(dir + "/app_v0309.bin"), expected);

    EXPECT_EQ(extract_entry(path, package.entries[0], dir), 8180);
    EXPECT_EQ(testsupport::read_bytes(dir + "/QDECK_BOOT_V0300.bin"), entries[0].data);
    // The extracted file gets owner read and write only.
    struct stat st {};
    ASSERT_EQ(::stat((dir + "/QDECK_BOOT_V0300.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PackageTest, ExtractionRefusesUnsafeTargets)
{
    ASSERT_EQ(read(testsupport::build_package(testsupport::shipped_texts(), testsupport::shipped_entries()).bytes), 5);
    const std::string dir = folder();

    // A link waiting under the entry's name is replaced, its target untouched.
    const std::string victim = home.file("victim.txt");
    testsupport::write_bytes(victim, Bytes{'k', 'e', 'e', 'p'});
    // The link sits at the target name and points outside the folder.
    fs::create_symlink(victim, dir + "/QDECK_APP_V0809.bin");
    EXPECT_EQ(extract_entry(path, package.entries[1], dir), 20000);
    // After extraction the name holds a regular file, and the link's target keeps its content.
    EXPECT_FALSE(fs::is_symlink(dir + "/QDECK_APP_V0809.bin"));
    EXPECT_EQ(testsupport::read_bytes(victim), (Bytes{'k', 'e', 'e', 'p'}));

    // A name that leaves the folder, and a folder that is not there.
    tSeFileDescription escaping = package.entries[1];
    escaping.name = "../escaped.bin";
    // The length is kept in step with the changed name, so only the "../" can cause the refusal.
    escaping.name_length = uint8_t(escaping.name.size());
    EXPECT_EQ(extract_entry(path, escaping, dir), 0);
    EXPECT_FALSE(fs::exists(home.file("escaped.bin")));
    // A missing folder is not created, and an empty folder string is refused.
    EXPECT_EQ(extract_entry(path, package.entries[1], home.file("missing")), 0);
    EXPECT_FALSE(fs::exists(home.file("missing")));
    EXPECT_EQ(extract_entry(path, package.entries[1], ""), 0);

    // Data that no longer matches its checksum.
    Bytes changed = testsupport::read_bytes(path);
    changed[package.entries[3].data_offset] ^= 1;
    testsupport::write_bytes(path, changed);
    EXPECT_EQ(extract_entry(path, package.entries[3], dir), 0);
    // Data that no longer fits the file.
    changed.resize(package.entries[4].data_offset + 100);
    testsupport::write_bytes(path, changed);
    EXPECT_EQ(extract_entry(path, package.entries[4], dir), 0);
}

// An extraction that fails leaves no file behind, whatever step failed.
TEST_F(PackageTest, AFailedExtractionLeavesNoFile)
{
    ASSERT_EQ(read(testsupport::build_package(testsupport::shipped_texts(), testsupport::shipped_entries()).bytes), 5);
    const std::string dir = folder();
    // Copies of the entries are taken, because `package` is not read again.
    const tSeFileDescription tagged = package.entries[4], plain = package.entries[1];
    ASSERT_EQ(tagged.flags & kFlagTagFirst, kFlagTagFirst);
    using QuorUtils::FileOp;
    struct Case {
        const char* what;
        const tSeFileDescription& entry;
        FileOp op;
        int nth; // the call of `op` that fails
        bool changed_data;
    };
    // An nth of 0 injects no error; that case changes a data byte instead, so the check of the
    // written bytes must refuse it.
    const Case cases[] = {
        {"the tag", tagged, FileOp::write, 1, false},
        {"a piece of the data", plain, FileOp::write, 3, false},
        {"the flush", plain, FileOp::fsync, 1, false},
        {"the close", plain, FileOp::close, 1, false},
        {"the checksum of what was written", plain, FileOp::read, 0, true},
    };
    const Bytes whole = testsupport::read_bytes(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the pristine bytes, so the recorded offsets stay valid and earlier
        // changes do not carry over.
        Bytes bytes = whole;
        if (c.changed_data)
            bytes[c.entry.data_offset + 5] ^= 1;
        testsupport::write_bytes(path, bytes);
        int calls = 0;
        QuorUtils::ScopedFileFaults faults(
            [&](FileOp op) { return op == c.op && c.nth != 0 && ++calls == c.nth ? ENOSPC : 0; });
        EXPECT_EQ(extract_entry(path, c.entry, dir), 0);
        // The streamed path is evaluated only when the check fails, which is when the directory
        // holds a leftover file to name.
        EXPECT_TRUE(fs::is_empty(dir)) << fs::directory_iterator(dir)->path();
    }
}

TEST_F(PackageTest, PackageAppendedToAProgramFile)
{
    // The package is built after a 100000-byte prefix, so the reader must find it from the trailer
    // at the end of the file.
    const Bytes program = testsupport::pattern_bytes(100000, 9);
    const BuiltPackage built =
        testsupport::build_package(testsupport::shipped_texts(), testsupport::shipped_entries(), program);
    const std::string exe = home.file("quordeck");
    testsupport::write_bytes(exe, built.bytes);
    EXPECT_TRUE(has_package_trailer(exe));
    EXPECT_EQ(read_package(exe, package), 5);
    EXPECT_EQ(package.texts[1].type, kCompletionText);
    // Entry offsets are positions in the whole combined file, and extraction of the third entry
    // returns 12000.
    EXPECT_EQ(extract_entry(exe, package.entries[2], folder()), 12000);

    // A program file without a package: no trailer, as against a corrupt one.
    testsupport::write_bytes(exe, program);
    EXPECT_FALSE(has_package_trailer(exe));
    EXPECT_EQ(read_package(exe, package), 0);
    Bytes corrupt = built.bytes;
    corrupt[corrupt.size() - 1] ^= 1;
    testsupport::write_bytes(exe, corrupt);
    EXPECT_TRUE(has_package_trailer(exe));
    EXPECT_EQ(read_package(exe, package), 0);
    EXPECT_FALSE(has_package_trailer(home.file("absent")));
    EXPECT_EQ(read_package(home.file("absent"), package), 0);
}

} // namespace
