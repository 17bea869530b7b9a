// Faults of the records that reached the device or the site file: location
// lists with gaps, entries past the events, the SNMP reserved half-word,
// device texts outside 32..126, and changed flags left set by a load.
#include "be_fixture.h"
#include "config/qcall_config_file.h"
#include "config/record_text.h"
#include "config/working_config.h"
#include "record_bytes.h"
#include "section_fixture.h"
#include "support/temp_data_folder.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using recordtest::val;
using testfixture::be32_at;
using testfixture::ip_value;

namespace {

using Codes = std::vector<uint32_t>;
// Empty marker of the server and video overlay lists; the IP switch and SCTE-18 lists use 0.
constexpr uint32_t kNone = 0xFFFFFFFF;

// One list kind: validates one entry holding `codes` and reads back the count
// and the 32 codes.
struct LocationList {
    const char* name;
    uint32_t empty; // the list's marker of an empty place
    // Builds an entry with a usable address so that only the codes decide, runs that record's
    // validator, and returns the count with all 32 codes read back.
    std::pair<uint32_t, Codes> (*validate)(const Codes& codes);
};

// Reads the 32 codes through read, which copies each code by value through val.
template <class Entry, class Fill>
Codes codes_after(Entry& e, Fill&& read)
{
    Codes out(32);
    for (size_t i = 0; i < 32; ++i)
        out[i] = read(e, i);
    return out;
}

// The four list kinds are held to the same cases but differ in field names, count types and empty
// markers, so each row adapts one of them to LocationList.
const LocationList kLists[] = {
    {"IP switch", 0,
     [](const Codes& codes) {
         tIpDevEntry e{};
         e.address = ip_value(10, 0, 0, 1);
         e.port = 9100;
         for (size_t i = 0; i < 32; ++i)
             e.codes[i] = codes[i];
         ipdev_config::validate_entry(e);
         return std::pair{val(e.code_count), codes_after(e, [](tIpDevEntry& x, size_t i) { return val(x.codes[i]); })};
     }},
    {"server", kNone,
     [](const Codes& codes) {
         // empty_entry supplies the rest of the server entry; all 32 location places are then
         // overwritten by the copy.
         tDvs168Entry e = dvs168_config::empty_entry();
         e.address = ip_value(10, 0, 0, 1);
         e.port = 4000;
         std::copy(codes.begin(), codes.end(), e.locations);
         dvs168_config::validate_entry(e);
         return std::pair{e.location_count, Codes(std::begin(e.locations), std::end(e.locations))};
     }},
    {"SCTE-18 recipient", 0,
     [](const Codes& codes) {
         tScte18Entry e;
         scte18_config::set_entry_defaults(e);
         e.address = ip_value(10, 0, 0, 1);
         std::copy(codes.begin(), codes.end(), e.locations);
         scte18_config::validate_entry(e);
         // The count is widened to uint32_t so all four rows return the same pair type.
         return std::pair{uint32_t(e.location_count), Codes(std::begin(e.locations), std::end(e.locations))};
     }},
    {"video overlay", kNone,
     [](const Codes& codes) {
         tLumenDevice d = lumen_config::block_template();
         d.address = ip_value(10, 0, 0, 1);
         std::copy(codes.begin(), codes.end(), d.locations);
         lumen_config::validate_device(d);
         return std::pair{d.location_count, Codes(std::begin(d.locations), std::end(d.locations))};
     }},
};

// `head` followed by the list's empty marker up to 32 codes.
Codes filled(Codes head, uint32_t empty)
{
    // resize pads with the marker, and a head longer than 32 would be cut.
    head.resize(32, empty);
    return head;
}

} // namespace

