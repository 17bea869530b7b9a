/*
 * Tests for the scte18_config recipient list: entry and descriptor validation, exception editing,
 * slot storage and groups, device page encoding and decoding, the older stored layout, and the
 * site-file section. The helpers in the anonymous namespaces build default entries and hand-made
 * descriptors, so each test changes only the fields it checks before calling validate_entry,
 * validate or the device codecs. Device tests read big-endian words at fixed offsets of pages from
 * to_device, or build replies byte by byte for from_device and descriptors_from_device. The
 * site-file tests go through the shared working config, so their fixture resets it before every
 * test.
 */
#include "be_fixture.h"
#include "util/byte_order.h"
#include "config/qcall_config_file.h"
#include "config/record_family.h"
#include "config/record_text.h"
#include "config/scte18_config.h"
#include "config/working_config.h"
#include "support/temp_data_folder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>

using namespace scte18_config;
using testfixture::be16_at;
using testfixture::be32_at;
using testfixture::ip_value;
using testfixture::text_at;

namespace {

// Two distinct non-zero addresses, so store, duplicate and group tests can tell recipients apart;
// address 0 means no recipient to validate_entry.
constexpr uint32_t kIpA = ip_value(10, 0, 0, 5);
constexpr uint32_t kIpB = ip_value(192, 168, 1, 20);

// Every list test starts from this: a list with set_defaults applied, so unused slots hold default
// entries (port 5050 and pid 8188 in the checks below) and the count starts at zero.
std::unique_ptr<tScte18List> empty_list()
{
    auto rec = std::make_unique<tScte18List>();
    set_defaults(*rec);
    return rec;
}

// A default entry with only address, port and name set, so each test changes just the fields it
// checks; the name is "rcp" unless one is given.
tScte18Entry recipient(uint32_t address, uint16_t port, const char* name = "rcp")
{
    tScte18Entry e;
    set_entry_defaults(e);
    e.address = address;
    e.port = port;
    record_text::set(e.name, name);
    return e;
}

// A raw-kind descriptor whose length field may be larger than the data array: the fill is clamped
// to sizeof data, so only the length field carries an oversized value.
tScte18Descriptor raw_descriptor(uint16_t length, uint8_t fill = 0xAB)
{
    tScte18Descriptor s{};
    s.identifier = kRawId;
    s.length = length;
    std::memset(s.data, fill, std::min<size_t>(length, sizeof s.data));
    return s;
}

// Starts from clear_vendor_descriptor's defaults, then writes each field little-endian at the
// offsets that VendorRulesAndFlag and the round trip read back; the device form sends them
// big-endian, so port 5000 appears as 0x13, 0x88.
tScte18Descriptor vendor_descriptor()
{
    tScte18Descriptor s;
    clear_vendor_descriptor(s, 1);
    bytes::put_le32(s.data, 0, ip_value(239, 1, 2, 3));
    bytes::put_le32(s.data, 4, ip_value(10, 9, 8, 7));
    bytes::put_le16(s.data, 12, 0x0123); // PID
    bytes::put_le16(s.data, 14, 5000);   // UDP port
    bytes::put_le16(s.data, 16, 2);      // GigE port
    bytes::put_le16(s.data, 18, 77);     // program number
    return s;
}

} // namespace

// Each case edits one fresh recipient, runs validate_entry and checks the corrected fields; pairs
// such as pid 8191/8192, mtu 259/260 and 1500/1501, and group 31/32 mark the edges of the ranges
// the validator keeps.
TEST(Scte18Validate, EntryFieldTable)
{
    struct Case {
        const char* what;
        void (*edit)(tScte18Entry&);
        void (*check)(const tScte18Entry&);
    } cases[] = {
        {"no address resets", [](tScte18Entry& e) { e.address = 0; e.pid = 5; },
         [](const tScte18Entry& e) { EXPECT_EQ(e.pid, 8188); EXPECT_EQ(e.port, 5050); }},
        {"port 0 resets", [](tScte18Entry& e) { e.port = 0; }, [](const tScte18Entry& e) { EXPECT_EQ(e.address, 0u); }},
        {"pid 0", [](tScte18Entry& e) { e.pid = 0; }, [](const tScte18Entry& e) { EXPECT_EQ(e.pid, 8188); }},
        {"pid 8192", [](tScte18Entry& e) { e.pid = 8192; }, [](const tScte18Entry& e) { EXPECT_EQ(e.pid, 8188); }},
        {"pid 8191", [](tScte18Entry& e) { e.pid = 8191; }, [](const tScte18Entry& e) { EXPECT_EQ(e.pid, 8191); }},
        {"mtu 259", [](tScte18Entry& e) { e.packet_size = 259; },
         [](const tScte18Entry& e) { EXPECT_EQ(e.packet_size, 1500); }},
        {"mtu 260", [](tScte18Entry& e) { e.packet_size = 260; },
         [](const tScte18Entry& e) { EXPECT_EQ(e.packet_size, 260); }},
        {"mtu 1501", [](tScte18Entry& e) { e.packet_size = 1501; },
         [](const tScte18Entry& e) { EXPECT_EQ(e.packet_size, 1500); }},
        {"transport 3", [](tScte18Entry& e) { e.transport = 3; },
         [](const tScte18Entry& e) { EXPECT_EQ(e.transport, 0); }},
        {"repeat 60/61", [](tScte18Entry& e) { e.repeat_rate = 61; },
         [](const tScte18Entry& e) { EXPECT_EQ(e.repeat_rate, 0); }},
        {"group 32", [](tScte18Entry& e) { e.group = 32; }, [](const tScte18Entry& e) { EXPECT_EQ(e.group, 0); }},
        {"group 31", [](tScte18Entry& e) { e.group = 31; }, [](const tScte18Entry& e) { EXPECT_EQ(e.group, 31); }},
        {"initial repeats mod 8", [](tScte18Entry& e) { e.initial_repeats = 9; },
         [](const tScte18Entry& e) { EXPECT_EQ(e.initial_repeats, 1); }},
        {"flags to 7 bits, no vendor bit without a vendor descriptor", [](tScte18Entry& e) { e.flags = 0xFF; },
         [](const tScte18Entry& e) { EXPECT_EQ(e.flags, 0x5F); }},
        {"transport 1 clears both switches",
         [](tScte18Entry& e) { e.transport = 1; e.discontinuity = e.send_twice = 1; },
         [](const tScte18Entry& e) { EXPECT_EQ(e.discontinuity, 0); EXPECT_EQ(e.send_twice, 0); }},
        {"transport 2 clears the discontinuity only",
         [](tScte18Entry& e) { e.transport = 2; e.discontinuity = e.send_twice = 1; },
         [](const tScte18Entry& e) { EXPECT_EQ(e.discontinuity, 0); EXPECT_EQ(e.send_twice, 1); }},
        {"exceptions recounted",
         [](tScte18Entry& e) {
             // Three kinds at slots 0, 5 and 6 with a gap between; the expected count of 2 shows
             // that one of them is not counted, and that the recount does not stop at the gap.
             e.exceptions[0].kind = 1;
             e.exceptions[5].kind = 2;
             e.exceptions[6].kind = 3;
         },
         [](const tScte18Entry& e) { EXPECT_EQ(e.exception_count, 2); }},
        {"locations", [](tScte18Entry& e) { e.locations[0] = 12345; e.locations[1] = 499; },
         [](const tScte18Entry& e) { EXPECT_EQ(e.location_count, 1); EXPECT_EQ(e.locations[0], 12345u); }},
    };
    // SCOPED_TRACE tags each failure with its case text; every case gets a new recipient, so no
    // edit carries over into the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tScte18Entry e = recipient(kIpA, 6000);
        c.edit(e);
        validate_entry(e);
        c.check(e);
    }
}

