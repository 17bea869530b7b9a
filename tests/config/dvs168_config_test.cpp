/*
 * Checks the DVS168 server list through its public functions: defaults, validation of single
 * entries and whole lists, slot management keyed by address and port, the paged byte layouts
 * exchanged with the device for the EAC, DCM and middleware kinds, loading of a legacy section,
 * and the round trip through the site configuration file. Each test builds its own tDvs168List
 * from set_defaults and fills slots with the server helper, so results depend only on calls made
 * in that test. The download test threads one write index through the EAC, DCM and middleware
 * readers in that order, each appending after the slots the previous reader filled. Site-file
 * tests reset the shared working configuration before each case.
 */
#include "be_fixture.h"
#include "config/dvs168_config.h"
#include "config/qcall_config_file.h"
#include "config/record_family.h"
#include "config/record_text.h"
#include "config/working_config.h"
#include "support/temp_data_folder.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace dvs168_config;
using testfixture::be16_at;
using testfixture::be32_at;
using testfixture::ip_value;
using testfixture::text_at;

namespace {

// Three distinct unicast addresses used as server keys; none is 0 or all ones, which validation
// treats as an empty slot.
constexpr uint32_t kIpA = ip_value(10, 0, 0, 5);
constexpr uint32_t kIpB = ip_value(192, 168, 1, 20);
constexpr uint32_t kIpC = ip_value(172, 16, 3, 4);

// Starts from empty_entry so every field not passed in keeps its template value; the default name
// lets tests ignore names.
tDvs168Entry server(uint32_t address, uint32_t port, uint32_t flags = 0, const char* name = "srv")
{
    tDvs168Entry e = empty_entry();
    e.address = address;
    e.port = port;
    e.flags = flags;
    record_text::set(e.name, name);
    return e;
}

// set_defaults puts the empty template in every slot and zeroes enabled and count, as the first
// test checks.
tDvs168List empty_list()
{
    tDvs168List rec;
    set_defaults(rec);
    return rec;
}

} // namespace

TEST(Dvs168Defaults, EmptyEntryTemplate)
{
    const tDvs168List rec = empty_list();
    EXPECT_EQ(rec.enabled, 0u);
    EXPECT_EQ(rec.count, 0u);
    // Every slot must carry the same template: port 4098, fixed 8000, one location of code 0 and
    // the rest filled with 0xFFFFFFFF, shown here by index 31.
    for (const auto& e : rec.entries) {
        EXPECT_EQ(e.port, 4098u);
        EXPECT_EQ(e.fixed, 8000u);
        EXPECT_EQ(e.location_count, 1u);
        EXPECT_EQ(e.locations[0], 0u);
        EXPECT_EQ(e.locations[31], 0xFFFFFFFFu);
        EXPECT_EQ(e.address, 0u);
    }
}

TEST(Dvs168Validate, EntryRules)
{
    // Each case sets address, port, flags and field12, then either expects a full reset to
    // empty_entry or checks field12, the masked flags and fixed. Middleware field12 keeps 9 while
    // 0 and 10 both become 1; a non-middleware entry gets its address in field12, as in the port
    // 65535 and EAS duration rows.
    struct Case {
        const char* what;
        uint32_t address, port, flags, field12;
        uint32_t want_field12, want_flags;
        bool reset;
    } cases[] = {
        {"address 0", 0, 80, 1, 0, 0, 0, true},
        {"broadcast", 0xFFFFFFFF, 80, 1, 0, 0, 0, true},
        {"port 0", kIpA, 0, 1, 0, 0, 0, true},
        {"port 65536", kIpA, 65536, 1, 0, 0, 0, true},
        {"port 65535", kIpA, 65535, 0, 7, kIpA, 0, false},
        {"middleware token 0", kIpA, 1, kFlagMiddleware, 0, 1, kFlagMiddleware, false},
        {"middleware token 10", kIpA, 1, kFlagMiddleware, 10, 1, kFlagMiddleware, false},
        {"middleware token 9", kIpA, 1, kFlagMiddleware, 9, 9, kFlagMiddleware, false},
        {"flags masked", kIpA, 1, 0xFFFFFFFF, 3, 3, 0xE000001F, false},
        {"eac field 12 is the address", kIpB, 1, kFlagUseEasDuration, 12345, kIpB, kFlagUseEasDuration, false},
    };
    for (const auto& c : cases) {
        tDvs168Entry e = server(c.address, c.port, c.flags);
        e.field12 = c.field12;
        // Any value other than 8000 works here; each surviving case expects validation to restore
        // fixed to 8000.
        e.fixed = 1;
        validate_entry(e);
        if (c.reset) {
            // A rejected entry must equal empty_entry byte for byte, so validation resets every
            // field, name and field12 included, not just the address.
            EXPECT_EQ(std::memcmp(&e, &empty_entry(), sizeof e), 0) << c.what;
            continue;
        }
        EXPECT_EQ(e.field12, c.want_field12) << c.what;
        EXPECT_EQ(e.flags, c.want_flags) << c.what;
        EXPECT_EQ(e.fixed, 8000u) << c.what;
    }
}