TEST(LocationLists, ValidCodesMoveToTheFrontAndTheRestIsEmpty)
{
    struct Case {
        const char* what;
        Codes in; // the rest of the 32 places hold the list's empty marker
        uint32_t count;
        Codes out;
    };
    // 32 distinct valid codes, 1000 to 1031, must come back unchanged with count 32.
    Codes all(32);
    for (size_t i = 0; i < 32; ++i)
        all[i] = uint32_t(1000 + i);
    // Codes 500 to 99999 are valid and kept in order at the front, and the remaining places hold
    // the marker. A 0 in the first place stands alone: {0, 51059} gives the single code 0. A list
    // with no valid code also becomes {0} with count 1. A 0 after a valid code, as in the gaps
    // case, is dropped.
    const Case cases[] = {
        {"empty place first", {kNone, 51059}, 1, {51059}},
        {"codes at the edges", {499, 500, 99999, 100000}, 2, {500, 99999}},
        {"gaps between codes", {6000, kNone, 0, 7000, 12}, 2, {6000, 7000}},
        {"no restriction", {0, 51059}, 1, {0}},
        {"no valid code", {499, 100000}, 1, {0}},
        {"a full list", all, 32, all},
    };
    for (const LocationList& list : kLists) {
        for (const Case& c : cases) {
            // Both the count and all 32 places are compared, so anything left behind the last
            // valid code shows.
            const auto [count, codes] = list.validate(filled(c.in, list.empty));
            EXPECT_EQ(count, c.count) << list.name << ": " << c.what;
            EXPECT_EQ(codes, filled(c.out, list.empty)) << list.name << ": " << c.what;
        }
    }
}

TEST(LocationLists, UserLocationsCloseUp)
{
    tUserTable table;
    user_config::set_defaults(table);
    tUserEntry& e = table.entries[0];
    // User entries differ: 0 is dropped like an invalid code rather than standing alone, so {0,
    // 51059, 999, 6000} closes up to 51059, 6000 and then zeros.
    const uint32_t in[4] = {0, 51059, 999, 6000};
    for (size_t i = 0; i < 4; ++i)
        e.locations[i] = in[i];
    ASSERT_TRUE(user_config::validate_entry(e));
    const uint32_t want[4] = {51059, 6000, 0, 0};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(val(e.locations[i]), want[i]) << i;
}

TEST(LocationLists, IpSwitchPageCarriesTheValidCodeFirst)
{
    tIpDevList list{};
    tIpDevEntry e{};
    e.address = ip_value(10, 0, 0, 1);
    e.port = 9100;
    e.codes[0] = kNone;
    e.codes[1] = 51059;
    ASSERT_EQ(ipdev_config::put_entry(list, e, -1), 0);
    ipdev_config::validate(list);
    const auto page = ipdev_config::to_device_page(0, 1, list);
    // The page is a 16-byte front part and one 176-byte entry. Within the entry the count sits at
    // 44 and the codes start at 48, so the leading marker is gone and the place after 51059 is 0.
    ASSERT_EQ(page.size(), 16u + 176u);
    EXPECT_EQ(be32_at(page, 16 + 44), 1u);
    EXPECT_EQ(be32_at(page, 16 + 48), 51059u);
    EXPECT_EQ(be32_at(page, 16 + 52), 0u);
}

TEST(EventTable, EntriesPastTheEventsAreClearedFromTheDeviceAndTheSiteFile)
{
    auto t = std::make_unique<tEventTable>();
    eas_config::set_all_defaults(*t);
    std::vector<uint8_t> reply = eas_config::to_device(*t);
    // Entries are 24 bytes. From entry 62 to the end the reply is filled with 0x5A, and the parser
    // must leave those entries zeroed rather than copy the filler.
    std::fill(reply.begin() + 62 * 24, reply.end(), uint8_t(0x5A));
    ASSERT_TRUE(eas_config::from_device(*t, reply));
    EXPECT_EQ(recordtest::bytes_of(t->entries[62]), recordtest::Bytes(24, 0));
    EXPECT_EQ(recordtest::bytes_of(t->entries[63]), recordtest::Bytes(24, 0));

    testsupport::TempDataFolder dir;
    const std::string path = dir.file("site.cfg");
    recordtest::Bytes section = recordtest::bytes_of(*t);
    // The same filler in a stored section; after loading, the last 48 bytes, entries 62 and 63,
    // must be zero.
    std::fill(section.begin() + 62 * 24, section.end(), uint8_t(0x5A));
    fixture::write_site_file(path, {fixture::section(eas_config::kSection.magic_a, eas_config::kSection.magic_b, 1,
                                                      section)});
    config::reset_working_config();
    ASSERT_TRUE(qcall_config_file::load_site_file(path));
    const recordtest::Bytes loaded = recordtest::bytes_of(config::working_config().events.rec);
    EXPECT_EQ(recordtest::Bytes(loaded.begin() + 62 * 24, loaded.end()), recordtest::Bytes(48, 0));
}