// The descriptor area of a record holds at most 512 bytes; validate_entry drops whole descriptors
// from the end until the total fits.
TEST(Scte18Descriptors, LengthLimitOfTheRecord)
{
    tScte18Entry e = recipient(kIpA, 6000);
    e.descriptors[0] = raw_descriptor(196);
    e.descriptors[1] = raw_descriptor(196);
    e.descriptors[2] = raw_descriptor(96);
    e.descriptors[3] = raw_descriptor(46);
    // Worked numbers: the payloads add up to 196+196+96+46 = 534, and 550 - 534 leaves 4 bytes of
    // overhead per descriptor.
    EXPECT_EQ(descriptors_length(4, e.descriptors), 550u);
    validate_entry(e);
    // Without the fourth descriptor the total is 488 + 3*4 = 500; the dropped slot is emptied, not
    // cut short.
    EXPECT_EQ(e.descriptor_count, 3);
    EXPECT_EQ(descriptor_kind(e.descriptors[3]), kEmpty);
    EXPECT_EQ(descriptors_length(e.descriptor_count, e.descriptors), 500u);

    // Exactly 512 stays.
    e.descriptors[3] = raw_descriptor(8);
    // The count is set back by hand because validate_entry lowered it; 500 + 8 + 4 = 512 is
    // exactly the limit, so the descriptor is kept.
    e.descriptor_count = 4;
    validate_entry(e);
    EXPECT_EQ(e.descriptor_count, 4);
    // One more byte makes 513, so the fourth descriptor is dropped again.
    e.descriptors[3].length = 9;
    validate_entry(e);
    EXPECT_EQ(e.descriptor_count, 3);
}

// validate_descriptors checks each slot by kind, empties the ones that fail, and packs the rest
// forward; its return value is the number kept.
TEST(Scte18Descriptors, KindsValidationAndPacking)
{
    tScte18Descriptor slots[4]{};
    clear_inband_descriptor(slots[1]);
    slots[1].data[1] = 70; // exceptions
    bytes::put_le16(slots[1].data, 2, 300); // RF channel above 255
    clear_nds_descriptor(slots[2]);
    bytes::put_le16(slots[2].data, 0, 20);
    slots[3] = raw_descriptor(1); // too short: empty
    // Slot 0 starts empty, so the in-band descriptor moves from slot 1 to slot 0 and the NDS one
    // moves to slot 1.
    EXPECT_EQ(validate_descriptors(slots), 2);
    EXPECT_EQ(descriptor_kind(slots[0]), kInBand);
    // 70 exceptions are cut to 64, and the length is recomputed as a 6-byte head plus 4 bytes per
    // exception: 6 + 4*64 = 262.
    EXPECT_EQ(slots[0].data[1], 64);
    EXPECT_EQ(slots[0].length, 262);
    // The RF channel of 300 does not fit its range and is reset to 0.
    EXPECT_EQ(bytes::get_le16(slots[0].data, 2), 0);
    EXPECT_EQ(descriptor_kind(slots[1]), kNds);
    EXPECT_EQ(bytes::get_le16(slots[1].data, 0), 20);
    // The length is rebuilt from the count: a 14-byte head plus 6 bytes for each of the 20
    // exceptions.
    EXPECT_EQ(slots[1].length, 14 + 6 * 20);
    // The 1-byte raw descriptor is too short, so it counts as empty and is not counted; packing
    // leaves it at slot 2.
    EXPECT_EQ(descriptor_kind(slots[2]), kEmpty);

}

TEST(Scte18Descriptors, VendorRulesAndFlag)
{
    tScte18Descriptor v;
    clear_vendor_descriptor(v, 7);
    // The defaults left by clear_vendor_descriptor: -1 at offset 8, then 16, 256, 1 and 1 at the
    // offsets that vendor_descriptor labels as PID, UDP port, GigE port and program number.
    EXPECT_EQ(int32_t(bytes::get_le32(v.data, 8)), -1);
    EXPECT_EQ(bytes::get_le16(v.data, 12), 16);
    EXPECT_EQ(bytes::get_le16(v.data, 14), 256);
    EXPECT_EQ(bytes::get_le16(v.data, 16), 1);
    EXPECT_EQ(bytes::get_le16(v.data, 18), 1);

    tScte18Entry e = recipient(kIpA, 6000);
    e.descriptors[0] = v;
    // 8191 at the PID offset and 3 at the GigE offset are outside the vendor ranges;
    // validate_entry resets them to the defaults 16 and 1 and changes the -1 at offset 8 to 0.
    bytes::put_le16(e.descriptors[0].data, 12, 8191);
    bytes::put_le16(e.descriptors[0].data, 16, 3);
    validate_entry(e);
    EXPECT_EQ(int32_t(bytes::get_le32(e.descriptors[0].data, 8)), 0);
    EXPECT_EQ(bytes::get_le16(e.descriptors[0].data, 12), 16);
    EXPECT_EQ(bytes::get_le16(e.descriptors[0].data, 16), 1);
    // validate_entry sets kFlagVendorDescriptor from whether a vendor descriptor is present, not
    // from the flags the entry had before.
    EXPECT_EQ(e.flags & kFlagVendorDescriptor, kFlagVendorDescriptor);
    // Removing the vendor descriptor clears the flag.
    e.descriptors[0] = tScte18Descriptor{};
    validate_entry(e);
    EXPECT_EQ(e.flags & kFlagVendorDescriptor, 0);
}

