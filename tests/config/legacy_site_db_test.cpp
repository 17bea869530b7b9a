/*
 * Checks read_legacy_site_database, which fills a vector of tLegacySiteRow from an older site list
 * file and returns how many rows it read. The file is a header followed by 128-byte rows, and the
 * header's text and version decide whether any row is read. Reading ends at the first unusable
 * row, after 127 rows or at a partial row, and the first row is turned into the base system.
 */
#include "config/legacy_site_db.h"
#include "config/record_text.h"

#include "legacy_db_builder.h"
#include "record_bytes.h"
#include "support/temp_data_folder.h"

#include <gtest/gtest.h>

using namespace qcall_config_file;
using legacydb::Bytes;
using legacydb::site_row;

namespace {

std::vector<Bytes> sites(size_t n)
{
    // Later rows get site numbers i % 255 + 1, always 1 to 255, so none of them ends the reading.
    std::vector<Bytes> rows{site_row(77, "Base")}; // the first row's number and name are replaced
    for (size_t i = 1; i < n; ++i)
        rows.push_back(site_row(uint16_t(i % 255 + 1), "Site " + std::to_string(i)));
    return rows;
}

class LegacySiteDatabaseTest : public ::testing::Test {
protected:
    int read(const Bytes& file, const std::string& name = "QDsites.dat")
    {
        legacydb::write_file(home.file(name), file);
        // Always reads "QDsites.dat" whatever name the file was written under, so a file written
        // as "QDSITES.DAT" is found only if the lookup ignores case.
        return read_legacy_site_database(home.file("QDsites.dat"), rows);
    }

    testsupport::TempDataFolder home;
    std::vector<tLegacySiteRow> rows;
};

TEST_F(LegacySiteDatabaseTest, EveryFullRowIsRead)
{
    struct Case {
        const char* what;
        Bytes file;
        int expected;
    };
    auto with_tail = [](Bytes b, size_t extra) {
        b.resize(b.size() + extra, 0x55);
        return b;
    };
    // A partial tail is ignored and a 128th row is not read; versions 0 and 5 and the
    // configuration-database header give no rows.
    const Case cases[] = {
        {"header only", legacydb::site_database({}), 0},
        {"one byte short of a row", with_tail(legacydb::site_database({}), 127), 0},
        {"one row", legacydb::site_database(sites(1)), 1},
        {"three rows", legacydb::site_database(sites(3)), 3},
        {"two rows and a part", with_tail(legacydb::site_database(sites(2)), 100), 2},
        {"127 rows", legacydb::site_database(sites(127)), 127},
        {"128 rows", legacydb::site_database(sites(128)), 127},
        {"QuorDECK text, version 4", legacydb::site_database(sites(2), legacydb::kDeckSites, 4), 2},
        {"version 0", legacydb::site_database(sites(2), legacydb::kCallSites, 0), 0},
        {"version 5", legacydb::site_database(sites(2), legacydb::kCallSites, 5), 0},
        {"configuration database text", legacydb::site_database(sites(2), legacydb::kDeckHeader), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read(c.file), c.expected);
        EXPECT_EQ(rows.size(), size_t(c.expected));
    }
    // A file that is not there gives 0 and no rows.
    EXPECT_EQ(read_legacy_site_database(home.file("absent.dat"), rows), 0);
    EXPECT_TRUE(rows.empty());
}

TEST_F(LegacySiteDatabaseTest, FirstRowIsTheBaseSystem)
{
    // Base-system row: site number 77 at 0, the word 59911 at 2, a byte at 50 and an old name at
    // 96.
    auto first = legacydb::Row(128).le16(0, 77).le16(2, 59911).text(96, "Old Base Name").u8(50, 0xAB).b;
    ASSERT_EQ(read(legacydb::site_database({first, site_row(3, "North")})), 2);
    EXPECT_EQ(recordtest::val(rows[0].site_number), 0);
    EXPECT_EQ(record_text::peek(rows[0].name), kLegacyPrimaryName);
    // data starts at row offset 2, so data[0] is the low byte of 59911 and data[48] is the byte at
    // 50.
    EXPECT_EQ(rows[0].data[0], uint8_t(59911 & 0xFF)); // the rest of the row as it stands
    EXPECT_EQ(rows[0].data[48], 0xAB);
    EXPECT_EQ(recordtest::val(rows[1].site_number), 3);
    EXPECT_EQ(record_text::peek(rows[1].name), "North");
}

TEST_F(LegacySiteDatabaseTest, ReadingStopsAtTheFirstUnusableRow)
{
    struct Case {
        const char* what;
        Bytes bad;
    };
    const Case cases[] = {
        {"empty row", Bytes(128, 0)},
        {"site number 0", site_row(0, "Zero")},
        {"site number 256", site_row(256, "Big")},
        {"no name", site_row(9, "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The bad third row ends the reading, so the valid fourth row is never reached.
        EXPECT_EQ(read(legacydb::site_database({site_row(1, "A"), site_row(2, "B"), c.bad, site_row(4, "D")})), 2);
    }
}

TEST_F(LegacySiteDatabaseTest, NamesAtTheirLongest)
{
    const std::string longest(31, 'N');
    auto overlong = site_row(6, "");
    // The name field at 96 is a length byte and 31 characters; a length of 200 is cut to 31,
    // taking bytes 97 to 127.
    overlong[96] = 200; // a length beyond the field
    for (size_t i = 97; i < 128; ++i)
        overlong[i] = 'L';
    ASSERT_EQ(read(legacydb::site_database({site_row(1, "A"), site_row(5, longest), overlong})), 3);
    EXPECT_EQ(record_text::peek(rows[1].name), longest);
    EXPECT_EQ(rows[2].name[0], 31);
    EXPECT_EQ(record_text::peek(rows[2].name), std::string(31, 'L'));
}

TEST_F(LegacySiteDatabaseTest, FileOnDiskIsFoundWhateverItsCase)
{
    EXPECT_EQ(read(legacydb::site_database(sites(2)), "QDSITES.DAT"), 2);
}

} // namespace
