/*
 * Tests the IP device list: validation of single entries and of the whole list, putting, finding
 * and deleting entries by address, conversion to and from the paged device layout, test-request
 * building, and the list's round trip through the site file. Entries for the in-memory list come
 * from device(), while the expected device bytes are assembled by hand with be32 and device_entry,
 * so no expectation is produced by the code under test. The site-file tests share the working
 * configuration, so each one resets it before use.
 */
#include "config/ipdev_config.h"
#include "config/qcall_config_file.h"
#include "config/record_text.h"
#include "config/working_config.h"
#include "section_fixture.h"
#include "support/temp_data_folder.h"

#include <cstring>
#include <new>
#include <vector>
#include <gtest/gtest.h>

using fixture::Bytes;
using namespace ipdev_config;

namespace {

// Puts the first octet in the lowest byte. ip(10,0,0,3) is 0x0300000A, whose little-endian bytes
// read 10,0,0,3, which is the order the site-file test finds in storage.
constexpr uint32_t ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return uint32_t(a) | uint32_t(b) << 8 | uint32_t(c) << 16 | uint32_t(d) << 24;
}

// Gives a valid entry to start from: a nonzero address, port 9100 by default, a name, and a code
// count of one whose code stays zero from the value initialisation.
tIpDevEntry device(uint32_t address, uint32_t port = 9100, const std::string& name = "sw")
{
    tIpDevEntry e{};
    e.address = address;
    e.port = port;
    record_text::set(e.name, name);
    e.code_count = 1;
    return e;
}

uint32_t address_of(const tIpDevList& l, int i) { return l.entries[i].address; }
uint32_t count_of(const tIpDevList& l) { return l.count; }
uint32_t enabled_of(const tIpDevList& l) { return l.enabled; }
uint32_t codes_of(const tIpDevEntry& e) { return e.code_count; }
uint32_t code(const tIpDevEntry& e, int i) { return e.codes[i]; }

// The device layout is big-endian. For example, 9100 (0x238C) is written as 00 00 23 8C.
void be32(Bytes& b, size_t off, uint32_t v)
{
    b[off] = uint8_t(v >> 24), b[off + 1] = uint8_t(v >> 16), b[off + 2] = uint8_t(v >> 8), b[off + 3] = uint8_t(v);
}

// One entry in the device layout, written out by hand.
Bytes device_entry(uint8_t last_octet, uint32_t port, const std::string& name, std::initializer_list<uint32_t> codes)
{
    // Each entry takes 176 bytes. The address sits at 4 in dotted order, the port at 8, the name
    // at 12, the code count at 44, and the codes start at 48, which leaves room for 32 codes.
    // Bytes 0 to 3 stay zero.
    Bytes b(176, 0);
    b[4] = 10, b[5] = 0, b[6] = 0, b[7] = last_octet;
    be32(b, 8, port);
    fixture::put_text(b, 12, name);
    be32(b, 44, uint32_t(codes.size()));
    size_t at = 48;
    for (uint32_t c : codes) {
        be32(b, at, c);
        at += 4;
    }
    return b;
}