TEST(Dvs168Validate, LocationCountAndReservedTexts)
{
    tDvs168Entry e = server(kIpA, 2000);
    const uint32_t codes[] = {499, 500, 99999, 100000, 0xFFFFFFFF};
    // Pre-filling with the filler value leaves the five codes below as the only candidates
    // validation can keep.
    std::fill(std::begin(e.locations), std::end(e.locations), 0xFFFFFFFF);
    std::copy(std::begin(codes), std::end(codes), e.locations);
    record_text::set(e.reserved_text1, "keep?");
    record_text::set(e.reserved_text2, "keep?");
    // Trace: 499 and 100000 fall outside the accepted span and 0xFFFFFFFF is filler, so 500 and
    // 99999 move to the front, count becomes 2, and both reserved texts are emptied because
    // kFlagKeepReserved is absent.
    validate_entry(e);
    EXPECT_EQ(e.location_count, 2u);
    EXPECT_EQ(e.locations[0], 500u);
    EXPECT_EQ(e.locations[1], 99999u);
    EXPECT_EQ(e.locations[2], 0xFFFFFFFFu);
    EXPECT_EQ(record_text::peek(e.reserved_text1), "");
    EXPECT_EQ(record_text::peek(e.reserved_text2), "");

    e.locations[0] = 0;
    // Setting kFlagKeepReserved is what lets reserved_text2 survive this second pass.
    e.flags = kFlagKeepReserved;
    record_text::set(e.reserved_text2, "kept");
    validate_entry(e);
    EXPECT_EQ(e.location_count, 1u);
    EXPECT_EQ(record_text::peek(e.reserved_text2), "kept");

    // When no code is valid, validation falls back to the template's single location 0 rather than
    // leaving a count of zero.
    std::fill(std::begin(e.locations), std::end(e.locations), 100000u);
    validate_entry(e);
    EXPECT_EQ(e.location_count, 1u);
    EXPECT_EQ(e.locations[0], 0u);
}

TEST(Dvs168Validate, CountsSlotsWithAnAddress)
{
    tDvs168List rec = empty_list();
    rec.entries[3] = server(kIpA, 80);
    rec.entries[7] = server(kIpB, 99999); // invalid port: reset
    rec.entries[9] = server(kIpC, 81);
    // validate resets slot 7 because its port exceeds 65535, counts only slots still holding an
    // address (2), and sets enabled because that count is non-zero.
    validate(rec);
    EXPECT_EQ(rec.count, 2u);
    EXPECT_EQ(rec.enabled, 1u);
    EXPECT_EQ(rec.entries[7].address, 0u);
}

