/*
 * Checks how legacy_dvs_config::convert turns three raw sections of the older network board into
 * server, SCTE-18, SNMP, IP-switch and NIC records. The three sections are a 252-byte main block,
 * a device table of 64 slots of 256 bytes, and eight recipient rows of 1024 bytes. Each test fills
 * a Conversion, writes words at fixed row offsets, calls run() once and reads the records back.
 * County and user codes reach the conversion as two arrays indexed by the bits of each device's
 * masks.
 */
#include "config/legacy_dvs_config.h"
#include "config/record_text.h"

#include "legacy_db_builder.h"
#include "record_bytes.h"

#include <gtest/gtest.h>
#include <memory>

using legacydb::Bytes;
using legacydb::Row;
using recordtest::bytes_of;
using recordtest::val;

namespace {

// Records and older sections of one conversion.
struct Conversion {
    std::unique_ptr<tDvs168List> servers = std::make_unique<tDvs168List>();
    std::unique_ptr<tScte18List> scte18 = std::make_unique<tScte18List>();
    tSnmpConfig snmp{};
    tIpDevList ipdevs{};
    tNicConfig nic{};
    // Codes picked by a device's 64-bit county mask, the words at 24 and 28 of its slot; index 40,
    // for example, is bit 8 of the word at 28.
    std::array<uint32_t, 64> counties{};
    // Codes picked by the low 24 bits of the word at 16 of a device's slot; bits above 23 select
    // nothing.
    std::array<uint32_t, 32> users{};
    Row qlanmain{252};
    Row devices{16384};
    Row recipients{8192};

