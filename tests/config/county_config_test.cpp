/*
 * Tests the county table routines: the reference FIPS state and county lists, per-entry
 * validation, packing to and unpacking from the device's county block, the older firmware page and
 * older database formats, name and code lookups, adding, removing and text building, and the
 * site-file round trip. The helpers build entries and the expected device bytes by hand from the
 * layout, so an encoding mistake in the code under test cannot hide behind the same mistake in the
 * expectation. Each plain test starts from a zeroed table. The site-file fixture resets the shared
 * working configuration before every test.
 */
#include "config/county_config.h"
#include "config/record_family.h"
#include "config/working_config.h"
#include "record_bytes.h"
#include "support/temp_data_folder.h"

#include <gtest/gtest.h>

using namespace recordtest;

namespace {

// Builds an entry whose state is derived from the code, so 51059 gives state 51. The default parts
// value 511 is 0x1FF, which validation treats as the full mask.
tCountyEntry county(uint32_t fips, uint16_t parts = 511, uint32_t value = 0)
{
    tCountyEntry e{};
    e.fips = fips;
    e.state = uint16_t(fips / 1000);
    e.parts = parts;
    e.value = value;
    return e;
}

// Writes the low n bytes of v big-endian, most significant first, so v = 0x00020003 with n = 4
// gives 00 02 00 03.
void put_be(Bytes& b, size_t at, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * (n - 1 - i)));
}

// One slot of the device's county block, written out from the layout.
Bytes slot(uint32_t fips, uint16_t state, uint16_t parts, uint32_t value)
{
    // The slot is 24 bytes: code at 0 (4 bytes), state at 4 (2 bytes), parts at 6 (2 bytes) and
    // value at 8 (4 bytes). The remaining bytes stay zero.
    Bytes b(24, 0);
    put_be(b, 0, fips, 4);
    put_be(b, 4, state, 2);
    put_be(b, 6, parts, 2);
    put_be(b, 8, value, 4);
    return b;
}

Bytes block(uint8_t count, uint8_t licence, std::initializer_list<Bytes> slots)
{
    // The four header bytes carry the used count at offset 1 and the licence slot at offset 3.
    // Padding to 1540 leaves room for 64 slots of 24 bytes after the header.
    Bytes b{0, count, 0, licence};
    for (const Bytes& s : slots)
        b.insert(b.end(), s.begin(), s.end());
    b.resize(1540, 0);
    return b;
}

} // namespace

TEST(FipsTables, BuiltFromThePublishedList)
{
    const auto states = eas_fips::states();
    const auto rows = eas_fips::counties();
    // The list is expected to hold 75 states and one state-wide "All of" row per state on top of
    // the 3235 county rows.
    ASSERT_EQ(states.size(), 75u);
    EXPECT_EQ(rows.size(), 3235u + 75u);
    for (size_t i = 1; i < rows.size(); ++i)
        ASSERT_LT(rows[i - 1].fips, rows[i].fips) << i;
    for (size_t i = 1; i < states.size(); ++i)
        ASSERT_LT(states[i - 1].number, states[i].number);
    for (const auto& s : states) {
        // The first row of each state must be its state-wide row, with code number * 1000 and an
        // empty state code.
        const auto& first = rows[s.first_row];
        EXPECT_EQ(first.fips, s.number * 1000u) << s.name;
        EXPECT_EQ(first.state, s.number);
        EXPECT_EQ(first.name, "All of " + std::string(s.name));
        EXPECT_TRUE(first.code.empty());
        // These state numbers stand for areas without counties, so no row of the same state may
        // follow their state-wide row.
        const bool areas_only = s.number == 64 || s.number == 68 || s.number == 70 || s.number == 57 ||
            s.number >= 91;
        const bool next_same = s.first_row + 1u < rows.size() && rows[s.first_row + 1].state == s.number;
        if (areas_only) {
            EXPECT_FALSE(next_same) << s.number;
        }
    }
    // The numbers skipped in the state numbering must not appear at all.
    for (int missing : {3, 7, 14, 43, 52, 62, 63, 67, 71, 76, 95, 99})
        EXPECT_EQ(std::count_if(states.begin(), states.end(), [&](const auto& s) { return s.number == missing; }), 0)
            << missing;
    // The find_if result is dereferenced unchecked, so this relies on TX, 94 and 77 being present.
    const auto& tx = *std::find_if(states.begin(), states.end(), [](const auto& s) { return s.code == "TX"; });
    EXPECT_EQ(tx.name, "Texas");
    EXPECT_EQ(rows[tx.first_row + 1].name, "Anderson County");
    EXPECT_EQ(rows[tx.first_row + 1].code, "TX");
    const auto& lake = *std::find_if(states.begin(), states.end(), [](const auto& s) { return s.number == 94; });
    EXPECT_EQ(lake.name, "Lake St. Clair");
    const auto& gulf = *std::find_if(states.begin(), states.end(), [](const auto& s) { return s.number == 77; });
    EXPECT_EQ(gulf.name, "Gulf of Mexico and along the US Gulf Coast from the Mexican border to Bonita Beach FL");
}