// add_inband_exception takes the row being edited, or -1 to append, and returns the row where the
// item ends up; a duplicate of another row removes the edited row instead of storing a second
// copy.
TEST(Scte18Exceptions, EditingReturnsTheRowOfTheItem)
{
    tScte18Descriptor s;
    clear_inband_descriptor(s);
    // Each append returns the next row, so rows 0 to 5 hold {i, 100+i}.
    for (uint16_t i = 0; i < 6; ++i)
        EXPECT_EQ(add_inband_exception(s, {i, uint16_t(100 + i)}, -1), i);
    // Existing at 2 while editing 5: row 5 goes, the result is 2.
    EXPECT_EQ(add_inband_exception(s, {2, 102}, 5), 2);
    EXPECT_EQ(inband_exception_count(s), 5);
    // Existing at 4 while editing 1: row 1 goes, the item moves up to 3.
    EXPECT_EQ(add_inband_exception(s, {4, 104}, 1), 3);
    EXPECT_EQ(inband_exception_count(s), 4);
    EXPECT_EQ(inband_exception(s, 3), (InBandException{4, 104}));
    // Adding an existing item keeps it where it is.
    EXPECT_EQ(add_inband_exception(s, {0, 100}, -1), 0);
    EXPECT_EQ(inband_exception_count(s), 4);
    // Editing overwrites in place.
    EXPECT_EQ(add_inband_exception(s, {9, 9}, 1), 1);
    EXPECT_EQ(inband_exception(s, 1), (InBandException{9, 9}));
    delete_inband_exception(s, 0);
    EXPECT_EQ(inband_exception_count(s), 3);
    EXPECT_EQ(inband_exception(s, 0), (InBandException{9, 9}));
    // Deleting shifts the later rows up, and the vacated slot past the new count of 3 reads as
    // zeros.
    EXPECT_EQ(inband_exception(s, 3), (InBandException{0, 0}));

    tScte18Descriptor n;
    clear_nds_descriptor(n);
    // ASSERT stops the test if an append lands anywhere other than the next row, because every
    // later check depends on this fill.
    for (uint16_t i = 0; i < kMaxNdsExceptions; ++i)
        ASSERT_EQ(add_nds_exception(n, {i, 1, 2}, -1), i);
    // A full table refuses a new item with -1, but an item already present is still found at its
    // row.
    EXPECT_EQ(add_nds_exception(n, {500, 1, 2}, -1), -1) << "full";
    EXPECT_EQ(add_nds_exception(n, {7, 1, 2}, -1), 7);
    // One delete leaves 38, so this fill held 39 exceptions; the index 38 is then past the count
    // and a second delete changes nothing.
    delete_nds_exception(n, 38);
    EXPECT_EQ(nds_exception_count(n), 38);
    delete_nds_exception(n, 38); // beyond the count: nothing
    EXPECT_EQ(nds_exception_count(n), 38);
}

// store_entry returns the slot used or -1, and an address with its port identifies a recipient;
// apply_to_group copies settings to a group; delete_entry removes entries and compacts the list.
TEST(Scte18List, StoreFindDeleteAndGroups)
{
    auto rec = empty_list();
    // An address of 0 or a port of 0 is refused with -1 and stores nothing.
    EXPECT_EQ(store_entry(*rec, recipient(0, 1), -1), -1);
    EXPECT_EQ(store_entry(*rec, recipient(kIpA, 0), -1), -1);
    // An explicit slot is used even when lower slots are free, so the next append lands in slot 0.
    EXPECT_EQ(store_entry(*rec, recipient(kIpA, 100), 3), 3);
    EXPECT_EQ(store_entry(*rec, recipient(kIpA, 200), -1), 0) << "another port is another recipient";
    // The same address and port with -1 overwrites slot 3 instead of taking a new slot, so the
    // count stays at 2.
    EXPECT_EQ(store_entry(*rec, recipient(kIpA, 100, "again"), -1), 3);
    EXPECT_EQ(rec->count, 2u);
    // The second argument is the slot to skip: the entry in slot 3 is not a duplicate of itself,
    // while with -1 the entry at port 200 is found in slot 0.
    EXPECT_EQ(find_duplicate_address(*rec, 3, kIpA, 100), -1);
    EXPECT_EQ(find_duplicate_address(*rec, -1, kIpA, 200), 0);

    tScte18Entry g = recipient(kIpB, 1, "g");
    g.group = 7;
    // Slot 10 is used directly, which leaves gaps; the list now counts 3 entries.
    store_entry(*rec, g, 10);
    rec->entries[3].group = 7;
    tScte18Entry source = rec->entries[10];
    source.pid = 4000;
    source.transport = 2;
    source.send_twice = 1;
    source.flags = kFlagDisableAbort;
    // Group 0 means no group, so nothing is copied and the result is 0.
    EXPECT_EQ(apply_to_group(*rec, source, 0), 0);
    EXPECT_EQ(apply_to_group(*rec, rec->entries[10], 7), 2) << "the source itself is in the group";
    // Slots 3 and 10 are both in group 7, so 2 entries change. Settings such as pid and flags are
    // copied, but each keeps its own address and name, and slot 0 outside the group keeps pid
    // 8188.
    EXPECT_EQ(apply_to_group(*rec, source, 7), 2);
    EXPECT_EQ(rec->entries[3].pid, 4000);
    EXPECT_EQ(rec->entries[3].flags, kFlagDisableAbort);
    EXPECT_EQ(rec->entries[3].address, kIpA);
    EXPECT_EQ(record_text::peek(rec->entries[3].name), "again");
    EXPECT_EQ(rec->entries[0].pid, 8188);

    // With a port of 0, no entry can be picked by address alone, so the delete returns -1.
    EXPECT_EQ(delete_entry(*rec, kIpA, 0, -1), -1) << "by address needs a port";
    EXPECT_EQ(delete_entry(*rec, kIpA, 100, -1), 3);
    EXPECT_EQ(rec->count, 2u);
    // The entry from slot 10 moved down to fill the list, leaving no gap before the count.
    EXPECT_EQ(rec->entries[1].address, kIpB) << "compacted";
    // The all-ones address with port 0 empties the list; the test expects 0 as the result.
    EXPECT_EQ(delete_entry(*rec, 0xFFFFFFFF, 0, -1), 0);
    EXPECT_EQ(rec->count, 0u);
}