TEST(SnmpConfig, ReservedHalfWordNeverReachesTheTrapKinds)
{
    tSnmpConfig rec;
    snmp_config::set_defaults(rec);
    tSnmpDestination d = snmp_config::destination_template();
    d.address = ip_value(10, 0, 0, 9);
    d.reserved2 = 0xBEEF;
    d.reserved10 = 0x1234;
    rec.destinations[0] = d;
    snmp_config::validate(rec);
    EXPECT_EQ(val(rec.destinations[0].reserved2), 0);
    EXPECT_EQ(val(rec.destinations[0].reserved10), 0);

    rec.destinations[0].reserved2 = 0xBEEF; // set again behind validation's back: the payload validates first
    const auto payload = snmp_config::to_device(rec);
    // Neither word carries 0xBEEF, and the port 162 sits in the upper half of the word at 32.
    EXPECT_EQ(be32_at(payload, 24), 0x27000000u);
    EXPECT_EQ(be32_at(payload, 32), 162u << 16);
}

TEST(DeviceTexts, BytesOutside32To126GoAsQuestionMarks)
{
    struct Case {
        std::string text;
        std::string sent;
    };
    const Case cases[] = {
        {std::string("a\0b", 3), "a?b"},
        {"a\x1f" "b", "a?b"},
        {"a\x7f" "b", "a?b"},
        {"a\xc8" "b", "a?b"},
        {" ~", " ~"},
    };
    for (const Case& c : cases) {
        // Through the helper every record uses, and through one record's payload.
        std::array<uint8_t, 6> field{};
        // The 0xEE fill shows that the terminating 0 is written, not left over.
        field.fill(0xEE);
        record_text::to_device(field, c.text);
        // Each byte outside 32..126, 0xC8 included, becomes one '?', so the sent text keeps its
        // length.
        EXPECT_EQ(std::string(field.begin(), field.begin() + long(c.sent.size())), c.sent);
        EXPECT_EQ(field[c.sent.size()], 0);

        tIpDevList list{};
        tIpDevEntry e{};
        e.address = ip_value(10, 0, 0, 1);
        e.port = 9100;
        record_text::set(e.name, c.text);
        ASSERT_EQ(ipdev_config::put_entry(list, e, -1), 0);
        const auto page = ipdev_config::to_device_page(0, 1, list);
        // In the IP switch page the entry's name starts 12 bytes into the entry and is read up to
        // 32 bytes.
        EXPECT_EQ(testfixture::text_at(page, 16 + 12, 32), c.sent);
    }
}

TEST(SiteFileLoad, EventServerAndSnmpLoadersClearTheirFlagOnAnAbsentOrOtherVersionSection)
{
    testsupport::TempDataFolder dir;
    const std::string path = dir.file("site.cfg");
    struct Flag {
        const char* name;
        bool& (*flag)();
        const SectionId* section;
    };
    const Flag flags[] = {
        {"events", []() -> bool& { return config::working_config().events.modified; }, &eas_config::kSection},
        {"servers", []() -> bool& { return config::working_config().dvs168.modified; }, &dvs168_config::kSection},
        {"SNMP", []() -> bool& { return config::working_config().snmp.modified; }, &snmp_config::kSection},
    };
    for (const Flag& f : flags) {
        // Absent: a file with another record's section only; then the section under a later version.
        const auto other = &f == &flags[0] ? snmp_config::kSection : eas_config::kSection;
        for (const auto& section :
             {fixture::section(other.magic_a, other.magic_b, other.version, recordtest::Bytes(other.size, 0)),
              fixture::section(f.section->magic_a, f.section->magic_b, f.section->version + 1,
                               recordtest::Bytes(f.section->size, 0))}) {
            fixture::write_site_file(path, {section});
            config::reset_working_config();
            // Set before each load, so only the loader can clear it.
            f.flag() = true;
            ASSERT_TRUE(qcall_config_file::load_site_file(path));
            EXPECT_FALSE(f.flag()) << f.name;
        }
    }
}
