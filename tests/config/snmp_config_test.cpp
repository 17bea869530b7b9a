/*
 * Tests the SNMP destination record, eight slots of address, port and kinds plus enabled,
 * permission and count fields. The helpers build destinations from destination_template, and
 * is_template compares a slot with it byte for byte, which is how a reset slot is recognised. The
 * tests cover validate, storing, finding and deleting, the big-endian packet for the device and
 * its reply, and the little-endian section that the site file keeps through the shared working
 * config.
 */
#include "config/qcall_config_file.h"
#include "config/snmp_config.h"
#include "config/working_config.h"
#include "section_fixture.h"
#include "support/temp_data_folder.h"

#include <cstring>
#include <gtest/gtest.h>

using fixture::Bytes;
using namespace snmp_config;

namespace {

// Puts a in the lowest byte, so on a little-endian host the address bytes lie in memory in dotted
// order; ip(10,0,0,1) is 0x0100000A.
constexpr uint32_t ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return uint32_t(a) | uint32_t(b) << 8 | uint32_t(c) << 16 | uint32_t(d) << 24;
}

tSnmpConfig defaults()
{
    tSnmpConfig r;
    set_defaults(r);
    return r;
}

// Starting from the template keeps every byte the caller does not set equal to what validate and
// is_template expect.
tSnmpDestination dest(uint32_t address, uint16_t port = 162, uint16_t kinds = 0x2100)
{
    tSnmpDestination d = destination_template();
    d.address = address;
    d.port = port;
    d.kinds = kinds;
    return d;
}

uint32_t address_of(const tSnmpConfig& r, int i) { return r.destinations[i].address; }
int port_of(const tSnmpConfig& r, int i) { return r.destinations[i].port; }
int kinds_of(const tSnmpConfig& r, int i) { return r.destinations[i].kinds; }
uint32_t count_of(const tSnmpConfig& r) { return r.count; }

bool is_template(const tSnmpDestination& d)
{
    const tSnmpDestination t = destination_template();
    // The whole slot is compared with memcmp, padding included.
    return std::memcmp(&d, &t, sizeof d) == 0;
}

} // namespace

TEST(SnmpConfig, Validation)
{
    tSnmpConfig r = defaults();
    r.permissions = 0xFF;
    r.enabled = 0x55;
    r.destinations[0] = dest(ip(10, 0, 0, 1), 0);          // no port: back to the template
    r.destinations[1] = dest(ip(10, 0, 0, 2), 162, 0x80FF); // kinds masked to nothing
    r.destinations[2] = dest(0xFFFFFFFF);
    r.destinations[3] = dest(ip(10, 0, 0, 4), 1, 0x2100);
    // Slots with port 0 or an all-ones address go back to the template, but the others stay where
    // they are: slot 3 keeps its place, and count becomes 2 for slots 1 and 3.
    validate(r);
    EXPECT_EQ(int(r.permissions), 0xF3);
    EXPECT_EQ(uint32_t(r.enabled), 0x55u); // left alone
    EXPECT_TRUE(is_template(r.destinations[0]));
    EXPECT_EQ(kinds_of(r, 1), 0);
    EXPECT_TRUE(is_template(r.destinations[2]));
    EXPECT_EQ(kinds_of(r, 3), 0x2100);
    EXPECT_EQ(count_of(r), 2u);
}