namespace {

// An entry with non-default values in almost every field and three descriptor kinds, shared by the
// layout, round-trip and site-file tests.
tScte18Entry rich_entry()
{
    tScte18Entry e = recipient(ip_value(10, 1, 2, 3), 6000, "Cable");
    e.group = 5;
    e.flags = kFlagDisableAbort;
    e.initial_repeats = 3;
    e.exclude_crawl_text = 1;
    e.audio_duration = 1;
    e.pid = 0x1FFC;
    e.discontinuity = 1;
    e.repeat_rate = 30;
    e.packet_size = 1316;
    e.details_source_id = 0x1234;
    e.details_major = 1023;
    e.details_minor = 7;
    e.audio_source_id = 0x5678;
    e.locations[0] = 20001;
    e.exceptions[0] = {kExceptionOutOfBand, 0x4321, 0};
    e.exceptions[2] = {kExceptionInBand, 5, 6}; // a gap at 1: sent packed
    clear_inband_descriptor(e.descriptors[0]);
    e.descriptors[0].data[0] = 1;                   // details descriptor on
    bytes::put_le16(e.descriptors[0].data, 2, 45);  // RF channel
    bytes::put_le16(e.descriptors[0].data, 4, 258); // program number
    // One exception appended to the in-band descriptor, which is sent as a separate tag after its
    // details part.
    add_inband_exception(e.descriptors[0], {46, 0x0102}, -1);
    clear_nds_descriptor(e.descriptors[1]);
    for (int i = 0; i < 6; ++i)
        bytes::put_le16(e.descriptors[1].data, 2 + 2 * size_t(i), uint16_t(0x0A01 + i));
    add_nds_exception(e.descriptors[1], {0x0B01, 0x0B02, 0x0B03}, -1);
    e.descriptors[2] = raw_descriptor(3, 0x5A);
    // The count is set by hand because the three slots were filled directly.
    e.descriptor_count = 3;
    return e;
}

} // namespace

// Page 0 carries an 8-byte request head and an 8-byte list head (enabled, count), followed by 972
// bytes per entry; the offsets below are relative to the first entry at 16.
TEST(Scte18Device, FirstPageLayout)
{
    auto rec = empty_list();
    rec->entries[4] = rich_entry(); // sent packed: it goes first
    validate(*rec);
    // The word at 2 is the length of the body after the request head, including the list head (8 +
    // 2*972); the word at 6 is its offset in the list, 0 for the first page.
    const auto p = to_device(0, 2, *rec);
    ASSERT_EQ(p.size(), 16u + 2 * 972);
    EXPECT_EQ(be16_at(p, 2), 8 + 2 * 972);
    EXPECT_EQ(be16_at(p, 6), 0);
    // Enabled and count are big-endian words at 8 and 12, checked here by their low bytes; the
    // count is 1 because validate packed the entry from slot 4.
    EXPECT_EQ(p[11], 1);
    EXPECT_EQ(p[15], 1);
    const size_t o = 16;
    // The first word packs group << 27, 0x40 for disable abort, initial_repeats << 2, and
    // exclude_crawl_text as 0x2: 5<<27 | 0x40 | 3<<2 | 0x2.
    EXPECT_EQ(be32_at(p, o), 5u << 27 | 0x40 | 3u << 2 | 0x2);
    // The address goes out as its four bytes in written order.
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + o + 4, p.begin() + o + 8), (std::vector<uint8_t>{10, 1, 2, 3}));
    EXPECT_EQ(be32_at(p, o + 8), 6000u);
    EXPECT_EQ(text_at(p, o + 12, 32), "Cable");
    // The location count at 44, then the locations from 48.
    EXPECT_EQ(be32_at(p, o + 44), 1u);
    EXPECT_EQ(be32_at(p, o + 48), 20001u);
    // audio_duration 1 is sent as 2; DecodeHandWrittenReply reads a 2 back as 1.
    EXPECT_EQ(be32_at(p, o + 176), 2u);
    EXPECT_EQ(be32_at(p, o + 180), 0x1FFCu);
    EXPECT_EQ(be32_at(p, o + 184), 1u);
    EXPECT_EQ(be32_at(p, o + 188), 0u);
    EXPECT_EQ(be32_at(p, o + 192), 30u);
    EXPECT_EQ(be32_at(p, o + 196), 1316u);
    EXPECT_EQ(be32_at(p, o + 200), 0u);
    EXPECT_EQ(be16_at(p, o + 204), 0x1234);
    // Major and minor go out as 0xFC00 | value: 1023 becomes 0xFFFF and 7 becomes 0xFC07.
    EXPECT_EQ(be16_at(p, o + 206), 0xFFFF);
    EXPECT_EQ(be16_at(p, o + 208), 0xFC07);
    EXPECT_EQ(be16_at(p, o + 210), 0x5678);
    // Only two exceptions are counted, because the gap at slot 1 is packed out.
    EXPECT_EQ(be32_at(p, o + 212), 2u);
    const std::vector<uint8_t> items(p.begin() + o + 216, p.begin() + o + 226);
    // Each item is 5 bytes: the out-of-band one is 0x7F, 0xFF, 0xFF and then its u16; the in-band
    // one is 0xFF and then two u16 values, each ORed with 0xFC00.
    EXPECT_EQ(items, (std::vector<uint8_t>{0x7F, 0xFF, 0xFF, 0x43, 0x21, 0xFF, 0xFC, 0x05, 0xFC, 0x06}));
    const std::vector<uint8_t> descriptors(p.begin() + o + 460, p.begin() + o + 460 + 39);
    const std::vector<uint8_t> want{
        0x00, 3, 45, 0x01, 0x02,                                    // in-band details
        0x01, 4, 1, 46, 0x01, 0x02,                                 // its exceptions
        0xE8, 22, 0, 13, 249, 0x0A, 0x01, 0x0A, 0x02, 0x0A, 0x03,   // NDS
        0x0A, 0x04, 0x0A, 0x05, 0x0A, 0x06, 1, 0x0B, 0x01, 0x0B, 0x02, 0x0B, 0x03,
        0x5A, 0x5A, 0x5A, // raw
        0};               // and nothing after
    EXPECT_EQ(descriptors, want);
    // Worked sum: 5 + 6 for the in-band details and exceptions, 24 for NDS and 3 for raw, giving
    // 38.
    EXPECT_EQ(be32_at(p, o + 456), 11u + 24 + 3);
    // The second entry of the page is an empty default one.
    EXPECT_EQ(be32_at(p, o + 972 + 8), 5050u);
}