TEST(CountyConfig, EntryValidation)
{
    struct Case {
        uint32_t fips;
        bool kept;
    };
    // Codes from 1000 through 99999 are kept. Below that range (999, 0) or above it (100000), the
    // whole 24-byte entry is zeroed.
    const Case cases[] = {{999, false}, {1000, true}, {99999, true}, {100000, false}, {0, false}};
    for (const Case& c : cases) {
        tCountyTable t{};
        tCountyEntry& e = t.entries[7];
        e = county(c.fips, 0xFFFF, 0xABCD);
        e.state = 3;
        e.reserved12 = 5;
        e.flag16 = 1;
        e.flag17 = 1;
        e.reserved18[0] = 9;
        // Validates only entry 7. For a kept code, it rewrites state from the code (3 becomes fips
        // / 1000), masks parts from 0xFFFF down to 0x1FF, and keeps value. It also clears
        // reserved12 and both flags but leaves reserved18 alone.
        county_config::validate(t, 7);
        if (!c.kept) {
            EXPECT_EQ(bytes_of(e), Bytes(24, 0)) << c.fips;
            continue;
        }
        EXPECT_EQ(val(e.state), c.fips / 1000);
        EXPECT_EQ(val(e.parts), 0x1FF);
        EXPECT_EQ(val(e.value), 0xABCDu);
        EXPECT_EQ(val(e.reserved12), 0u);
        EXPECT_EQ(e.flag16, 0);
        EXPECT_EQ(e.flag17, 0);
        EXPECT_EQ(e.reserved18[0], 9);
    }

    // Every routine covers all 64 entries, the last one included.
    tCountyTable t{};
    // Code 5 is invalid, so validating the whole table must clear entry 63.
    t.entries[63] = county(5);
    t.entries[62] = county(51059);
    county_config::validate(t);
    EXPECT_EQ(val(t.entries[63].fips), 0u);
    county_config::clear(t, 62);
    EXPECT_EQ(val(t.entries[62].fips), 0u);
    t.entries[63] = county(51059);
    // Passing 64 as the index clears every entry. The table is 64 × 24 = 1536 bytes.
    county_config::clear(t, 64);
    EXPECT_EQ(bytes_of(t), Bytes(1536, 0));
}

TEST(CountyConfig, ToDeviceSendsUsedEntriesPacked)
{
    tCountyTable t{};
    // Even an empty table is sent with count byte 1 and an all-zero slot area.
    EXPECT_EQ(county_config::to_device(t), block(1, 0, {}));

    // Used entries 2, 5 and 63 go out packed into slots 0 to 2 in index order, with count 3 and
    // licence 0.
    t.entries[2] = county(51059, 0x0011, 0x00020003);
    t.entries[2].flag16 = 1; // cleared by validation before sending
    t.entries[5] = county(1000, 511);
    t.entries[63] = county(51061, 0);
    EXPECT_EQ(county_config::to_device(t),
              block(3, 0, {slot(51059, 51, 0x11, 0x20003), slot(1000, 1, 511, 0), slot(51061, 51, 0, 0)}));
}