// Joins byte strings so that an expected page reads as its head followed by its entries.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// Each case starts from a fresh valid entry, makes one change, validates it and checks the
// outcome. The outcomes show the rules: a port above 65535 clears the address and the name, a port
// of 0 clears the address, and reserved is forced to 0.
TEST(IpDevList, EntryValidation)
{
    struct Case {
        const char* what;
        void (*set)(tIpDevEntry&);
        bool (*check)(const tIpDevEntry&);
    };
    // The code cases show the rules for codes. Only values from 500 to 99999 are kept, and they
    // are moved to the front. When none is left, the count is 1 with a zero code. A zero first
    // code ends the list at one code, even though slot 1 holds an in-range 1000.
    const Case cases[] = {
        {"port 65536", [](tIpDevEntry& e) { e.port = 65536; }, [](const tIpDevEntry& e) { return e.address == 0 && e.name[0] == 0; }},
        {"port 0", [](tIpDevEntry& e) { e.port = 0; }, [](const tIpDevEntry& e) { return e.address == 0; }},
        {"port 65535", [](tIpDevEntry& e) { e.port = 65535; }, [](const tIpDevEntry& e) { return e.port == 65535; }},
        {"broadcast", [](tIpDevEntry& e) { e.address = 0xFFFFFFFF; }, [](const tIpDevEntry& e) { return e.address == 0; }},
        {"reserved", [](tIpDevEntry& e) { e.reserved = 4; }, [](const tIpDevEntry& e) { return e.reserved == 0; }},
        {"first code 0", [](tIpDevEntry& e) { e.code_count = 7; e.codes[1] = 1000; }, [](const tIpDevEntry& e) { return codes_of(e) == 1; }},
        {"codes at the edges", [](tIpDevEntry& e) { e.codes[0] = 499; e.codes[1] = 500; e.codes[2] = 99999; e.codes[3] = 100000; },
         [](const tIpDevEntry& e) { return codes_of(e) == 2 && code(e, 0) == 500 && code(e, 1) == 99999 && code(e, 2) == 0; }},
        {"no code in range", [](tIpDevEntry& e) { e.codes[0] = 499; e.codes[5] = 100000; },
         [](const tIpDevEntry& e) { return codes_of(e) == 1 && code(e, 0) == 0; }},
    };
    for (const Case& c : cases) {
        tIpDevEntry e = device(ip(10, 0, 0, 1));
        c.set(e);
        validate_entry(e);
        EXPECT_TRUE(c.check(e)) << c.what;
    }
}

TEST(IpDevList, ValidateCounts)
{
    // Entry 0 fails on port 70000 and is cleared, which leaves only entry 4. Validation recounts
    // to 1 and raises enabled from 0 to 1, but it does not move entry 4 up into slot 0.
    tIpDevList l{};
    l.entries[0] = device(ip(10, 0, 0, 1), 70000);
    l.entries[4] = device(ip(10, 0, 0, 2));
    l.enabled = 0;
    validate(l);
    EXPECT_EQ(count_of(l), 1u);
    EXPECT_EQ(enabled_of(l), 1u);
    EXPECT_EQ(address_of(l, 0), 0u);
}

TEST(IpDevList, PutFindDelete)
{
    tIpDevList l{};
    // An explicit index stores the entry at that slot and returns it.
    EXPECT_EQ(put_entry(l, device(ip(10, 0, 0, 1)), 3), 3);
    // The listed address wins over the free entries before it.
    EXPECT_EQ(put_entry(l, device(ip(10, 0, 0, 1), 80), -1), 3);
    // The second put replaced the entry in place, so the port is now 80.
    EXPECT_EQ(uint32_t(l.entries[3].port), 80u);
    // With index -1 the first free slot, 0, is taken.
    EXPECT_EQ(put_entry(l, device(ip(10, 0, 0, 2)), -1), 0);
    // An address of 0 or a port of 0 is refused, and put_entry returns -1.
    EXPECT_EQ(put_entry(l, device(0), -1), -1);
    EXPECT_EQ(put_entry(l, device(ip(10, 0, 0, 3), 0), -1), -1);
    EXPECT_EQ(count_of(l), 2u);
    // In these tests, enabled reads 1 while entries remain and 0 once the list is empty.
    EXPECT_EQ(enabled_of(l), 1u);

    EXPECT_EQ(find_by_ip(ip(10, 0, 0, 1), l, -1), 3);
    // The last argument is the index to search after. Nothing past slot 3 matches, so the result
    // is -1.
    EXPECT_EQ(find_by_ip(ip(10, 0, 0, 1), l, 3), -1);
    // Address 0 is never found, although every free slot holds 0.
    EXPECT_EQ(find_by_ip(0, l, -1), -1);

    EXPECT_EQ(delete_entry(l, ip(10, 0, 0, 9), -1), -1);
    EXPECT_EQ(delete_entry(l, 0, -1), -1);
    // The deleted slot 0 is refilled by moving the later entry at 3 up.
    EXPECT_EQ(delete_entry(l, ip(10, 0, 0, 2), -1), 0);
    EXPECT_EQ(address_of(l, 0), ip(10, 0, 0, 1)); // moved up
    EXPECT_EQ(count_of(l), 1u);

    // The duplicate is set by hand, because put_entry would have matched the existing address
    // instead.
    l.entries[5] = device(ip(10, 0, 0, 1));
    EXPECT_EQ(delete_entry(l, ip(10, 0, 0, 1), -1), 5); // both go, the later one reported
    EXPECT_EQ(count_of(l), 0u);
    EXPECT_EQ(enabled_of(l), 0u);

    for (int i = 0; i < 50; ++i)
        put_entry(l, device(ip(10, 1, 0, uint8_t(i))), -1);
    // Fifty distinct addresses fill the list, so the 51st put fails.
    EXPECT_EQ(put_entry(l, device(ip(10, 2, 0, 0)), -1), -1);
    // Address 0 together with an index deletes by position.
    EXPECT_EQ(delete_entry(l, 0, 7), 7);
    EXPECT_EQ(count_of(l), 49u);
    // The broadcast address deletes every entry and reports 0.
    EXPECT_EQ(delete_entry(l, 0xFFFFFFFF, -1), 0);
    EXPECT_EQ(count_of(l), 0u);
    EXPECT_EQ(address_of(l, 0), 0u);
}