TEST(Dvs168List, PutFindCompactDelete)
{
    tDvs168List rec = empty_list();
    // put_entry refuses address 0 or port 0 with -1; an explicit slot is honoured, and -1 picks
    // the first free slot, here 0.
    EXPECT_EQ(put_entry(rec, server(0, 80), -1), -1);
    EXPECT_EQ(put_entry(rec, server(kIpA, 0), -1), -1);
    EXPECT_EQ(put_entry(rec, server(kIpA, 80), 5), 5);
    EXPECT_EQ(put_entry(rec, server(kIpB, 80), -1), 0);
    // The same address and port replace the entry although slot 1 is free.
    EXPECT_EQ(put_entry(rec, server(kIpA, 80, 0, "new"), -1), 5);
    EXPECT_EQ(record_text::peek(rec.entries[5].name), "new");
    EXPECT_EQ(rec.count, 2u);
    EXPECT_EQ(rec.enabled, 1u);
    // Port compare on the low 16 bits.
    EXPECT_EQ(find_by_address(rec, -1, kIpA, 80 + 65536), -1); // invalid port
    EXPECT_EQ(find_by_address(rec, -1, kIpA, 80), 5);
    // The second argument is the slot to search after: -1 starts at slot 0, while 5 skips the only
    // match.
    EXPECT_EQ(find_by_address(rec, 5, kIpA, 80), -1);
    EXPECT_EQ(find_by_address(rec, -1, kIpA, 81), -1);

    // compact moves occupied slots to the front in slot order (B from 0, A from 5) and resets
    // vacated slots to the template, hence port 4098 in slot 5.
    compact(rec);
    EXPECT_EQ(rec.entries[0].address, kIpB);
    EXPECT_EQ(rec.entries[1].address, kIpA);
    EXPECT_EQ(rec.entries[5].address, 0u);
    EXPECT_EQ(rec.entries[5].port, 4098u);
}

TEST(Dvs168List, DeleteRules)
{
    tDvs168List rec = empty_list();
    put_entry(rec, server(kIpA, 80), 2);
    put_entry(rec, server(kIpB, 80), 4);
    // Given an explicit slot, put_entry stores a second copy of the same address and port, unlike
    // the replacing -1 call in the previous test.
    put_entry(rec, server(kIpA, 80), 6);
    // Two matches: both go, the later slot is reported, the rest closes up.
    EXPECT_EQ(delete_entry(rec, kIpA, 80, -1), 6);
    EXPECT_EQ(rec.count, 1u);
    EXPECT_EQ(rec.entries[0].address, kIpB);
    // An address no slot holds removes nothing and reports -1.
    EXPECT_EQ(delete_entry(rec, kIpC, 80, -1), -1);
    EXPECT_EQ(rec.count, 1u);
    // Address 0 with index -1 matches nothing, so slot 0 keeps kIpB.
    EXPECT_EQ(delete_entry(rec, 0, 80, -1), -1);
    EXPECT_EQ(rec.entries[0].address, kIpB);
    // With address and port both 0 the last argument selects the slot: slot 0 is removed and its
    // index returned, leaving count 0 and enabled 0.
    EXPECT_EQ(delete_entry(rec, 0, 0, 0), 0);
    EXPECT_EQ(rec.count, 0u);
    EXPECT_EQ(rec.enabled, 0u);

    put_entry(rec, server(kIpA, 80), -1);
    put_entry(rec, server(kIpB, 80), -1);
    // The all-ones address with port 0 clears both entries in one call.
    EXPECT_EQ(delete_entry(rec, 0xFFFFFFFF, 0, -1), 0);
    EXPECT_EQ(rec.count, 0u);
    EXPECT_EQ(rec.entries[1].address, 0u);
}

TEST(Dvs168Kinds, ListsAndCountsStopAtEight)
{
    tDvs168List rec = empty_list();
    for (int i = 0; i < 10; ++i)
        rec.entries[i] = server(ip_value(10, 0, 0, uint8_t(i + 1)), 80);
    rec.entries[12] = server(kIpB, 81, kFlagMiddleware);
    rec.entries[13] = server(kIpC, 82, kFlagDcmSplicer);
    // Count and list functions read validated state, so nothing is counted until validate runs.
    EXPECT_EQ(count_eac_servers(rec), 0) << "the record counts none before validation";
    validate(rec);
    // Slots without kind flags are EAC servers, but only the first eight (slots 0 to 7) are
    // listed; slots 8 and 9 are left out though valid.
    const auto eac = list_eac_servers(rec);
    ASSERT_EQ(eac.size(), 8u);
    EXPECT_EQ(eac.back(), 7);
    EXPECT_EQ(count_eac_servers(rec), 8);
    EXPECT_EQ(list_middleware_servers(rec), std::vector<int>{12});
    EXPECT_EQ(list_dcm_splicers(rec), std::vector<int>{13});
    EXPECT_EQ(count_middleware_servers(rec), 1);
    EXPECT_EQ(count_dcm_splicers(rec), 1);
    // The 9th and 10th are never sent: a page from entry 8 is empty.
    EXPECT_TRUE(eac_servers_to_device(8, 4, eac, rec).empty());
    // Paging is by position in the list: start 4 with page size 4 gives an 8-byte header plus four
    // 568-byte entries.
    const auto second = eac_servers_to_device(4, 4, eac, rec);
    EXPECT_EQ(second.size(), 8u + 4 * 568);
}