TEST(SnmpConfig, StoreFindDelete)
{
    tSnmpConfig r = defaults();
    // Index -1 picks the first free slot, so three stores land in 0, 1 and 2.
    EXPECT_EQ(store_destination(r, dest(ip(10, 0, 0, 1)), -1), 0);
    EXPECT_EQ(store_destination(r, dest(ip(10, 0, 0, 2)), -1), 1);
    EXPECT_EQ(store_destination(r, dest(ip(10, 0, 0, 3)), -1), 2);
    EXPECT_EQ(count_of(r), 3u);
    // The same address and port replaces its entry.
    EXPECT_EQ(store_destination(r, dest(ip(10, 0, 0, 2), 162, 0x0400), -1), 1);
    EXPECT_EQ(kinds_of(r, 1), 0x0400);
    // Another port of the same address is another destination.
    EXPECT_EQ(store_destination(r, dest(ip(10, 0, 0, 2), 163), -1), 3);
    // Address 0 is refused, and so is port 0 even with an explicit slot; a free slot given
    // explicitly, 6 here, is used as given.
    EXPECT_EQ(store_destination(r, dest(0), -1), -1);
    EXPECT_EQ(store_destination(r, dest(ip(10, 0, 0, 9), 0), 5), -1);
    EXPECT_EQ(store_destination(r, dest(ip(10, 0, 0, 9)), 6), 6);

    // Returns the slot with the same address and port, skipping the slot named by the last
    // argument; an all-ones address or a zero port never matches.
    EXPECT_EQ(find_duplicate_destination(ip(10, 0, 0, 2), 162, r, -1), 1);
    EXPECT_EQ(find_duplicate_destination(ip(10, 0, 0, 2), 162, r, 1), -1);
    EXPECT_EQ(find_duplicate_destination(0xFFFFFFFF, 162, r, -1), -1);
    EXPECT_EQ(find_duplicate_destination(ip(10, 0, 0, 2), 0, r, -1), -1);

    // Slots 0..3 and 6 are taken, so only 4, 5 and 7 accept these; the other five stores fail.
    for (int i = 0; i < 8; ++i)
        store_destination(r, dest(ip(10, 1, 0, uint8_t(i))), -1);
    EXPECT_EQ(store_destination(r, dest(ip(10, 2, 0, 0)), -1), -1); // full
}

TEST(SnmpConfig, DeletingMovesTheRestUp)
{
    tSnmpConfig r = defaults();
    for (uint8_t i = 1; i <= 3; ++i)
        store_destination(r, dest(ip(10, 0, 0, i)), -1);
    // Returns the freed slot, shifts later slots up one and leaves the last used slot as a
    // template.
    EXPECT_EQ(delete_destination(r, ip(10, 0, 0, 2), 162, -1), 1);
    EXPECT_EQ(address_of(r, 0), ip(10, 0, 0, 1));
    EXPECT_EQ(address_of(r, 1), ip(10, 0, 0, 3));
    EXPECT_TRUE(is_template(r.destinations[2]));
    EXPECT_EQ(count_of(r), 2u);

    EXPECT_EQ(delete_destination(r, ip(10, 0, 0, 9), 162, -1), -1);
    // With index -1 an address of 0 matches nothing, but an explicit index 0 deletes that slot
    // whatever the address, and slot 1 moves up into it.
    EXPECT_EQ(delete_destination(r, 0, 0, -1), -1);
    EXPECT_EQ(delete_destination(r, 0, 0, 0), 0);
    EXPECT_EQ(address_of(r, 0), ip(10, 0, 0, 3));
    // With one destination left, an all-ones address and index -1 remove slot 0 and empty the
    // table.
    EXPECT_EQ(delete_destination(r, 0xFFFFFFFF, 0, -1), 0);
    EXPECT_EQ(count_of(r), 0u);
    EXPECT_TRUE(is_template(r.destinations[0]));
}

TEST(SnmpConfig, ToDeviceSendsPacked)
{
    tSnmpConfig r = defaults();
    r.enabled = 1;
    r.permissions = 0x33;
    r.destinations[1] = dest(ip(192, 168, 0, 7), 1162, 0x2700);
    r.destinations[3] = dest(ip(192, 168, 0, 8), 162, 0x1000);
    // 120 bytes: a big-endian 112 in bytes 0..3, zeros in 4..7, enabled, permissions and count in
    // the low bytes of big-endian words at 8, 16 and 20, and eight 12-byte slots from 24.
    Bytes want(120, 0);
    want[3] = 112;
    want[11] = 1;
    want[19] = 0x33;
    want[23] = 2;
    // A slot holds kinds as a big-endian 16-bit value and two zeros, the address in dotted order,
    // the port big-endian (1162 is 0x048A) and two zeros; record slots 1 and 3 are sent as slots 0
    // and 1, and the count is 2.
    const Bytes d0{0x27, 0, 0, 0, 192, 168, 0, 7, 0x04, 0x8A, 0, 0};
    const Bytes d1{0x10, 0, 0, 0, 192, 168, 0, 8, 0, 162, 0, 0};
    // Unused slots go out as the template: kinds 0x2700, address 0, port 162.
    const Bytes free_slot{0x27, 0, 0, 0, 0, 0, 0, 0, 0, 162, 0, 0};
    std::copy(d0.begin(), d0.end(), want.begin() + 24);
    std::copy(d1.begin(), d1.end(), want.begin() + 36);
    for (int i = 2; i < 8; ++i)
        std::copy(free_slot.begin(), free_slot.end(), want.begin() + 24 + 12 * i);
    EXPECT_EQ(to_device(r), want);
    EXPECT_EQ(address_of(r, 1), ip(192, 168, 0, 7)); // the record itself keeps its slots
}