TEST(IpDevList, FirstPageIsPacked)
{
    tIpDevList l{};
    tIpDevEntry e = device(ip(10, 0, 0, 7), 9100, "Door");
    e.codes[0] = 12345;
    e.codes[1] = 600;
    e.code_count = 2;
    l.entries[3] = e; // entries 0..2 free: a gap left by a download
    l.count = 1;
    l.enabled = 1;
    // The head carries the data length 0xB8 = 184, which is the 8 head bytes that follow plus one
    // 176-byte entry. Its offset is 0, then come enabled 1 and count 1. The entry from slot 3 is
    // sent first because free slots are skipped.
    const Bytes want = Bytes{0, 0, 0x00, 0xB8, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1} +
        device_entry(7, 9100, "Door", {12345, 600});
    EXPECT_EQ(to_device_page(0, 1, l), want);
}

TEST(IpDevList, LaterAndLastPages)
{
    tIpDevList l{};
    for (int i = 0; i < 50; ++i)
        l.entries[i] = device(ip(10, 0, 0, uint8_t(i + 1)), 9100, "d");
    // A later page's head is its length 176 and its byte offset 184 = 8 + 1 × 176.
    const Bytes middle = to_device_page(1, 1, l);
    EXPECT_EQ(middle, (Bytes{0, 0, 0x00, 0xB0, 0, 0, 0x00, 0xB8} + device_entry(2, 9100, "d", {0})));
    // A page of 4 from entry 48 holds only 48 and 49. Its length is 0x160 = 352 = 2 × 176 and its
    // offset is 0x2108 = 8456 = 8 + 48 × 176.
    const Bytes last = to_device_page(48, 4, l); // two entries left
    ASSERT_EQ(last.size(), 8u + 2 * 176);
    EXPECT_EQ(Bytes(last.begin(), last.begin() + 8), (Bytes{0, 0, 0x01, 0x60, 0, 0, 0x21, 0x08}));
    // This is the last octet of the second entry on the page, i+1 for entry 49.
    EXPECT_EQ(last[8 + 176 + 7], 50);
    // A start at or past the end gives an empty page.
    EXPECT_TRUE(to_device_page(50, 4, l).empty());

    // A request carries the length to send and the offset. For 4 entries from 0 this is 0x2C8 =
    // 712 = 8 + 4 × 176 at offset 0. From entry 4 it is 704 = 4 × 176 at 712.
    EXPECT_EQ(page_request(0, 4), (Bytes{0, 0, 0x02, 0xC8, 0, 0, 0, 0}));
    EXPECT_EQ(page_request(4, 4), (Bytes{0, 0, 0x02, 0xC0, 0, 0, 0x02, 0xC8}));
}