    // Device k gets address 10.0.k.1 in the first word of its slot, so which devices count is
    // decided by recipient masks alone.
    Conversion()
    {
        nic_config::set_defaults(nic);
        for (uint32_t k = 0; k < 64; ++k)
            devices.ip(k * 256, 10, 0, uint8_t(k), 1);
    }
    // Row n starts at n*1024: kind at 0, port at 4, in-use byte at 992, and the 64-bit device mask
    // split low/high into the words at 668 and 672; a mask of 0b110 selects devices 1 and 2.
    void recipient(size_t n, uint32_t kind, uint64_t mask, uint32_t port = 4098)
    {
        recipients.le32(n * 1024, kind).le32(n * 1024 + 4, port).u8(n * 1024 + 992, 1);
        recipients.le32(n * 1024 + 668, uint32_t(mask)).le32(n * 1024 + 672, uint32_t(mask >> 32));
    }
    void run()
    {
        legacy_dvs_config::convert({*servers, *scte18, snmp, ipdevs, nic, 3}, counties, users,
                                   {qlanmain.b, devices.b, recipients.b});
    }
};

// Stored word of device k's address: for k = 2, 0x0100000A | 0x20000 = 0x0102000A, that is
// 10.0.2.1.
uint32_t address_of(uint32_t k) { return 0x0100000A | k << 16; }

TEST(LegacyDvsConfig, KindsOfRecipientRows)
{
    struct Case {
        uint32_t kind;
        uint32_t eac, middleware, scte18;
        uint8_t transport;
    };
    // Kinds 0 and 8 give EAC servers, 5 gives middleware servers, 1 to 4 give SCTE-18 recipients
    // with transports 0, 2, 1 and 1, and 6, 7 and 9 give nothing; mask 0b110 makes two entries in
    // whichever list is filled.
    const Case cases[] = {
        {0, 2, 0, 0, 0}, {8, 2, 0, 0, 0}, {5, 0, 2, 0, 0}, {1, 0, 0, 2, 0}, {2, 0, 0, 2, 2},
        {3, 0, 0, 2, 1}, {4, 0, 0, 2, 1}, {6, 0, 0, 0, 0}, {7, 0, 0, 0, 0}, {9, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Conversion conv;
        conv.recipient(0, c.kind, 0b110);
        conv.run();
        EXPECT_EQ(dvs168_config::count_eac_servers(*conv.servers), int(c.eac));
        EXPECT_EQ(dvs168_config::count_middleware_servers(*conv.servers), int(c.middleware));
        EXPECT_EQ(conv.scte18->count, c.scte18);
        if (c.middleware) {
            EXPECT_EQ(conv.servers->entries[1].field12, 1u); // message token
        }
        if (c.scte18) {
            EXPECT_EQ(conv.scte18->entries[1].address, address_of(2));
            EXPECT_EQ(conv.scte18->entries[0].transport, c.transport);
        }
    }
}

TEST(LegacyDvsConfig, RowsOutOfUseGiveNothing)
{
    // Four rows that would each yield one EAC server, each failing one condition: cleared in-use
    // byte, port 0, empty mask, and a mask whose only device has a zero address word.
    Conversion conv;
    conv.recipient(0, 0, 0b1);
    conv.recipients.u8(992, 0); // not in use
    conv.recipient(1, 0, 0b1, 0); // no port
    conv.recipient(2, 0, 0);      // no device
    conv.recipient(3, 0, 0b1);
    conv.devices.le32(0, 0); // its device has no address
    conv.run();
    EXPECT_EQ(conv.servers->count, 0u);
    EXPECT_EQ(conv.servers->enabled, 0u);
}

TEST(LegacyDvsConfig, ListsStopAtTheirSize)
{
    // With every mask bit set, the EAC row alone fills the 16 server slots with devices 0 to 15,
    // leaving none for the middleware row.
    Conversion conv;
    conv.recipient(0, 0, ~uint64_t(0));                      // 64 EAC servers wanted
    conv.recipient(1, 5, ~uint64_t(0));                      // and 64 middleware servers
    conv.recipient(2, 1, ~uint64_t(0));
    conv.recipient(3, 2, ~uint64_t(0));                      // 128 recipients wanted
    conv.qlanmain.le32(80, 1).le32(92, ~0u).le32(96, ~0u);   // 64 trap destinations wanted
    conv.qlanmain.le32(144, ~0u).le32(148, ~0u);             // 64 IP switches wanted
    conv.run();
    EXPECT_EQ(conv.servers->count, 16u);
    EXPECT_EQ(conv.servers->entries[15].address, address_of(15));
    EXPECT_EQ(conv.scte18->count, 64u);
    EXPECT_EQ(conv.scte18->entries[63].transport, 0); // all from the first SCTE-18 row
    EXPECT_EQ(val(conv.snmp.count), 8u);
    // IP switches stop at 50 and are named by position, so the last is "IP Switch 50" at device
    // 49's address.
    EXPECT_EQ(val(conv.ipdevs.count), 50u);
    EXPECT_EQ(record_text::peek(conv.ipdevs.entries[49].name), "IP Switch 50");
    EXPECT_EQ(val(conv.ipdevs.entries[49].address), address_of(49));
}

TEST(LegacyDvsConfig, ExceptionWalkEndsAtItsFortyEighthSlot)
{
    Conversion conv;
    conv.recipient(0, 1, 0b1);
    for (size_t i = 0; i < 60; ++i) // items beyond the 48 slots run into the rest of the row
        conv.recipients.le32(32 + i * 8, 1).le16(32 + i * 8 + 4, uint16_t(i + 1)).le16(32 + i * 8 + 6, 1);
    conv.run();
    const tScte18Entry& e = conv.scte18->entries[0];
    // Exception items are 8 bytes from offset 32: a kind word, then 16-bit first and second
    // fields. Only 48 are taken, so the last is item 47, whose first field was written as 48.
    EXPECT_EQ(e.exception_count, 48);
    EXPECT_EQ(e.exceptions[47].first, 48);
}

TEST(LegacyDvsConfig, LocationsOfADevice)
{
    Conversion conv;
    conv.counties[0] = 999; // below the older county range
    conv.counties[1] = 1001;
    conv.counties[40] = 72001;
    conv.users[0] = 499;
    conv.users[2] = 502;
    conv.users[23] = 999;
    conv.users[24] = 600; // beyond the 24 bits of the user mask
    conv.recipient(0, 0, 0b11);
    // Device 0 picks counties 0, 1 and 40 and users 0, 2, 23 and bits 24 to 31; the result holds
    // only the surviving codes, counties before users.
    conv.devices.le32(24, 0b11).le32(28, 1u << 8).le32(16, 0xFF000005 | 1u << 23); // device 0
    conv.run();
    const tDvs168Entry& e = conv.servers->entries[0];
    ASSERT_EQ(e.location_count, 4u);
    EXPECT_EQ((std::vector<uint32_t>(e.locations, e.locations + 4)), (std::vector<uint32_t>{1001, 72001, 502, 999}));
    // Device 1 selects nothing: all locations.
    EXPECT_EQ(conv.servers->entries[1].location_count, 1u);
    EXPECT_EQ(conv.servers->entries[1].locations[0], 0u);
}

TEST(LegacyDvsConfig, AtMostThirtyTwoLocations)
{
    Conversion conv;
    for (uint32_t i = 0; i < 64; ++i)
        conv.counties[i] = 1001 + i;
    conv.recipient(0, 0, 0b1);
    // All 64 county bits are set over 64 valid codes; the list keeps the first 32, so
    // locations[31] is counties[31] = 1032.
    conv.devices.le32(24, ~0u).le32(28, ~0u);
    conv.run();
    EXPECT_EQ(conv.servers->entries[0].location_count, 32u);
    EXPECT_EQ(conv.servers->entries[0].locations[31], 1032u);
}

TEST(LegacyDvsConfig, MissingSectionStopsTheConversionAfterTheDefaults)
{
    for (int missing = 0; missing < 3; ++missing) {
        SCOPED_TRACE(missing);
        Conversion conv;
        conv.recipient(0, 0, 0b1);
        conv.qlanmain.le32(48, 1).le32(56, 0x0100000B);
        conv.snmp.enabled = 1;
        conv.servers->count = 5;
        // Each pass shortens one section by a byte: 0 the main block, 1 the device table, 2 the
        // recipient rows.
        Bytes q = conv.qlanmain.b, d = conv.devices.b, r = conv.recipients.b;
        (missing == 0 ? q : missing == 1 ? d : r).pop_back();
        legacy_dvs_config::convert({*conv.servers, *conv.scte18, conv.snmp, conv.ipdevs, conv.nic, 3}, conv.counties,
                                   conv.users, {q, d, r});
        // The preset server count and SNMP flag are back at their defaults, and the word placed at
        // 56 never reaches the NIC record.
        EXPECT_EQ(conv.servers->count, 0u);
        EXPECT_EQ(val(conv.snmp.enabled), 0u);
        EXPECT_EQ(val(conv.nic.sntp.primary), 0u); // not copied
    }
}

TEST(LegacyDvsConfig, SnmpTrapKindsComeFromTheRawWord)
{
    Conversion conv;
    // The word at 88 is 0x2AFF; its upper byte becomes the destination's kinds. Bit 31 of the mask
    // word at 96 is device 63.
    conv.qlanmain.le32(80, 1).le32(88, 0x2A0C | 0xF3).le32(92, 0).le32(96, 1u << 31); // device 63 only
    conv.run();
    EXPECT_EQ(val(conv.snmp.permissions), 0xF3);
    ASSERT_EQ(val(conv.snmp.count), 1u);
    EXPECT_EQ(val(conv.snmp.destinations[0].kinds), 0x2A00);
    EXPECT_EQ(val(conv.snmp.destinations[0].address), address_of(63));
}

TEST(LegacyDvsConfig, DisabledSnmpBlockKeepsTheDefaults)
{
    Conversion conv;
    // With the enable word at 80 zero, the permissions word and device mask are ignored and the
    // record stays byte for byte at its defaults.
    conv.qlanmain.le32(80, 0).le32(88, 0xFF).le32(92, 1);
    conv.run();
    tSnmpConfig defaults{};
    snmp_config::set_defaults(defaults);
    EXPECT_EQ(bytes_of(conv.snmp), bytes_of(defaults));
}

TEST(LegacyDvsConfig, SwitchPortOutOfRangeBecomesTheDefault)
{
    for (uint32_t port : {0u, 65536u, 8000u}) {
        SCOPED_TRACE(port);
        Conversion conv;
        // Switch port word at 132, with device 0 selected as a switch; 0 and 65536 fall back to
        // 9100, while 8000 is kept.
        conv.qlanmain.le32(132, port).le32(144, 1);
        conv.run();
        EXPECT_EQ(val(conv.ipdevs.entries[0].port), port == 8000 ? 8000u : 9100u);
        EXPECT_EQ(val(conv.ipdevs.enabled), 1u);
    }
}

// Needs the shared list validation that drops invalid location codes and
// packs the valid ones to the front.
TEST(LegacyDvsConfig, CodesOutsideTheCurrentRangesAreDroppedAndThePackedCountIsExact)
{
    Conversion conv;
    conv.counties[0] = 123456; // an older county code beyond today's range
    conv.counties[1] = 1001;
    conv.recipient(0, 0, 0b1);
    conv.recipient(1, 1, 0b1);
    conv.qlanmain.le32(144, 1);
    // Device 0 picks counties 0 and 1; once the old code is dropped, 1001 is the only location and
    // sits in slot 0 of all three lists.
    conv.devices.le32(24, 0b11);
    conv.run();
    EXPECT_EQ(conv.servers->entries[0].location_count, 1u);
    EXPECT_EQ(conv.servers->entries[0].locations[0], 1001u);
    EXPECT_EQ(conv.scte18->entries[0].location_count, 1);
    EXPECT_EQ(conv.scte18->entries[0].locations[0], 1001u);
    EXPECT_EQ(val(conv.ipdevs.entries[0].code_count), 1u);
    EXPECT_EQ(val(conv.ipdevs.entries[0].codes[0]), 1001u);
}

} // namespace