// A later page has no list head: its length is just the entries, and its offset counts the 8-byte
// list head plus the two entries before it.
TEST(Scte18Device, LaterPageAndRequest)
{
    auto rec = empty_list();
    for (int i = 0; i < 3; ++i)
        store_entry(*rec, recipient(ip_value(10, 0, 0, uint8_t(i + 1)), 100), -1);
    // Slot 2 holds the third stored recipient; the page begins there.
    const auto p = to_device(2, 2, *rec);
    ASSERT_EQ(p.size(), 8u + 2 * 972);
    EXPECT_EQ(be16_at(p, 2), 2 * 972);
    EXPECT_EQ(be16_at(p, 6), 2 * 972 + 8);
    // The last byte of the address in the first entry of the page; it comes from slot 2.
    EXPECT_EQ(p[8 + 7], 3);
    // A start at slot 64 is past the list, so there is nothing to send.
    EXPECT_TRUE(to_device(64, 2, *rec).empty());
    const auto q = request(2, 2);
    EXPECT_EQ(be16_at(q, 2), 2 * 972);
    EXPECT_EQ(be16_at(q, 6), 2 * 972 + 8);
    // request builds the same length and offset words without entry data; for page 0 the length
    // includes the list head.
    EXPECT_EQ(be16_at(request(0, 2), 2), 2 * 972 + 8);
}

// A vendor descriptor is encoded on its own: the other descriptors are not sent, and the entry
// word carries the 0x20 bit.
TEST(Scte18Device, VendorDescriptorGoesAlone)
{
    tScte18Entry e = recipient(kIpA, 6000);
    e.descriptors[0] = vendor_descriptor();
    e.descriptors[1] = raw_descriptor(4);
    e.descriptor_count = 2;
    validate_entry(e);
    auto rec = empty_list();
    store_entry(*rec, e, 0);
    const auto p = to_device(0, 1, *rec);
    const size_t o = 16;
    EXPECT_EQ(be32_at(p, o) & 0x20, 0x20u);
    // The declared length covers only the 18-byte 0xE2 part; the copies written after it are
    // outside that count.
    EXPECT_EQ(be32_at(p, o + 456), 18u);
    const size_t d = o + 460;
    const std::vector<uint8_t> head(p.begin() + long(d), p.begin() + long(d) + 18);
    EXPECT_EQ(head, (std::vector<uint8_t>{0xE2, 16, 'C', 'V', 'X', 239, 1, 2, 3, 10, 9, 8, 7, 0x13, 0x88, 0, 77, 2}));
    // Three copies sit 44 bytes apart, each preceded by a big-endian 19 for its length; only the
    // byte after the PID differs, and it holds the copy number.
    for (size_t copy = 0; copy < 3; ++copy) {
        const size_t at = d + 44 + 44 * copy;
        EXPECT_EQ(be32_at(p, at - 4), 19u);
        const std::vector<uint8_t> audio(p.begin() + long(at), p.begin() + long(at) + 19);
        EXPECT_EQ(audio, (std::vector<uint8_t>{0xE1, 17, 'C', 'V', 'X', 0x01, 0x23, uint8_t(copy), 239, 1, 2, 3, 10,
                                               9, 8, 7, 0x13, 0x88, 2}));
    }
    EXPECT_EQ(p[d + 18], 0) << "nothing else is sent";

    // And back.
    tScte18Entry back{};
    // Only 18 bytes are declared, but the full 512-byte field is passed, because the vendor form
    // is recognised by the u32 19 at offset 40.
    descriptors_from_device(18, std::span(p).subspan(d, 512), back);
    ASSERT_EQ(back.descriptor_count, 1);
    EXPECT_EQ(descriptor_kind(back.descriptors[0]), kVendor);
    EXPECT_EQ(bytes::get_le32(back.descriptors[0].data, 0), ip_value(239, 1, 2, 3));
    EXPECT_EQ(bytes::get_le16(back.descriptors[0].data, 12), 0x0123);
    EXPECT_EQ(bytes::get_le16(back.descriptors[0].data, 14), 5000);
    EXPECT_EQ(bytes::get_le16(back.descriptors[0].data, 16), 2);
    EXPECT_EQ(bytes::get_le16(back.descriptors[0].data, 18), 77);
}