TEST(IpDevList, FromDevicePages)
{
    Bytes bad_port = device_entry(9, 0, "x", {700});
    Bytes named = device_entry(8, 502, "Lobby", {1000, 2000});
    named[12 + 2] = 0x01; // the name ends at a control byte
    // The first page read back starts with an 8-byte head, enabled 1 and count 2, followed
    // directly by the entries.
    const Bytes first = Bytes{0, 0, 0, 1, 0, 0, 0, 2} + named + bad_port;
    tIpDevList l{};
    // Slot 1 already holds an entry. The page's entry with port 0 replaces it and leaves the slot
    // clear rather than keeping the old one.
    l.entries[1] = device(ip(10, 9, 9, 9));
    ASSERT_TRUE(from_device_page(0, 2, first, l));
    EXPECT_EQ(enabled_of(l), 1u);
    EXPECT_EQ(count_of(l), 2u);
    EXPECT_EQ(address_of(l, 0), ip(10, 0, 0, 8));
    EXPECT_EQ(uint32_t(l.entries[0].port), 502u);
    EXPECT_EQ(record_text::peek(l.entries[0].name), "Lo");
    EXPECT_EQ(codes_of(l.entries[0]), 2u);
    EXPECT_EQ(code(l.entries[0], 1), 2000u);
    EXPECT_EQ(address_of(l, 1), 0u); // port 0: the entry stays clear
    EXPECT_EQ(uint32_t(l.entries[1].port), 0u);

    // The first page needs its 8-byte head besides the entries.
    const tIpDevList before = l;
    Bytes short_first = Bytes{0, 0, 0, 0, 0, 0, 0, 0} + device_entry(5, 80, "y", {0});
    short_first.pop_back();
    EXPECT_FALSE(from_device_page(0, 1, short_first, l));
    // A page that is too short is refused before anything is written, so the whole list stays
    // byte-for-byte the same.
    EXPECT_EQ(std::memcmp(&l, &before, sizeof l), 0);

    // A later page of one entry needs 176 bytes.
    Bytes later = device_entry(5, 80, "y", {0});
    later.pop_back();
    EXPECT_FALSE(from_device_page(7, 1, later, l));
    EXPECT_EQ(std::memcmp(&l, &before, sizeof l), 0);
    later.push_back(0);
    ASSERT_TRUE(from_device_page(49, 3, later, l)); // only entry 49 is left to read
    EXPECT_EQ(address_of(l, 49), ip(10, 0, 0, 5));
    EXPECT_EQ(count_of(l), 2u); // no head on a later page
}

TEST(IpDevList, TestRequests)
{
    // The kind, the address in dotted order, port 5000 as 0x1388 and the last value 7 are each
    // written as big-endian words.
    EXPECT_EQ(build_test_request(kind_scte18, ip(192, 168, 3, 4), 5000, 7),
              (Bytes{0, 0, 0, 5, 192, 168, 3, 4, 0, 0, 0x13, 0x88, 0, 0, 0, 7}));
    // The flag only sets the last byte: 255 when true, 0 when false.
    EXPECT_EQ(build_test_request_ipgpo(true, ip(10, 0, 0, 1)), (Bytes{10, 0, 0, 1, 0, 0, 0, 255}));
    EXPECT_EQ(build_test_request_ipgpo(false, ip(10, 0, 0, 1)), (Bytes{10, 0, 0, 1, 0, 0, 0, 0}));
}