TEST(CountyConfig, FromDeviceStoresPackedAndSwapsTheLicence)
{
    const Bytes free_slot(24, 0);
    // Slots: 0 free, 1 Fairfax, 2 free, 3 Fauquier; the licence is slot 3.
    const Bytes reply = block(2, 3, {free_slot, slot(51059, 51, 3, 7), free_slot, slot(51061, 0, 0x3FF, 8)});
    tCountyTable t{};
    t.entries[9] = county(36071);
    ASSERT_TRUE(county_config::from_device(t, reply));
    // Fauquier, from the licence slot, lands in entry 0. Its state 0 is rewritten to 51 and its
    // parts 0x3FF are masked to 0x1FF. Fairfax follows as the next used slot.
    EXPECT_EQ(val(t.entries[0].fips), 51061u);
    EXPECT_EQ(val(t.entries[0].state), 51);
    EXPECT_EQ(val(t.entries[0].parts), 0x1FF);
    EXPECT_EQ(val(t.entries[0].value), 8u);
    EXPECT_EQ(val(t.entries[1].fips), 51059u);
    EXPECT_EQ(val(t.entries[1].parts), 3);
    // Entry 9 was set before the read and ends up cleared, so the device reply replaces the whole
    // table rather than merging into it.
    EXPECT_EQ(val(t.entries[9].fips), 0u);

    struct Case {
        uint8_t licence;
        uint32_t first;
    };
    // A licence naming a free slot, slot 0 or no slot keeps entry 0 as read.
    for (const Case& c : {Case{2, 51059}, Case{0, 51059}, Case{1, 51059}, Case{64, 51059}, Case{200, 51059}}) {
        Bytes r = reply;
        r[3] = c.licence;
        ASSERT_TRUE(county_config::from_device(t, r));
        EXPECT_EQ(val(t.entries[0].fips), c.first) << int(c.licence);
    }

    const tCountyTable before = t;
    // A reply one byte short of 1540 is refused and the table is left untouched.
    EXPECT_FALSE(county_config::from_device(t, Bytes(reply.begin(), reply.end() - 1)));
    EXPECT_EQ(bytes_of(t), bytes_of(before));
}

TEST(CountyConfig, OlderFirmwarePage)
{
    // Page 0 carries its entry at offset 7, while later pages carry theirs at offset 0. Within an
    // entry, the code is at +0, parts at +8 and a flag byte at +52. The value is split into a low
    // half at +54 and a high half at +56, so 0x0002 and 0x0001 make 0x00010002.
    Bytes reply(96, 0);
    put_be(reply, 7 + 0, 51059, 4);
    put_be(reply, 7 + 8, 0x0101, 2);
    reply[7 + 52] = 1;
    put_be(reply, 7 + 54, 0x0002, 2);
    put_be(reply, 7 + 56, 0x0001, 2);
    tCountyTable t{};
    ASSERT_TRUE(county_config::from_device_page(0, reply, t));
    EXPECT_EQ(val(t.entries[0].fips), 51059u);
    EXPECT_EQ(val(t.entries[0].parts), 0x101);
    EXPECT_EQ(val(t.entries[0].value), 0x00010002u);
    EXPECT_EQ(t.entries[0].flag16, 0); // cleared by validation

    Bytes later(96, 0);
    put_be(later, 0, 36071, 4);
    ASSERT_TRUE(county_config::from_device_page(63, later, t));
    EXPECT_EQ(val(t.entries[63].fips), 36071u);
    const tCountyTable before = t;
    // Page numbers outside 0 to 63 and a page shorter than 96 bytes are refused without changing
    // the table.
    EXPECT_FALSE(county_config::from_device_page(64, later, t));
    EXPECT_FALSE(county_config::from_device_page(-1, later, t));
    EXPECT_FALSE(county_config::from_device_page(63, Bytes(95, 0), t));
    EXPECT_EQ(bytes_of(t), bytes_of(before));
}

