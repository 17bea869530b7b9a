/*
 * Tests the record text helpers. A stored text is a length byte plus characters. A device text has
 * no length byte and ends at the first byte outside 32..126 or at the given limit.
 */
#include "config/record_text.h"

#include <array>
#include <gtest/gtest.h>

TEST(RecordText, LengthByteIsClampedToTheCapacityOnEveryRead)
{
    // The field holds at most 7 characters, so the length 200 reads as 7, and get also writes that
    // 7 back.
    std::array<uint8_t, 8> field{200, 'a', 'b', 'c', 'd', 'e', 'f', 'g'};
    EXPECT_EQ(record_text::peek(field), "abcdefg");
    EXPECT_EQ(field[0], 200); // peek leaves the field alone
    EXPECT_EQ(record_text::get(field), "abcdefg");
    EXPECT_EQ(field[0], 7);
}

TEST(RecordText, SetCutsToCapacityAndZeroesTheTail)
{
    std::array<uint8_t, 5> field{};
    field.fill(0xEE);
    record_text::set(field, "xy");
    EXPECT_EQ(field, (std::array<uint8_t, 5>{2, 'x', 'y', 0, 0}));
    record_text::set(field, "123456");
    EXPECT_EQ(field, (std::array<uint8_t, 5>{4, '1', '2', '3', '4'}));
}

TEST(RecordText, DeviceTextEndsAtTheFirstByteOutside32To126)
{
    const std::array<uint8_t, 6> src{'A', 'B', 0x1F, 'C', 0, 0};
    // The limit 31 is never reached: 0x1F stops the text after AB.
    EXPECT_EQ(record_text::from_device(src, 31), "AB");
    const std::array<uint8_t, 4> full{'W', 'X', 'Y', 'Z'};
    EXPECT_EQ(record_text::from_device(full, 3), "WXY");
    std::array<uint8_t, 4> dst{};
    dst.fill(0xEE);
    record_text::to_device(dst, "hi");
    EXPECT_EQ(dst, (std::array<uint8_t, 4>{'h', 'i', 0, 0}));
}
