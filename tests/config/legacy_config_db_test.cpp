/*
 * Tests opening older configuration databases: which headers are accepted by text, major version,
 * section count and size, finding the file whatever its case, exact-name section lookup, reading a
 * section whole or as a prefix, and how a damaged or truncated section chain ends the walk. Each
 * file is built byte by byte with legacydb::Database and written into a temporary folder. The
 * tests open one shared context, and TearDown closes it even after a failed assertion.
 */
#include "config/legacy_config_db.h"

#include "legacy_db_builder.h"
#include "section_fixture.h"
#include "support/temp_data_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace qcall_config_file;
using legacydb::Bytes;
using legacydb::Database;
using legacydb::Row;

namespace {

class LegacyDatabaseTest : public ::testing::Test {
protected:
    std::string write(const Bytes& b, const std::string& name = "older.cfg")
    {
        const std::string path = home.file(name);
        legacydb::write_file(path, b);
        return path;
    }
    void TearDown() override { close(ctx); }

    testsupport::TempDataFolder home;
    tConfigFileContext ctx;
};

Bytes filler(size_t n, uint8_t v) { return Bytes(n, v); }

TEST_F(LegacyDatabaseTest, HeaderIsAcceptedOrRefused)
{
    struct Case {
        const char* what;
        Bytes file;
        uint32_t version; // 0: refused
        size_t size = 0;  // the file cut or padded to this size; 0: as built
    };
    const Bytes two = filler(60, 1);
    // An accepted file reports its version as major << 16 | minor, so 6.90 gives 0x0006005A.
    // Majors 6 and 7 pass with either header text, while major 5, a count below 2 or above the
    // signed range, and any other text are refused.
    const Case cases[] = {
        {"QuorDECK 6.90", Database(legacydb::kDeckHeader, 6, 90).section("A", two).section("B", two).bytes(),
         0x0006005A},
        {"QuorCALL 6.35", Database(legacydb::kCallHeader, 6, 35).section("A", two).section("B", two).bytes(),
         0x00060023},
        {"QuorCALL 7.02", Database(legacydb::kCallHeader, 7, 2).section("A", two).section("B", two).bytes(),
         0x00070002},
        {"major 5", Database(legacydb::kDeckHeader, 5, 99).section("A", two).section("B", two).bytes(), 0},
        {"major 5, other text", Database(legacydb::kCallHeader, 5, 0).section("A", two).section("B", two).bytes(), 0},
        {"count 1", Database().section("A", two).section("B", two).count(1).bytes(), 0},
        {"count beyond the signed range", Database().section("A", two).section("B", two).count(0x80000000).bytes(), 0},
        {"text in other case", Database("QUORDECK PC CONFIG DATABASE").section("A", two).section("B", two).bytes(), 0},
        {"text with a blank more", Database("QuorDECK PC CONFIG DATABASE ").section("A", two).section("B", two).bytes(),
         0},
        {"site database text", Database(legacydb::kCallSites).section("A", two).section("B", two).bytes(), 0},
        {"97 bytes", Database().count(2).bytes(), 0x0006005A, 97},
        {"96 bytes", Database().count(2).bytes(), 0, 96},
        {"a site file", fixture::site_header(), 0, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = c.file;
        // A size of 0 keeps the file as built. Otherwise the file is cut or padded with zeros, and
        // 97 bytes still open where 96 do not.
        if (c.size)
            file.resize(c.size, 0);
        open_legacy_database(write(file), ctx);
        EXPECT_EQ(ctx.is_open(), c.version != 0);
        EXPECT_EQ(ctx.format_version, c.version);
        // Sections begin after the 48-byte header: 40 bytes of text, two 2-byte version fields and
        // a 4-byte count. Position and size are only recorded for an open file.
        EXPECT_EQ(ctx.section_position, c.version ? 48 : 0);
        EXPECT_EQ(ctx.file_size, c.version ? int64_t(file.size()) : 0);
        close(ctx);
    }
}

TEST_F(LegacyDatabaseTest, MissingFileOrEmptyNameLeavesTheContextClosed)
{
    open_legacy_database("", ctx);
    EXPECT_FALSE(ctx.is_open());
    open_legacy_database(home.file("absent.cfg"), ctx);
    EXPECT_FALSE(ctx.is_open());
    // A closed context finds no section and reports size 0.
    EXPECT_EQ(find_legacy_section("MAININFO", ctx), 0u);
}

TEST_F(LegacyDatabaseTest, FileOnDiskIsFoundWhateverItsCase)
{
    write(Database().section("MAININFO", filler(10, 7)).section("B", filler(10, 1)).bytes(), "QDSYS.CFG");
    // The file on disk is named QDSYS.CFG, and a different case of the same name still opens it.
    open_legacy_database(home.file("QDsys.cfg"), ctx);
    ASSERT_TRUE(ctx.is_open());
    EXPECT_EQ(find_legacy_section("MAININFO", ctx), 10u);
}

TEST_F(LegacyDatabaseTest, SectionsAreFoundByTheirExactName)
{
    Bytes big(10000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7);
    open_legacy_database(
        write(Database().section("MAININFO", filler(269, 3)).section("Quor TEL", filler(10, 4), 255).section("BIG", big).bytes()),
        ctx);
    ASSERT_TRUE(ctx.is_open());
    // The lookup returns the section's size. It is case-sensitive, does not match prefixes, and
    // finds nothing for an empty name. A section value of 255 is still accepted.
    EXPECT_EQ(find_legacy_section("Quor TEL", ctx), 10u);
    EXPECT_EQ(find_legacy_section("QUOR TEL", ctx), 0u);
    EXPECT_EQ(find_legacy_section("quor tel", ctx), 0u);
    EXPECT_EQ(find_legacy_section("Quor TE", ctx), 0u);
    EXPECT_EQ(find_legacy_section("", ctx), 0u);

    // Read in pieces, whole.
    Bytes into(big.size());
    ASSERT_TRUE(read_legacy_section("BIG", into, ctx));
    EXPECT_EQ(into, big);
    // The first bytes of a longer section.
    Bytes head(5);
    // A buffer shorter than the section receives its first bytes.
    ASSERT_TRUE(read_legacy_section("MAININFO", head, ctx));
    EXPECT_EQ(head, filler(5, 3));
}

TEST_F(LegacyDatabaseTest, ShortSectionIsNotReadAndTheRecordKeepsItsBytes)
{
    open_legacy_database(write(Database().section("SYSTEMRC", filler(56, 9)).section("B", filler(4, 1)).bytes()), ctx);
    Bytes record(57, 0xAA);
    // A buffer longer than the section is refused and left unchanged. legacy_section_bytes
    // likewise returns empty unless the requested length fits.
    EXPECT_FALSE(read_legacy_section("SYSTEMRC", record, ctx));
    EXPECT_EQ(record, filler(57, 0xAA));
    EXPECT_TRUE(legacy_section_bytes("SYSTEMRC", 57, ctx).empty());
    EXPECT_EQ(legacy_section_bytes("SYSTEMRC", 56, ctx), filler(56, 9));
}

TEST_F(LegacyDatabaseTest, ReadCutShortLeavesTheRecordUntouched)
{
    // The file shrinks after it was opened: the first piece of the section
    // still reads, the second does not.
    const std::string path =
        write(Database().section("A", filler(4, 1)).section("BIG", filler(9000, 0x33)).bytes());
    open_legacy_database(path, ctx);
    ASSERT_TRUE(ctx.is_open());
    ASSERT_EQ(find_legacy_section("BIG", ctx), 9000u);
    // The file is cut 5000 bytes past the position left by the lookup, so part of BIG's data is
    // gone.
    ASSERT_EQ(::truncate(path.c_str(), ctx.section_position + 5000), 0);
    Bytes record(9000, 0xAA);
    EXPECT_FALSE(read_legacy_section("BIG", record, ctx));
    // The read failed after part of it had succeeded, yet the record keeps all of its 0xAA bytes.
    EXPECT_EQ(record, filler(9000, 0xAA));
}

TEST_F(LegacyDatabaseTest, DamagedSectionHeadEndsTheWalk)
{
    struct Case {
        const char* what;
        Database db;
    };
    const Bytes data = filler(8, 5);
    const auto before = [&] { return Database().section("FIRST", data); };
    // The cases mark the edges of a valid head: a size from 1 to 262144, a value from 1 to 255, a
    // name length from 1 to 255, and data that ends inside the file.
    const Case cases[] = {
        {"size 0", before().head(0, 1, "BROKEN")},
        {"size above 262144", before().head(262145, 1, "BROKEN").raw(Bytes(262145))},
        {"value 0", before().head(8, 0, "BROKEN").raw(data)},
        {"value 256", before().head(8, 256, "BROKEN").raw(data)},
        {"name length 0", before().head(8, 1, "").raw(data)},
        {"name length 256", before().head(8, 1, std::string(256, 'N')).raw(data)},
        {"data past the end", before().head(100, 1, "BROKEN").raw(data)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Database db = c.db;
        // The count of 3 includes LAST, so only the damaged head can stop the walk before it.
        db.section("LAST", data).count(3);
        open_legacy_database(write(db.bytes()), ctx);
        ASSERT_TRUE(ctx.is_open());
        EXPECT_EQ(find_legacy_section("FIRST", ctx), 8u);
        EXPECT_EQ(find_legacy_section("BROKEN", ctx), 0u);
        EXPECT_EQ(find_legacy_section("LAST", ctx), 0u);
        close(ctx);
    }
}

TEST_F(LegacyDatabaseTest, LargestSectionIsReadAndTheCountBoundsTheWalk)
{
    Bytes largest(262144, 0x5A);
    open_legacy_database(write(Database()
                                   .section("LARGEST", largest)
                                   .section("SECOND", filler(4, 1))
                                   .section("BEYOND COUNT", filler(4, 2))
                                   .count(2)
                                   .bytes()),
                         ctx);
    ASSERT_TRUE(ctx.is_open());
    EXPECT_EQ(find_legacy_section("LARGEST", ctx), 262144u);
    EXPECT_EQ(find_legacy_section("SECOND", ctx), 4u);
    // The header count of 2 ends the walk before the third section, which does exist in the file.
    EXPECT_EQ(find_legacy_section("BEYOND COUNT", ctx), 0u);
    EXPECT_EQ(legacy_section_bytes("LARGEST", 262144, ctx), largest);
}

TEST_F(LegacyDatabaseTest, TruncatedFileGivesNoSection)
{
    Bytes b = Database().section("A", filler(4, 1)).section("B", filler(300, 2)).bytes();
    // With one byte missing, B's data runs past the end of the file, so B is not found while A
    // still is.
    b.resize(b.size() - 1);
    open_legacy_database(write(b), ctx);
    ASSERT_TRUE(ctx.is_open());
    EXPECT_EQ(find_legacy_section("A", ctx), 4u);
    EXPECT_EQ(find_legacy_section("B", ctx), 0u);
}

} // namespace