TEST(SnmpConfig, FromDevice)
{
    // The reply is the 112-byte body alone: the offsets of to_device minus its first 8 bytes, with
    // enabled at 0, permissions at 8, count at 12 and slots from 16.
    Bytes reply(112, 0);
    reply[0] = 0xAA, reply[3] = 1;
    reply[7] = 9;       // reserved
    // The top byte 0xAA of enabled is dropped so it reads 1, and permissions 0x01FF come out as
    // 0xF3.
    reply[10] = 0x01, reply[11] = 0xFF;
    reply[15] = 2;
    const Bytes d0{0x21, 0x00, 0, 0, 10, 0, 0, 1, 0x00, 0xA2, 0, 0};
    const Bytes d1{0x42, 0x00, 0, 0, 10, 0, 0, 2, 0x00, 0x00, 0, 0}; // port 0
    const Bytes d2{0x04, 0x00, 0, 0, 10, 0, 0, 3, 0x00, 0xA2, 0, 0}; // beyond the count
    std::copy(d0.begin(), d0.end(), reply.begin() + 16);
    std::copy(d1.begin(), d1.end(), reply.begin() + 28);
    std::copy(d2.begin(), d2.end(), reply.begin() + 40);
    tSnmpConfig r{};
    ASSERT_TRUE(from_device(r, reply));
    EXPECT_EQ(uint32_t(r.enabled), 1u);
    EXPECT_EQ(uint32_t(r.reserved4), 9u);
    EXPECT_EQ(int(r.permissions), 0xF3);
    EXPECT_EQ(address_of(r, 0), ip(10, 0, 0, 1));
    EXPECT_EQ(kinds_of(r, 0), 0x2100);
    EXPECT_EQ(port_of(r, 0), 162);
    // Slot 1 has port 0 and slot 2 lies beyond the count of 2, so both become templates and only
    // one destination counts.
    EXPECT_TRUE(is_template(r.destinations[1]));
    EXPECT_TRUE(is_template(r.destinations[2]));
    EXPECT_EQ(count_of(r), 1u);

    // A count above 8 reads the 8 destinations there are and no further.
    reply[15] = 200;
    ASSERT_TRUE(from_device(r, reply));
    EXPECT_EQ(address_of(r, 2), ip(10, 0, 0, 3));

    const tSnmpConfig before = r;
    reply.pop_back();
    EXPECT_FALSE(from_device(r, reply));
    // A reply one byte short is refused, and the record is left byte for byte as it was.
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
}

TEST(SnmpConfig, SiteFile)
{
    testsupport::TempDataFolder dir;
    const std::string path = dir.file("site.cfg");
    config::reset_working_config();
    auto& w = config::working_config().snmp;
    w.rec.enabled = 1;
    store_destination(w.rec, dest(ip(10, 0, 0, 5)), 2);
    w.modified = true;
    ASSERT_TRUE(qcall_config_file::save_site_file(path));
    EXPECT_FALSE(w.modified);
    // In the site file the 112-byte body is little-endian: the count is in byte 12, and the kinds
    // 0x2100 of slot 2 appear as 00 21 at 16 + 2 * 12 = 40.
    const Bytes stored = fixture::section_data(fixture::read_file(path), 0x436F6E46, 0x734E4D70);
    ASSERT_EQ(stored.size(), 112u);
    EXPECT_EQ(stored[12], 1); // count, little-endian
    EXPECT_EQ(Bytes(stored.begin() + 40, stored.begin() + 44), (Bytes{0x00, 0x21, 0, 0}));

    config::reset_working_config();
    ASSERT_TRUE(qcall_config_file::load_site_file(path));
    EXPECT_EQ(address_of(w.rec, 2), ip(10, 0, 0, 5));
    EXPECT_EQ(uint32_t(w.rec.enabled), 1u);

    // The same bytes under section version 2 are not taken; the load still returns true, but the
    // record keeps its defaults of enabled 0 and no destinations.
    fixture::write_site_file(path, {fixture::section(0x436F6E46, 0x734E4D70, 2, stored)});
    ASSERT_TRUE(qcall_config_file::load_site_file(path));
    EXPECT_EQ(uint32_t(w.rec.enabled), 0u);
    EXPECT_EQ(count_of(w.rec), 0u);
}
