// The working copies of an SCTE-18 recipient's exceptions and descriptors.
#include "ui/dialogs/scte18_entry_lists.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>

namespace {

using scte18_lists::DescriptorRefusal;
using scte18_lists::DescriptorValues;
using scte18_lists::Descriptors;
using scte18_lists::Exceptions;

// The type and custom text are set; every other field keeps its default.
DescriptorValues of_type(int type, std::string custom = {})
{
    DescriptorValues v;
    v.type = type;
    v.custom_text = std::move(custom);
    return v;
}

// The entry is zeroed and then given the unit's defaults, so every list starts from what a new
// recipient holds.
tScte18Entry fresh()
{
    tScte18Entry e{};
    scte18_config::set_entry_defaults(e);
    return e;
}

TEST(Scte18Exceptions, AddModifyAndDeleteKeepTheListWhole)
{
    Exceptions x;
    x.load(fresh());
    // make takes (in-band, first number, minor). For out-of-band items the first number is the
    // source; for in-band items it is the major channel.
    const auto oob = [](uint16_t source, uint16_t minor) { return Exceptions::make(false, source, minor); };
    const auto inband = [](uint16_t major, uint16_t minor) { return Exceptions::make(true, major, minor); };
    // add returns the row the item ended up in.
    EXPECT_EQ(x.add(oob(900, 7)), 0);
    EXPECT_EQ(x.item(0).second, 0) << "an out-of-band item carries minor 0";
    // Out-of-band items are matched by source alone, so source 900 with minor 3 lands on row 0
    // again instead of adding a row.
    EXPECT_EQ(x.add(oob(900, 3)), 0) << "the same source again rewrites its row";
    EXPECT_EQ(x.add(inband(5, 1)), 1);
    EXPECT_EQ(x.add(inband(5, 2)), 2) << "in-band channels differ by their minor";
    EXPECT_EQ(x.count(), 3);

    // select(-1) clears the selection. With nothing selected, modify returns -1 and
    // remove_selected leaves the count at 3.
    x.select(-1);
    EXPECT_EQ(x.modify(inband(9, 9)), -1) << "MODIFY acts only on a selected row";
    x.select(7);
    EXPECT_EQ(x.selected(), -1) << "a row past the list selects nothing";
    x.remove_selected();
    EXPECT_EQ(x.count(), 3);

    x.select(1);
    EXPECT_EQ(x.modify(inband(6, 1)), 1);
    x.select(2);
    // Row 2 is changed to (6,1), which row 1 already holds. The edited row is dropped, the result
    // is row 1, and the count falls from 3 to 2.
    EXPECT_EQ(x.modify(inband(6, 1)), 1) << "an equal item elsewhere stays and the edited one goes";
    EXPECT_EQ(x.count(), 2);
    x.select(0);
    x.remove_selected();
    ASSERT_EQ(x.count(), 1);
    EXPECT_EQ(x.lines(), std::vector<std::string>{"In-band, Major Channel 6, Minor Channel 1"});

    tScte18Entry e = fresh();
    // store writes exception_count and clears the rows past it: row 1 has kind 0 although the
    // fresh entry was passed in.
    x.store(e);
    EXPECT_EQ(e.exception_count, 1);
    EXPECT_EQ(e.exceptions[1].kind, 0);
}

TEST(Scte18Exceptions, AFullListTakesNoMoreAndLoadStopsAtTheFirstStranger)
{
    tScte18Entry e = fresh();
    // 48 kind-2 (out-of-band) rows. A list loaded with 48 rows refuses a further add with -1.
    for (int i = 0; i < 48; ++i)
        e.exceptions[i] = {2, uint16_t(100 + i), 0};
    Exceptions x;
    x.load(e);
    EXPECT_EQ(x.count(), 48);
    EXPECT_EQ(x.add(Exceptions::make(false, 1, 0)), -1);
    // Kind 7 is not a known kind. load stops there and keeps only rows 0 to 2.
    e.exceptions[3].kind = 7;
    x.load(e);
    EXPECT_EQ(x.count(), 3);
}

// The custom text of the editor, as bytes or refused.
TEST(Scte18Descriptors, CustomTexts)
{
    struct Case {
        std::string text;
        DescriptorRefusal refusal;
        int length; // of the stored descriptor; -1: none stored
    };
    // Two hex digits make one byte, in either case. 510 digits give 255 bytes and are taken; 512
    // are too long; 511 are refused as odd, not as too long. Empty text is accepted but stores no
    // descriptor.
    const Case cases[] = {
        {"0A0B0C", DescriptorRefusal::none, 3},
        {"0a0b", DescriptorRefusal::none, 2},
        {"0A0", DescriptorRefusal::odd_digits, -1},
        {"0A0G", DescriptorRefusal::bad_characters, -1},
        {std::string(510, 'F'), DescriptorRefusal::none, 255},
        {std::string(512, 'F'), DescriptorRefusal::custom_too_long, -1},
        {std::string(511, 'F'), DescriptorRefusal::odd_digits, -1},
        {"", DescriptorRefusal::none, -1},
    };
    for (const Case& c : cases) {
        Descriptors d;
        d.load(fresh());
        // Index 0 of the type list is the "Add Descriptor" entry, so open(0) starts a new
        // descriptor. open(n) opens stored descriptor n-1.
        ASSERT_EQ(d.open(0), DescriptorRefusal::none);
        DescriptorValues v;
        v.type = 1;
        v.custom_text = c.text;
        EXPECT_EQ(d.accept(v), c.refusal) << c.text.size();
        EXPECT_EQ(d.used(), c.length < 0 ? 0 : 1) << c.text.size();
        if (c.length >= 0) {
            EXPECT_EQ(d.slot(0).length, c.length);
        }
    }
    const uint8_t bytes[] = {0x0A, 0x0B, 0x0C};
    Descriptors d;
    d.load(fresh());
    d.open(0);
    d.accept(of_type(1, "0A0B0C"));
    EXPECT_EQ(std::memcmp(d.slot(0).data, bytes, 3), 0);
}

// A vendor descriptor stands alone; None removes a descriptor and the rest close up.
TEST(Scte18Descriptors, VendorAloneAndNoneRemoves)
{
    Descriptors d;
    d.load(fresh());
    d.open(0);
    DescriptorValues vendor = of_type(4);
    vendor.vendor_pid = 5;
    vendor.vendor_port = 300;
    vendor.vendor_gige = 2;
    vendor.vendor_program = 9;
    ASSERT_EQ(d.accept(vendor), DescriptorRefusal::none);
    EXPECT_EQ(d.type_items(), (std::vector<std::string>{"Add Descriptor", "Vecima"}));
    ASSERT_EQ(d.open(1), DescriptorRefusal::none);
    // The pid is given as 5 but reads back as 16 once the descriptor is reopened; the gige value
    // stays 2.
    EXPECT_EQ(d.values().vendor_pid, 16) << "the unit's vendor validation ran";
    EXPECT_EQ(d.values().vendor_gige, 2);
    // With a vendor descriptor stored, no other descriptor can be added beside it.
    EXPECT_EQ(d.open(0), DescriptorRefusal::vendor_only);
    EXPECT_FALSE(d.vendor_allowed() && d.used() > 1);

    Descriptors three;
    three.load(fresh());
    for (const char* text : {"0101", "0202", "0303"}) {
        three.open(0);
        three.accept(of_type(1, text));
    }
    ASSERT_EQ(three.used(), 3);
    // Index 2 opens stored slot 1, the second descriptor. Accepting type 0 (None) removes it, and
    // the third moves into slot 1.
    three.open(2); // the second
    EXPECT_FALSE(three.vendor_allowed());
    EXPECT_EQ(three.accept(of_type(0)), DescriptorRefusal::none);
    ASSERT_EQ(three.used(), 2);
    EXPECT_EQ(three.slot(1).data[0], 0x03);
    three.open(0);
    three.accept(of_type(1, "0404"));
    three.open(0);
    three.accept(of_type(1, "0505"));
    // Two more adds make four descriptors, and opening a new one is then refused as too_many.
    EXPECT_EQ(three.open(0), DescriptorRefusal::too_many);

    tScte18Entry e = fresh();
    // Storing the vendor list writes one descriptor and sets the vendor flag in the entry.
    d.store(e);
    EXPECT_EQ(e.descriptor_count, 1);
    EXPECT_TRUE(e.flags & scte18_config::kFlagVendorDescriptor);
}

// The device takes 512 bytes of descriptors: an edit past it is refused and
// the slot keeps what it held.
TEST(Scte18Descriptors, TheDevicesLengthLimitRestoresARefusedEdit)
{
    Descriptors d;
    d.load(fresh());
    d.open(0);
    // The byte counts here fit 4 bytes in all plus 2 per descriptor: 4 + 252 + 252 = 508, and 4 +
    // 252 + (2 + 254) = 512. The 255-byte edit would come to 513.
    ASSERT_EQ(d.accept(of_type(1, std::string(500, 'A'))), DescriptorRefusal::none); // 4 + 250
    d.open(0);
    ASSERT_EQ(d.accept(of_type(1, std::string(500, 'B'))), DescriptorRefusal::none); // 508 in all
    d.open(1);
    EXPECT_EQ(d.accept(of_type(1, std::string(510, 'C'))), DescriptorRefusal::exceeds_length);
    EXPECT_EQ(d.used(), 2);
    // The refused edit leaves slot 1 with the 250 0xBB bytes it held before.
    EXPECT_EQ(d.slot(1).length, 250);
    EXPECT_EQ(d.slot(1).data[0], 0xBB);
    EXPECT_EQ(d.accept(of_type(1, std::string(508, 'C'))), DescriptorRefusal::none); // 512 exactly
    EXPECT_EQ(d.encoded_length(), 512u);
    // At exactly 512 bytes, even starting a new descriptor is refused.
    EXPECT_EQ(d.open(0), DescriptorRefusal::too_long);
}

TEST(Scte18Descriptors, InBandAndNdsExceptionLimits)
{
    struct Case {
        int type;
        int limit;
    };
    // Type 2 takes in-band exceptions up to 64 rows and type 3 takes NDS exceptions up to 39. The
    // same steps are checked against each limit.
    for (const Case c : {Case{2, 64}, Case{3, 39}}) {
        Descriptors d;
        d.load(fresh());
        d.open(0);
        d.prepare_draft(c.type);
        const auto put = [&](uint16_t n, bool update, int row) {
            return c.type == 2 ? d.put_inband({n, uint16_t(n + 1)}, update, row)
                               : d.put_nds({n, 1, 2}, update, row);
        };
        // Update with no row on an empty list adds at row 0. The loop then fills rows 1 to
        // limit-1.
        EXPECT_EQ(put(7, true, -1).row, 0) << "Update on an empty list adds";
        for (int i = 1; i < c.limit; ++i)
            ASSERT_EQ(put(uint16_t(10 + i), false, -1).row, i);
        const auto full = put(999, false, -1);
        EXPECT_EQ(full.row, -1);
        EXPECT_STREQ(full.refusal, "Cannot add any more Exceptions\nMaximum number of Exceptions has been reached");
        // Updating the row one past the last is refused with its own text, while updating row 3
        // keeps row 3.
        EXPECT_EQ(put(998, true, c.limit).refusal, std::string("Error encountered while updating the Exception"));
        EXPECT_EQ(put(998, true, 3).row, 3);
        c.type == 2 ? d.remove_inband(0) : d.remove_nds(0);
        const auto lines = c.type == 2 ? d.inband_lines() : d.nds_lines();
        EXPECT_EQ(int(lines.size()), c.limit - 1);
        // Accepting the draft stores it as a single descriptor holding its exception list.
        ASSERT_EQ(d.accept(of_type(c.type)), DescriptorRefusal::none);
        EXPECT_EQ(d.used(), 1);
    }
}

} // namespace