// A reply built by hand with values at and beyond their limits, decoded by from_device and then
// validated.
TEST(Scte18Device, DecodeHandWrittenReply)
{
    testfixture::Bytes r(8 + 2 * 972);
    // The reply has no request head: enabled and count are the first two words.
    r.be32(0, 1).be32(4, 2);
    const size_t o = 8;
    r.be32(o, 9u << 27 | 0x40 | 0x7F); // group 9, disable abort, repeats 7, both excludes
    // The name holds a 0x7F byte; only the text before it, "Hub", is kept.
    r.ip(o + 4, 10, 7, 7, 7).be32(o + 8, 5050).text(o + 12, "Hub\x7F" "cut");
    r.be32(o + 44, 1).be32(o + 48, 0);
    r.be32(o + 176, 2).be32(o + 180, 0x1FF0).be32(o + 184, 7).be32(o + 188, 0).be32(o + 192, 12);
    r.be32(o + 196, 1400).be32(o + 200, 0);
    r.be16(o + 204, 0xAAAA).be16(o + 206, 0xFC00 | 500).be16(o + 208, 0xFFFF).be16(o + 210, 0xBBBB);
    r.be32(o + 212, 500); // more than the 48 places
    // An in-band item (0xFF, then 12 and 34 ORed with 0xFC00), followed by an out-of-band item
    // (0x7F, 0xFF, 0xFF, then 0x0777).
    r.byte(o + 216, 0xFF).be16(o + 217, 0xFC00 | 12).be16(o + 219, 0xFC00 | 34);
    r.byte(o + 221, 0x7F).byte(o + 222, 0xFF).byte(o + 223, 0xFF).be16(o + 224, 0x0777);
    // Descriptors: an in-band details part with its exceptions, then bytes of no known form.
    const uint8_t d[] = {0x00, 3, 9, 0x00, 0x10, 0x01, 7, 2, 1, 0x00, 0x01, 2, 0x00, 0x02, 0x42, 0x43, 0x44};
    for (size_t i = 0; i < sizeof d; ++i)
        r.byte(o + 460 + i, d[i]);
    r.be32(o + 456, sizeof d);
    // The second entry has no address.
    r.be32(o + 972 + 8, 5050);

    auto rec = empty_list();
    // from_device returns true for a reply of the full expected size and writes the list head from
    // page 0.
    ASSERT_TRUE(from_device(0, 2, r.b, *rec));
    EXPECT_EQ(rec->enabled, 1u);
    EXPECT_EQ(rec->count, 2u);
    const tScte18Entry& e = rec->entries[0];
    EXPECT_EQ(e.group, 9);
    EXPECT_EQ(e.flags & kFlagDisableAbort, kFlagDisableAbort);
    EXPECT_EQ(e.initial_repeats, 7);
    EXPECT_EQ(e.exclude_crawl_text, 1);
    EXPECT_EQ(e.exclude_start_time, 1);
    EXPECT_EQ(e.address, ip_value(10, 7, 7, 7));
    EXPECT_EQ(record_text::peek(e.name), "Hub");
    EXPECT_EQ(e.audio_duration, 1);
    EXPECT_EQ(e.pid, 0x1FF0);
    EXPECT_EQ(e.discontinuity, 1);
    // The words at 206 and 208 keep their low 10 bits: 0xFC00|500 gives 500 and 0xFFFF gives 1023.
    EXPECT_EQ(e.details_major, 500);
    EXPECT_EQ(e.details_minor, 1023);
    // The count of 500 is cut to the 48 exception places.
    EXPECT_EQ(e.exception_count, 48);
    EXPECT_EQ(e.exceptions[0].kind, kExceptionInBand);
    EXPECT_EQ(e.exceptions[0].first, 12);
    EXPECT_EQ(e.exceptions[0].second, 34);
    EXPECT_EQ(e.exceptions[1].kind, kExceptionOutOfBand);
    EXPECT_EQ(e.exceptions[1].first, 0x0777);
    // The in-band details and exception tags become one descriptor; the three trailing bytes fit
    // no known form and are kept raw.
    ASSERT_EQ(e.descriptor_count, 2);
    EXPECT_EQ(descriptor_kind(e.descriptors[0]), kInBand);
    EXPECT_EQ(e.descriptors[0].data[0], 1);
    EXPECT_EQ(bytes::get_le16(e.descriptors[0].data, 2), 9);
    EXPECT_EQ(bytes::get_le16(e.descriptors[0].data, 4), 0x10);
    EXPECT_EQ(inband_exception_count(e.descriptors[0]), 2);
    EXPECT_EQ(inband_exception(e.descriptors[0], 1), (InBandException{2, 2}));
    EXPECT_EQ(descriptor_kind(e.descriptors[1]), kRaw);
    EXPECT_EQ(e.descriptors[1].length, 3);
    EXPECT_EQ(e.descriptors[1].data[0], 0x42);
    EXPECT_EQ(rec->entries[1].address, 0u);
    EXPECT_EQ(rec->entries[1].port, 0u);

    // validate drops the second entry because it has no address, and resets it to the defaults.
    validate(*rec);
    EXPECT_EQ(rec->count, 1u);
    EXPECT_EQ(rec->entries[1].port, 5050) << "reset to the defaults";

    // "Disable Abort Messages" survives a download and an upload.
    const auto up = to_device(0, 1, *rec);
    EXPECT_EQ(be32_at(up, 16) & 0x40, 0x40u);
}

TEST(Scte18Device, DecodeLaterPage)
{
    // A later page has no head: entries from byte 0, placed by slot number.
    testfixture::Bytes r(2 * 972);
    r.ip(4, 10, 0, 0, 9).be32(8, 5060).text(12, "third").be32(180, 300).be32(196, 1000);
    r.ip(972 + 4, 10, 0, 0, 10).be32(972 + 8, 5061);
    auto rec = empty_list();
    // The count is set by hand, so the test can show that a later page leaves it unchanged.
    rec->count = 4;
    ASSERT_TRUE(from_device(2, 2, r.b, *rec));
    EXPECT_EQ(rec->count, 4u) << "only the first page carries the head";
    EXPECT_EQ(rec->entries[2].address, ip_value(10, 0, 0, 9));
    EXPECT_EQ(rec->entries[2].port, 5060);
    EXPECT_EQ(rec->entries[2].pid, 300);
    EXPECT_EQ(record_text::peek(rec->entries[2].name), "third");
    EXPECT_EQ(rec->entries[3].port, 5061);
    EXPECT_EQ(rec->entries[0].port, 5050) << "untouched";
    // The last page may ask beyond entry 63: nothing is written past the list.
    EXPECT_TRUE(from_device(63, 2, std::vector<uint8_t>(2 * 972), *rec));
}