TEST(Dvs168Device, EacFirstPageLayout)
{
    tDvs168List rec = empty_list();
    tDvs168Entry e = server(ip_value(10, 1, 2, 3), 5000, kFlagUseEasDuration | kFlagTextProtocol, "Head End");
    e.locations[0] = 12345;
    e.locations[1] = 501;
    record_text::set(e.ftp_user, "user");
    record_text::set(e.ftp_password, "secret");
    record_text::set(e.reserved_text2, "extra");
    rec.entries[3] = e;
    validate(rec);
    const auto list = list_eac_servers(rec);
    const auto p = eac_servers_to_device(0, 4, list, rec);
    // A first page has a 16-byte header; the 568-byte entry ends with the third 128-byte text at
    // offset 440, as 440 + 128 = 568.
    ASSERT_EQ(p.size(), 16u + 568);
    // Offset 2 holds the page size minus its first eight bytes (584 - 8 = 576), and offset 6 is 0
    // on a first page.
    EXPECT_EQ(be16_at(p, 2), 8 + 568);
    EXPECT_EQ(be16_at(p, 6), 0);
    EXPECT_EQ(p[11], 1);
    EXPECT_EQ(p[15], 1);
    const size_t o = 16;
    EXPECT_EQ(be32_at(p, o + 0), kFlagUseEasDuration | kFlagTextProtocol);
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + o + 4, p.begin() + o + 8), (std::vector<uint8_t>{10, 1, 2, 3}));
    EXPECT_EQ(be32_at(p, o + 8), 5000u);
    EXPECT_EQ(text_at(p, o + 12, 32), "Head End");
    // field12 carries the address again, as validation sets it for a non-middleware entry.
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + o + 44, p.begin() + o + 48), (std::vector<uint8_t>{10, 1, 2, 3}));
    EXPECT_EQ(be32_at(p, o + 48), 8000u);
    // Location count 2 is followed by the two codes and then filler; 32 four-byte codes from
    // offset 56 end at 184, where the FTP user starts.
    EXPECT_EQ(be32_at(p, o + 52), 2u);
    EXPECT_EQ(be32_at(p, o + 56), 12345u);
    EXPECT_EQ(be32_at(p, o + 60), 501u);
    EXPECT_EQ(be32_at(p, o + 64), 0xFFFFFFFFu);
    EXPECT_EQ(text_at(p, o + 184, 128), "user");
    EXPECT_EQ(text_at(p, o + 312, 128), "secret");
    EXPECT_EQ(text_at(p, o + 440, 128), "") << "emptied by validation without bit 31";
}

TEST(Dvs168Device, EmptyListStillSendsAFirstPage)
{
    const tDvs168List rec = empty_list();
    // With nothing listed, a start-0 call still yields the 16-byte header with length field 8 and
    // byte 11 zero, while any later page comes back empty.
    const auto p = eac_servers_to_device(0, 4, {}, rec);
    ASSERT_EQ(p.size(), 16u);
    EXPECT_EQ(be16_at(p, 2), 8);
    EXPECT_EQ(p[11], 0);
    EXPECT_TRUE(eac_servers_to_device(4, 4, {}, rec).empty());
}