TEST(IpDevList, SiteFile)
{
    testsupport::TempDataFolder dir;
    const std::string path = dir.file("site.cfg");
    // The working configuration is global, so it is reset to make the list hold only what this
    // test puts there.
    config::reset_working_config();
    auto& w = config::working_config().ipdevs;
    put_entry(w.rec, device(ip(10, 0, 0, 3)), 2);
    w.modified = true;
    // Saving clears the modified flag.
    ASSERT_TRUE(qcall_config_file::save_site_file(path));
    EXPECT_FALSE(w.modified);
    const Bytes stored = fixture::section_data(fixture::read_file(path), 0x4F644576, 0x49704770);
    // 8808 = 8 + 50 × 176. The section always stores every slot, free ones included, after a head
    // of two little-endian words that are both 1 here.
    ASSERT_EQ(stored.size(), 8808u);
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 8), (Bytes{1, 0, 0, 0, 1, 0, 0, 0}));
    // Slot 2's address is at 8 + 2 × 176 + 4 and is stored in dotted byte order.
    EXPECT_EQ(Bytes(stored.begin() + 8 + 2 * 176 + 4, stored.begin() + 8 + 2 * 176 + 8), (Bytes{10, 0, 0, 3}));

    config::reset_working_config();
    ASSERT_TRUE(qcall_config_file::load_site_file(path));
    EXPECT_EQ(address_of(w.rec, 2), ip(10, 0, 0, 3));
    EXPECT_EQ(count_of(w.rec), 1u);

    w.modified = true;
    // The same bytes, written under a section whose third field is 2, load as an empty list, and
    // loading still clears modified.
    fixture::write_site_file(path, {fixture::section(0x4F644576, 0x49704770, 2, stored)});
    ASSERT_TRUE(qcall_config_file::load_site_file(path));
    EXPECT_EQ(count_of(w.rec), 0u);
    EXPECT_FALSE(w.modified);
}

TEST(IpDevList, SiteFileWithLocationCodesLoadsAtAnyAlignment)
{
    // Records are packed and may sit at any address (the working configuration
    // holds them back to back): validation must not reach a code through a
    // misaligned reference. The sanitizer build turns such a reference into a failure.
    Bytes data(8808, 0);
    // Three entries are placed at 8 + 176 × i, each with a port of 9100 and 32 codes. Every third
    // code, from k = 0, is 0xFFFFFFFF, which is out of range. That leaves 21 codes per entry: the
    // first is 51060 and the last is 51059 + 31.
    for (int i = 0; i < 3; ++i) {
        const size_t at = 8 + 176 * size_t(i);
        data[at + 4] = 10, data[at + 7] = uint8_t(20 + i);
        data[at + 8] = 0x8C, data[at + 9] = 0x23; // port 9100, little-endian as stored
        for (size_t k = 0; k < 32; ++k)
            for (int b = 0; b < 4; ++b)
                data[at + 48 + 4 * k + size_t(b)] = uint8_t((k % 3 ? 51059 + k : 0xFFFFFFFF) >> (8 * b));
    }
    testsupport::TempDataFolder dir;
    const std::string path = dir.file("site.cfg");
    fixture::write_site_file(path, {fixture::section(0x4F644576, 0x49704770, 1, data)});
    config::reset_working_config();
    ASSERT_TRUE(qcall_config_file::load_site_file(path));
    const tIpDevList& w = config::working_config().ipdevs.rec;
    EXPECT_EQ(count_of(w), 3u);
    EXPECT_EQ(codes_of(w.entries[2]), 21u);
    EXPECT_EQ(code(w.entries[2], 0), 51060u);
    EXPECT_EQ(code(w.entries[2], 20), 51059u + 31);
    EXPECT_EQ(code(w.entries[2], 21), 0u);

    for (size_t offset = 1; offset < 4; ++offset) {
        // Four spare bytes let the list start at offsets 1 to 3 inside the buffer, so it is
        // misaligned for every 4-byte field.
        std::vector<uint8_t> storage(sizeof(tIpDevList) + 4);
        auto* list = new (storage.data() + offset) tIpDevList{};
        std::memcpy(list, data.data(), data.size());
        validate(*list);
        EXPECT_EQ(codes_of(list->entries[0]), 21u) << offset;
        // The list was built with placement new, so it is destroyed by hand and the vector frees
        // the storage.
        list->~tIpDevList();
    }
}