TEST(Scte18Device, RefusedAndBoundedReplies)
{
    auto rec = empty_list();
    // Both page kinds refuse a reply one byte short of the expected size and leave the list as it
    // was.
    EXPECT_FALSE(from_device(0, 2, std::vector<uint8_t>(8 + 2 * 972 - 1), *rec));
    EXPECT_FALSE(from_device(2, 2, std::vector<uint8_t>(2 * 972 - 1), *rec));
    EXPECT_EQ(rec->entries[0].port, 5050);

    // A descriptor whose length byte runs past the bytes: no read beyond them.
    tScte18Entry e{};
    const std::vector<uint8_t> cut{0x01, 250, 80, 1, 2, 3};
    // The length byte claims 250 bytes where only 6 are present; reading stops at the end of the
    // given bytes.
    descriptors_from_device(uint32_t(cut.size()), cut, e);
    ASSERT_EQ(e.descriptor_count, 1);
    // 80 exceptions are capped at 64; only the first has bytes behind it ({1, 0x0203}), and the
    // rest stay zero.
    EXPECT_EQ(inband_exception_count(e.descriptors[0]), 64);
    EXPECT_EQ(inband_exception(e.descriptors[0], 0), (InBandException{1, 0x0203}));
    EXPECT_EQ(inband_exception(e.descriptors[0], 1), (InBandException{0, 0}));
    // A count beyond the field is cut to its 512 bytes.
    std::vector<uint8_t> big(600, 0x33);
    // The declared 100000 is cut to the 512-byte field; the test expects one raw descriptor of
    // length 255.
    descriptors_from_device(100000, big, e);
    ASSERT_EQ(e.descriptor_count, 1);
    EXPECT_EQ(e.descriptors[0].length, 255);
    // Fewer than 3 bytes: nothing.
    descriptors_from_device(2, big, e);
    EXPECT_EQ(e.descriptor_count, 0);
}

TEST(Scte18Device, DecodeHandWrittenNdsAndVendorDescriptors)
{
    const std::vector<uint8_t> nds{
        0xE8, 22, 0, 13, 249, 0x01, 0x01, 0x02, 0x02, 0x03, 0x03, 0x04, 0x04, 0x05, 0x05, 0x06, 0x06, 1,
        0x0A, 0x0A, 0x0B, 0x0B, 0x0C, 0x0C,
        // Claims two exceptions but holds one: not an NDS part, the rest is kept raw.
        0xE8, 28, 0, 13, 249, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 2, 3, 4, 5, 6};
    tScte18Entry e{};
    // The first block is a complete NDS part; the second claims 28 bytes but only 22 follow its
    // tag and length.
    descriptors_from_device(uint32_t(nds.size()), nds, e);
    ASSERT_EQ(e.descriptor_count, 2);
    const tScte18Descriptor& n = e.descriptors[0];
    EXPECT_EQ(descriptor_kind(n), kNds);
    // As when validating, the length is rebuilt as the 14-byte head plus 6 bytes for the one
    // exception.
    EXPECT_EQ(n.length, 14 + 6);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(bytes::get_le16(n.data, 2 + 2 * i), 0x0101 * (i + 1)) << i;
    EXPECT_EQ(nds_exception_count(n), 1);
    EXPECT_EQ(nds_exception(n, 0), (NdsException{0x0A0A, 0x0B0B, 0x0C0C}));
    EXPECT_EQ(descriptor_kind(e.descriptors[1]), kRaw);
    // The failed NDS block is kept as raw from its tag to the end: 24 bytes.
    EXPECT_EQ(e.descriptors[1].length, 24);
    EXPECT_EQ(e.descriptors[1].data[0], 0xE8);

    // The vendor form: 0xE2 part, the u32 19 at 40, the first 0xE1 part at 44.
    testfixture::Bytes v(512);
    v.byte(0, 0xE2).byte(1, 16).text(2, "CVX").ip(5, 239, 0, 0, 9).ip(9, 10, 0, 0, 1);
    v.be16(13, 4000).be16(15, 12).byte(17, 2).be32(40, 19);
    v.byte(44, 0xE1).byte(45, 17).text(46, "CVX").be16(49, 0x0456);
    descriptors_from_device(18, v.b, e);
    ASSERT_EQ(e.descriptor_count, 1);
    const tScte18Descriptor& d = e.descriptors[0];
    EXPECT_EQ(descriptor_kind(d), kVendor);
    EXPECT_EQ(bytes::get_le32(d.data, 0), ip_value(239, 0, 0, 9));
    EXPECT_EQ(bytes::get_le32(d.data, 4), ip_value(10, 0, 0, 1));
    EXPECT_EQ(bytes::get_le16(d.data, 12), 0x0456);
    EXPECT_EQ(bytes::get_le16(d.data, 14), 4000);
    EXPECT_EQ(bytes::get_le16(d.data, 16), 2);
    EXPECT_EQ(bytes::get_le16(d.data, 18), 12);
    // Without the u32 at 40 the same bytes are no vendor form.
    v.be32(40, 0);
    // With offset 40 zeroed, the same 18 bytes are kept as one raw descriptor.
    descriptors_from_device(18, v.b, e);
    ASSERT_EQ(e.descriptor_count, 1);
    EXPECT_EQ(descriptor_kind(e.descriptors[0]), kRaw);
    EXPECT_EQ(e.descriptors[0].length, 18);
}

TEST(Scte18Device, DescriptorsRoundTrip)
{
    const tScte18Entry e = rich_entry();
    std::array<uint8_t, kMaxDescriptorBytes> wire{};
    uint32_t n = 0;
    // n receives the number of bytes written, which is fed back as the declared length.
    descriptors_to_device(e, wire, n);
    tScte18Entry back{};
    descriptors_from_device(n, wire, back);
    ASSERT_EQ(back.descriptor_count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.descriptors[i].identifier, e.descriptors[i].identifier) << i;
        EXPECT_EQ(back.descriptors[i].length, e.descriptors[i].length) << i;
        // The data is compared only up to each original length; bytes beyond it are not part of
        // the descriptor.
        EXPECT_EQ(std::memcmp(back.descriptors[i].data, e.descriptors[i].data, e.descriptors[i].length), 0) << i;
    }
}

namespace {

// The older stored layout: 8-byte head, 64 entries of 964 bytes.
std::vector<uint8_t> version1_section(uint32_t count, size_t size = kVersion1Size)
{
    // The old layout's head is a little-endian version 1 and the count.
    std::vector<uint8_t> s(size, 0);
    bytes::put_le32(s, 0, 1);
    bytes::put_le32(s, 4, count);
    // Writes only the 964-byte slots that fit in size, so a short section holds fewer entries.
    for (uint32_t i = 0; i < 64 && 8 + (i + 1) * 964 <= size; ++i) {
        tScte18Entry e = recipient(ip_value(10, 0, 1, uint8_t(i + 1)), 7000);
        e.pid = uint16_t(100 + i);
        e.exceptions[0] = {kExceptionOutOfBand, 9, 0};
        // The old entries are built from the first 450 bytes of a current entry, and the byte
        // after them holds a stray value.
        std::memcpy(s.data() + 8 + i * 964, &e, 450);
        s[8 + i * 964 + 450] = 3; // what was there is not a descriptor count
        const std::string name = "old " + std::to_string(i);
        // The old name is a length byte at 932, with its text from 933.
        s[8 + i * 964 + 932] = uint8_t(name.size());
        std::memcpy(s.data() + 8 + i * 964 + 933, name.data(), name.size());
    }
    return s;
}

} // namespace