TEST(Dvs168Device, DcmLaterPageAndMiddlewareLayout)
{
    tDvs168List rec = empty_list();
    for (int i = 0; i < 6; ++i)
        rec.entries[i] =
            server(ip_value(10, 0, 0, uint8_t(i + 1)), uint32_t(100 + i), kFlagDcmSplicer | kFlagKeepReserved, "dcm");
    record_text::set(rec.entries[4].reserved_text2, "extra");
    rec.entries[6] = server(kIpB, 7000, kFlagMiddleware, "mw");
    rec.entries[6].field12 = 4;
    validate(rec);

    // Start 4 with page size 4 over six splicers covers only entries 4 and 5: an 8-byte header
    // plus 2 * 624 bytes.
    const auto p = dcm_splicers_to_device(4, 4, list_dcm_splicers(rec), rec);
    ASSERT_EQ(p.size(), 8u + 2 * 624);
    EXPECT_EQ(be16_at(p, 2), 2 * 624);
    // Offset 6 places this page after four 624-byte entries and the 8-byte lead-in.
    EXPECT_EQ(be16_at(p, 6), 4 * 624 + 8);
    EXPECT_EQ(be32_at(p, 8), 0u) << "DCM flags travel masked to bits 0-4";
    EXPECT_EQ(text_at(p, 8 + 4, 32), "dcm");
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 8 + 36, p.begin() + 8 + 40), (std::vector<uint8_t>{10, 0, 0, 5}));
    EXPECT_EQ(be32_at(p, 8 + 40), 104u);
    EXPECT_EQ(be32_at(p, 8 + 44), 1u);
    // reserved_text2 survives because kFlagKeepReserved was set before validation.
    EXPECT_EQ(text_at(p, 8 + 432, 128), "extra");
    EXPECT_EQ(be32_at(p, 8 + 560), 0u);
    EXPECT_EQ(be32_at(p, 8 + 624 + 40), 105u);

    const auto m = middleware_servers_to_device(list_middleware_servers(rec), rec);
    // One middleware entry is 180 bytes after a 16-byte first-page header; field12 4 is kept
    // because it is within the accepted range.
    ASSERT_EQ(m.size(), 16u + 180);
    EXPECT_EQ(be16_at(m, 2), 8 + 180);
    EXPECT_EQ(m[15], 1);
    EXPECT_EQ(be32_at(m, 16 + 8), 7000u);
    EXPECT_EQ(text_at(m, 16 + 12, 32), "mw");
    EXPECT_EQ(be32_at(m, 16 + 44), 4u);
    EXPECT_EQ(be32_at(m, 16 + 48), 1u);

    EXPECT_EQ(be16_at(middleware_servers_request(), 2), 0x05A8);
    // Requests repeat the page arithmetic: a later EAC page asks for 4 * 568 bytes from 4 * 568 +
    // 8, and a first DCM page for 4 * 624 + 8 bytes.
    const auto q = eac_servers_request(4, 4);
    ASSERT_EQ(q.size(), 8u);
    EXPECT_EQ(be16_at(q, 2), 4 * 568);
    EXPECT_EQ(be16_at(q, 6), 4 * 568 + 8);
    EXPECT_EQ(be16_at(dcm_splicers_request(0, 4), 2), 4 * 624 + 8);
}

namespace {

// A reply entry in the EAC layout.
void eac_entry(testfixture::Bytes& r, size_t o, uint8_t last, uint32_t port, const std::string& name)
{
    // All-ones flags let the test check which bits the reader keeps (0x1F).
    r.be32(o, 0xFFFFFFFF).ip(o + 4, 10, 0, 0, last).be32(o + 8, port).text(o + 12, name);
    r.ip(o + 44, 10, 0, 0, last).be32(o + 48, 8000).be32(o + 52, 1).be32(o + 56, 20001);
    for (int i = 1; i < 32; ++i)
        r.be32(o + 56 + 4 * size_t(i), 0xFFFFFFFF);
    // The password holds a control byte; only the part before it, pw, is expected back.
    r.text(o + 184, "ftpuser").text(o + 312, "pw\x01hidden").text(o + 440, "rsv");
}

} // namespace