TEST(CountyConfig, FipsLookups)
{
    // An empty name with start row 0 searches the whole list by code alone.
    const auto row_of = [](uint32_t fips) { return county_config::find_county({}, fips, 0); };
    const auto rows = eas_fips::counties();
    const auto virginia = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.fips == 51000; });
    // find_state returns the row index of the state's "All of" row. A state code matches
    // regardless of case ("va"). An unknown code or number gives 0.
    EXPECT_EQ(county_config::find_state(51, ""), int(virginia - rows.begin()));
    EXPECT_EQ(county_config::find_state(0, "va"), county_config::find_state(51, ""));
    EXPECT_EQ(county_config::find_state(0, "ZZ"), 0);
    EXPECT_EQ(county_config::find_state(3, ""), 0);

    EXPECT_EQ(row_of(51059).name, "Fairfax County");
    EXPECT_EQ(row_of(51059).code, "VA");
    EXPECT_EQ(row_of(51000).name, "All of Virginia");
    EXPECT_EQ(row_of(51998).fips, 0u);
    EXPECT_EQ(county_config::find_county({}, 36071, county_config::find_state(36, "")).fips, 36071u);
    // The search starts at the given row, so a code whose row lies before row 3000 is not found.
    EXPECT_EQ(county_config::find_county({}, 1001, 3000).fips, 0u); // the start row lies past it

    struct Case {
        const char* name;
        uint32_t fips;
    };
    // A bare name takes the first match in code order. A ", XX" suffix restricts the match to that
    // state, matching ignores case, and an unknown or wrong state gives code 0.
    const Case cases[] = {
        {"Orange County", 6059},     // first of that name in code order
        {"Orange County, NY", 36071}, {"orange COUNTY, ny", 36071}, {"Orange County, ZZ", 0},
        {"Fairfax County, MD", 0},   {"Nowhere County", 0},       {"All of Texas", 48000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(county_config::find_county(c.name, 0, 0).fips, c.fips) << c.name;
}

TEST(CountyConfig, FindEntryNeverMatchesAFreeSlot)
{
    tCountyTable t{};
    t.entries[4] = county(36071);
    // find_entry returns the index of the used entry matching by name or by code, and -1
    // otherwise.
    EXPECT_EQ(county_config::find_entry(t, "Orange County, NY", 0, 0), 4);
    EXPECT_EQ(county_config::find_entry(t, "", 0, 36071), 4);
    EXPECT_EQ(county_config::find_entry(t, "No Such Place", 0, 0), -1);
    EXPECT_EQ(county_config::find_entry(t, "", 0, 51059), -1);
}

TEST(CountyConfig, AddRemoveAndTexts)
{
    tCountyTable t{};
    // add_county takes the first free entry, or replaces the entry that already holds the same
    // code. An invalid code gives -1.
    EXPECT_EQ(county_config::add_county(county(51059, 3), t), 0);
    EXPECT_EQ(county_config::add_county(county(36071, 0), t), 1);
    EXPECT_EQ(county_config::add_county(county(51059, 0x1FF), t), 0); // replaces
    EXPECT_EQ(val(t.entries[0].parts), 0x1FF);
    EXPECT_EQ(county_config::add_county(county(999), t), -1);
    // Parts 0x1FF reads as all subdivisions and parts 0 as empty text. A code not in the table
    // also gives empty text.
    EXPECT_EQ(county_config::county_part_text(51059, t), "All subdivisions");
    EXPECT_EQ(county_config::county_part_text(36071, t), "");
    t.entries[1].parts = 0x111;
    EXPECT_EQ(county_config::county_part_text(36071, t), "Northwest, Central, Southeast");
    EXPECT_EQ(county_config::county_part_text(6059, t), "");

    const uint32_t codes[] = {51059, 12, 6059, 36071};
    // Codes in the table appear by name. Valid codes not in the table appear as numbers, and 12
    // (below 1000) is left out. When no code yields text, the result is "All Locations".
    EXPECT_EQ(county_config::location_text(4, codes, t), "Fairfax County, 6059, Orange County");
    EXPECT_EQ(county_config::location_text(1, std::span(codes).subspan(1), t), "All Locations");
    EXPECT_EQ(county_config::location_text(0, codes, t), "All Locations");

    county_config::remove_county(51059, t);
    EXPECT_EQ(val(t.entries[0].fips), 0u);
    // After the removal, entry 0 is free again and is reused first.
    EXPECT_EQ(county_config::add_county(county(1000), t), 0); // the first free entry

    tCountyTable full{};
    for (int i = 0; i < 64; ++i)
        full.entries[i] = county(1001 + uint32_t(i));
    const tCountyTable before = full;
    // With all 64 entries in use, the add fails and leaves the table byte for byte as it was.
    EXPECT_EQ(county_config::add_county(county(2000), full), -1);
    EXPECT_EQ(bytes_of(full), bytes_of(before));
}

TEST(CountyConfig, OlderDatabaseCounties)
{
    // The older section is 64 records of 98 bytes, little-endian. Each record holds the code at 0,
    // parts at 8, the value's low half at 56 and high half at 58, and a licence byte at 96.
    Bytes section(64 * 98, 0);
    const auto put = [&](int k, uint32_t fips, uint16_t parts, uint16_t lo, uint16_t hi, uint16_t licence) {
        Bytes& b = section;
        const size_t at = size_t(k) * 98;
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(fips >> (8 * i));
        b[at + 8] = uint8_t(parts);
        b[at + 9] = uint8_t(parts >> 8);
        b[at + 56] = uint8_t(lo);
        b[at + 57] = uint8_t(lo >> 8);
        b[at + 58] = uint8_t(hi);
        b[at + 59] = uint8_t(hi >> 8);
        b[at + 96] = uint8_t(licence);
    };
    put(0, 51059, 1, 0, 0, 0);
    put(2, 36071, 0x3FF, 5, 1, 1); // the county of licence
    put(63, 51061, 0, 0, 0, 1);
    put(5, 70, 0, 0, 0, 0);        // no valid code

    tCountyTable t{};
    std::array<uint32_t, 64> codes{};
    county_config::load_legacy(t, codes, section);
    // Record 2, the first with its licence byte set, swaps with entry 0, so Fairfax moves to index
    // 2. Record 63 also has the byte set but stays in place. The value halves 5 and 1 make
    // 0x10005.
    EXPECT_EQ(val(t.entries[0].fips), 36071u);
    EXPECT_EQ(val(t.entries[0].parts), 0x1FF);
    EXPECT_EQ(val(t.entries[0].value), 0x10005u);
    EXPECT_EQ(val(t.entries[0].state), 36);
    EXPECT_EQ(val(t.entries[2].fips), 51059u);
    EXPECT_EQ(val(t.entries[63].fips), 51061u);
    // The invalid code 70 leaves entry 5 empty, yet codes keeps every record's raw code, 70
    // included.
    EXPECT_EQ(val(t.entries[5].fips), 0u);
    EXPECT_EQ(codes[0], 51059u);
    EXPECT_EQ(codes[2], 36071u);
    EXPECT_EQ(codes[5], 70u);

    // A section one byte short leaves an all-zero table.
    county_config::load_legacy(t, codes, Bytes(64 * 98 - 1, 0));
    EXPECT_EQ(bytes_of(t), Bytes(1536, 0));
}

class CountySiteFile : public ::testing::Test {
protected:
    testsupport::TempDataFolder dir;
    std::string path = dir.file("c.cfg");
    void SetUp() override { config::reset_working_config(); }
};

TEST_F(CountySiteFile, ShortSectionFillsTheFirstEntriesOnly)
{
    auto& w = config::working_config().counties;
    w.rec.entries[0] = county(51059);
    w.rec.entries[63] = county(36071);
    w.modified = true;
    // A save clears the modified flag, and the reload restores entry 63.
    ASSERT_TRUE(qcall_config_file::save_site_file(path));
    EXPECT_FALSE(w.modified);
    config::reset_working_config();
    ASSERT_TRUE(qcall_config_file::load_site_file(path));
    EXPECT_EQ(val(w.rec.entries[63].fips), 36071u);

    const tCountyEntry one = county(1000);
    qcall_config_file::tConfigFileContext ctx;
    qcall_config_file::create(path, ctx);
    // This writes a file whose county section holds only one 24-byte entry.
    ASSERT_EQ(record_family::write_record(ctx, path, false, county_config::kSection, bytes::of(one)),
              qcall_config_file::WriteResult::written);
    qcall_config_file::close(ctx);
    // The previous site's counties must not survive behind the short section.
    w.rec.entries[1] = county(6059);
    ASSERT_TRUE(qcall_config_file::load_site_file(path));
    // Loading the short section fills entry 0 and zeroes every later entry, including entry 1 set
    // in memory just before the load.
    EXPECT_EQ(val(w.rec.entries[0].fips), 1000u);
    EXPECT_EQ(val(w.rec.entries[1].fips), 0u);
    EXPECT_EQ(val(w.rec.entries[63].fips), 0u);
}