TEST(Scte18Version1, ConvertsAtMost62Entries)
{
    auto rec = empty_list();
    // The section holds 64 entries, but conversion keeps at most 62; slot 62 stays empty.
    convert_version1(*rec, version1_section(64));
    validate(*rec);
    EXPECT_EQ(rec->count, 62u);
    // The pid of the last kept entry is 100 + 61.
    EXPECT_EQ(rec->entries[61].pid, 161);
    EXPECT_EQ(record_text::peek(rec->entries[61].name), "old 61");
    EXPECT_EQ(rec->entries[62].address, 0u);
    EXPECT_EQ(rec->entries[0].exception_count, 1);
    // The exception count is recounted from the items, while the old byte 3 is not taken as a
    // descriptor count.
    EXPECT_EQ(rec->entries[0].descriptor_count, 0);

    // The head count of 3 limits the conversion, even though the section still holds 64 entries,
    // and slots from 3 on are cleared.
    convert_version1(*rec, version1_section(3));
    validate(*rec);
    EXPECT_EQ(rec->count, 3u);
    EXPECT_EQ(rec->entries[3].address, 0u);
}

// Each test starts from a reset working config; write_section creates a file holding one scte18
// section with the given version, and load reads it back through load_from_site_file.
class Scte18SiteFile : public ::testing::Test {
protected:
    void SetUp() override { config::reset_working_config(); }

    void write_section(uint32_t version, const std::vector<uint8_t>& data)
    {
        qcall_config_file::tConfigFileContext ctx;
        qcall_config_file::create(file, ctx);
        ASSERT_TRUE(ctx.is_open());
        SectionId id = kSection;
        id.version = version;
        // A non-update write into the file just created; it must report written, or the load below
        // has nothing to read.
        ASSERT_EQ(record_family::write_record(ctx, file, false, id, data), qcall_config_file::WriteResult::written);
        qcall_config_file::close(ctx);
    }

    void load()
    {
        qcall_config_file::tConfigFileContext ctx;
        qcall_config_file::open_for_update(file, ctx);
        ASSERT_TRUE(ctx.is_open());
        auto& w = config::working_config().scte18;
        // The loader fills the working record and its modified flag directly.
        load_from_site_file(w.rec, w.modified, ctx);
        qcall_config_file::close(ctx);
    }

    testsupport::TempDataFolder folder;
    std::string file = folder.file("site.cfg");
};

TEST_F(Scte18SiteFile, RoundTripOfNonDefaultContent)
{
    auto& w = config::working_config().scte18;
    store_entry(w.rec, rich_entry(), 5);
    tScte18Entry v = recipient(kIpB, 5051);
    v.descriptors[0] = vendor_descriptor();
    // The vendor entry goes to slot 0, the first free one; the save's validation then sets its
    // vendor flag.
    store_entry(w.rec, v, -1);
    w.modified = true;
    ASSERT_TRUE(qcall_config_file::save_site_file(file));
    // A successful save clears the modified flag.
    EXPECT_FALSE(w.modified);
    auto saved = std::make_unique<tScte18List>(w.rec);

    config::reset_working_config();
    ASSERT_TRUE(qcall_config_file::load_site_file(file));
    // The reloaded record matches the saved copy byte for byte.
    EXPECT_EQ(std::memcmp(&w.rec, saved.get(), sizeof *saved), 0);
    EXPECT_EQ(w.rec.count, 2u);
    EXPECT_EQ(w.rec.entries[0].flags & kFlagVendorDescriptor, kFlagVendorDescriptor);
}

TEST_F(Scte18SiteFile, Version1IsConvertedAndMarkedChanged)
{
    write_section(1, version1_section(64));
    load();
    auto& w = config::working_config().scte18;
    // A converted version-1 section is marked modified, so the next save writes the current
    // layout.
    EXPECT_TRUE(w.modified);
    EXPECT_EQ(w.rec.count, 62u);
    EXPECT_EQ(record_text::peek(w.rec.entries[0].name), "old 0");
}

TEST_F(Scte18SiteFile, ShortAndUnknownSectionsGiveDefaults)
{
    auto& w = config::working_config().scte18;
    // A version-1 section one byte short, and a section of an unknown version 3: each must give an
    // empty default list.
    for (const auto& [version, size] : {std::pair<uint32_t, size_t>{1, kVersion1Size - 1}, {3, sizeof(tScte18List)}}) {
        SCOPED_TRACE(version);
        // Storing an entry first shows that the load replaces earlier content rather than leaving
        // it.
        store_entry(w.rec, recipient(kIpA, 1), -1);
        write_section(version, version1_section(5, size));
        load();
        EXPECT_EQ(w.rec.count, 0u);
        EXPECT_EQ(w.rec.entries[0].address, 0u);
    }
}

TEST(Scte18Legacy, DatabaseSection)
{
    std::vector<uint8_t> section(kLegacySectionSize, 0);
    tScte18Entry e = recipient(kIpA, 5000);
    e.transport = 1;
    e.send_twice = 1;
    // The entry is copied at the position of slot 2 in the legacy section.
    std::memcpy(section.data() + 2 * sizeof e, &e, sizeof e);
    auto rec = empty_list();
    load_legacy(*rec, section);
    EXPECT_EQ(rec->count, 1u);
    // Transport 1 clears send_twice as the legacy load validates the entry.
    EXPECT_EQ(rec->entries[2].send_twice, 0);
    // The load does not pack: slot 0 keeps its default entry while the count is 1.
    EXPECT_EQ(rec->entries[0].port, 5050);
    // One byte short of kLegacySectionSize, nothing is loaded.
    section.pop_back();
    load_legacy(*rec, section);
    EXPECT_EQ(rec->count, 0u);
}