TEST(Dvs168Device, DownloadKeepsOneWritePosition)
{
    // First page: 4 entries, the second with port 0; the device has 6 servers.
    testfixture::Bytes first(8 + 4 * 568);
    first.be32(4, 6);
    eac_entry(first, 8, 1, 80, "one");
    eac_entry(first, 8 + 568, 2, 0, "bad");
    eac_entry(first, 8 + 2 * 568, 3, 82, "three");
    eac_entry(first, 8 + 3 * 568, 4, 83, "four");
    testfixture::Bytes later(2 * 568);
    eac_entry(later, 0, 5, 84, "five");
    eac_entry(later, 568, 6, 85, "six");

    tDvs168List rec = empty_list();
    int write = 0;
    // The first page returns the device's total from offset 4 (6) and stores each usable entry at
    // the write index, which the call advances.
    EXPECT_EQ(eac_servers_from_device(0, 4, first.b, rec, write), 6);
    EXPECT_EQ(write, 3) << "the entry with port 0 does not advance";
    // The later page reports 0 and appends servers five and six at slots 3 and 4.
    EXPECT_EQ(eac_servers_from_device(4, 2, later.b, rec, write), 0);
    EXPECT_EQ(write, 5);
    validate(rec);
    EXPECT_EQ(rec.count, 5u);
    const char* names[] = {"one", "three", "four", "five", "six"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(record_text::peek(rec.entries[i].name), names[i]) << i;
    const tDvs168Entry& e = rec.entries[0];
    EXPECT_EQ(e.address, ip_value(10, 0, 0, 1));
    // The all-ones flags from eac_entry come back as 0x1F.
    EXPECT_EQ(e.flags, 0x1Fu);
    EXPECT_EQ(e.locations[0], 20001u);
    EXPECT_EQ(record_text::peek(e.ftp_user), "ftpuser");
    EXPECT_EQ(record_text::peek(e.ftp_password), "pw");
    EXPECT_EQ(record_text::peek(e.reserved_text2), "") << "bit 31 never comes back";

    // DCM splicers follow at the same write position, without overwriting.
    testfixture::Bytes dcm(8 + 4 * 624);
    dcm.be32(4, 1);
    dcm.ip(8 + 36, 10, 9, 9, 9).be32(8 + 40, 90).text(8 + 4, "splicer").be32(8 + 44, 1);
    // A second entry beyond the device's count is not read.
    dcm.ip(8 + 624 + 36, 10, 9, 9, 8).be32(8 + 624 + 40, 91);
    // Argument order differs from the EAC reader: start, write index, page size, record, reply;
    // the device count of 1 limits reading to one entry, stored at slot 5.
    EXPECT_EQ(dcm_splicers_from_device(0, write, 4, rec, dcm.b), 1);
    EXPECT_EQ(write, 6);
    EXPECT_EQ(rec.entries[5].flags, kFlagDcmSplicer);
    EXPECT_EQ(record_text::peek(rec.entries[5].name), "splicer");
    EXPECT_EQ(record_text::peek(rec.entries[4].name), "six");

    // 1448 bytes is an 8-byte header plus eight 180-byte entries, the size the reader needs (1447
    // is refused below).
    testfixture::Bytes mw(1448);
    mw.be32(4, 200); // more than exist: cut to 8
    for (int i = 0; i < 8; ++i)
        mw.ip(8 + 180 * size_t(i) + 4, 10, 7, 7, uint8_t(i + 1)).be32(8 + 180 * size_t(i) + 8, 50).be32(
            8 + 180 * size_t(i) + 44, 3);
    // Eight middleware servers fill slots 6 to 13, so write ends at 14.
    EXPECT_EQ(middleware_servers_from_device(write, mw.b, rec), 8);
    EXPECT_EQ(write, 14);
    EXPECT_EQ(rec.entries[6].flags, kFlagMiddleware);
    EXPECT_EQ(rec.entries[6].field12, 3u);
    validate(rec);
    // After validation all 14 filled slots hold addresses, so count is 14.
    EXPECT_EQ(rec.count, 14u);
}

TEST(Dvs168Device, RefusedReplies)
{
    tDvs168List rec = empty_list();
    const tDvs168List before = rec;
    int write = 0;
    // One byte short of an 8-byte header plus one 568-byte entry is refused.
    EXPECT_EQ(eac_servers_from_device(0, 1, std::vector<uint8_t>(8 + 567), rec, write), -1);
    // Start 16 is refused even though the reply has a full entry's worth of bytes.
    EXPECT_EQ(eac_servers_from_device(16, 1, std::vector<uint8_t>(568), rec, write), -1);
    EXPECT_EQ(dcm_splicers_from_device(4, write, 1, rec, std::vector<uint8_t>(623)), -1);
    EXPECT_EQ(middleware_servers_from_device(write, std::vector<uint8_t>(1447), rec), -1);
    // None of the refused calls may change the record, checked byte for byte.
    EXPECT_EQ(std::memcmp(&rec, &before, sizeof rec), 0);

    // With every slot taken a middleware download reads nothing.
    write = 16;
    testfixture::Bytes mw(1448);
    mw.be32(4, 3).ip(12, 10, 0, 0, 1).be32(16, 80);
    EXPECT_EQ(middleware_servers_from_device(write, mw.b, rec), 0);
    EXPECT_EQ(std::memcmp(&rec, &before, sizeof rec), 0);
}

TEST(Dvs168Legacy, ClearsFlagsAndValidates)
{
    std::vector<uint8_t> section(kLegacySectionSize, 0);
    tDvs168Entry e = server(kIpA, 21, kFlagMiddleware | kFlagFtpRecipient, "old");
    e.field12 = 77;
    // Copied at byte 536 of the section, the entry is expected to load into slot 1.
    std::memcpy(section.data() + 536, &e, sizeof e);
    tDvs168List rec;
    // load_legacy clears the flags, so during validation the middleware value 77 in field12 gives
    // way to the address.
    load_legacy(rec, section);
    EXPECT_EQ(rec.count, 1u);
    EXPECT_EQ(rec.entries[1].flags, 0u);
    EXPECT_EQ(rec.entries[1].field12, kIpA) << "no longer middleware: field 12 is the address";
    EXPECT_EQ(rec.entries[0].port, 4098u);

    // A section one byte short is not loaded and the record returns to defaults, dropping the
    // slot-1 entry of the previous load.
    section.pop_back();
    load_legacy(rec, section);
    EXPECT_EQ(rec.count, 0u);
    EXPECT_EQ(rec.entries[1].address, 0u);
}

class Dvs168SiteFile : public ::testing::Test {
protected:
    // Each test starts from a reset working configuration, since save and load act on that shared
    // state.
    void SetUp() override { config::reset_working_config(); }
    testsupport::TempDataFolder folder;
};

TEST_F(Dvs168SiteFile, RoundTripOfNonDefaultContent)
{
    auto& w = config::working_config().dvs168;
    tDvs168Entry e = server(kIpA, 6000, kFlagDisableEomAbort | kFlagKeepReserved, "kept");
    record_text::set(e.reserved_text1, "r1");
    record_text::set(e.ftp_password, "pw");
    // kFlagKeepReserved is set so reserved_text1 is expected to survive the round trip.
    put_entry(w.rec, e, 2);
    put_entry(w.rec, server(kIpB, 80, kFlagMiddleware), -1);
    w.modified = true;
    const std::string file = folder.file("site.cfg");
    ASSERT_TRUE(qcall_config_file::save_site_file(file));
    EXPECT_FALSE(w.modified);
    tDvs168List saved = w.rec;

    config::reset_working_config();
    // Set before loading so the test shows load_site_file clears it.
    w.modified = true;
    ASSERT_TRUE(qcall_config_file::load_site_file(file));
    EXPECT_FALSE(w.modified);
    // The loaded record must match the saved one byte for byte, both entries and their texts
    // included.
    EXPECT_EQ(std::memcmp(&w.rec, &saved, sizeof saved), 0);
    EXPECT_EQ(record_text::peek(w.rec.entries[2].reserved_text1), "r1");
    EXPECT_EQ(w.rec.count, 2u);
}

TEST_F(Dvs168SiteFile, OtherVersionGivesDefaults)
{
    const std::string file = folder.file("v2.cfg");
    tDvs168List rec = empty_list();
    put_entry(rec, server(kIpA, 80), -1);
    qcall_config_file::tConfigFileContext ctx;
    qcall_config_file::create(file, ctx);
    ASSERT_TRUE(ctx.is_open());
    // Same section identifier with version 2.
    SectionId v2 = kSection;
    v2.version = 2;
    ASSERT_EQ(record_family::write_record(ctx, file, false, v2, bytes::of(rec)),
              qcall_config_file::WriteResult::written);
    qcall_config_file::close(ctx);

    auto& w = config::working_config().dvs168;
    // Content placed in the working record shows that a section of another version resets it to
    // defaults instead of keeping it.
    put_entry(w.rec, server(kIpC, 80), -1);
    qcall_config_file::open_for_update(file, ctx);
    ASSERT_TRUE(ctx.is_open());
    load_from_site_file(w.rec, w.modified, ctx);
    qcall_config_file::close(ctx);
    EXPECT_EQ(w.rec.count, 0u);
    EXPECT_EQ(w.rec.entries[0].address, 0u);
}
