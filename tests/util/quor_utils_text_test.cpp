/*
 * Table-driven checks of the text helpers: hex and decimal numbers at a fixed width, number
 * parsers that read a bounded number of leading characters and give 0 on a stray one, dotted IPv4
 * text with the first part in the low byte, a checksum over hex pairs, ASCII-only case changes and
 * trimming, and byte swaps.
 */
#include "util/quor_utils_text.h"

#include <gtest/gtest.h>

using namespace QuorUtils;

namespace {

struct NumberTextCase {
    uint32_t value;
    int width;
    const char* hex;
    const char* dec;
};

// A width keeps the low digits: 0x1234 at width 2 gives "34" in hex and "60" from 4660. A width of
// 0 or less uses as many digits as needed. Hex widths stop at 8 and decimal widths at 10, so width
// 9 pads 4660 to "000004660".
const NumberTextCase number_texts[] = {
    {0x1234, 2, "34", "60"},
    {0x1234, 0, "1234", "4660"},
    {0x1234, 9, "1234", "000004660"}, // hex widths end at 8, decimal at 10
    {0x1234, -1, "1234", "4660"},
    {0x1234, 6, "001234", "004660"},
    {0, 0, "0", "0"},
    {0, 3, "000", "000"},
    {0xABCDEF01, 8, "ABCDEF01", "82400001"},
    {0xFFFFFFFF, 0, "FFFFFFFF", "4294967295"},
    {0xFFFFFFFF, 1, "F", "5"},
    {0xFFFFFFFF, 10, "FFFFFFFF", "4294967295"},
    {0xFFFFFFFF, 11, "FFFFFFFF", "4294967295"},
    {7, 10, "7", "0000000007"},
};

} // namespace

TEST(QuorUtilsText, NumberTextsKeepTheLowDigitsOfTheWidth)
{
    for (const auto& c : number_texts) {
        SCOPED_TRACE(testing::Message() << "value " << c.value << " width " << c.width);
        EXPECT_EQ(int_to_hex(c.value, c.width), c.hex);
        EXPECT_EQ(int_to_dec(c.value, c.width), c.dec);
    }
}

TEST(QuorUtilsText, HexToInt)
{
    const struct {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"", 0},          {"0", 0},          {"1F", 0x1F},       {"1f", 0x1F},
        {"ABCDEF01", 0xABCDEF01}, {"FFFFFFFF", 0xFFFFFFFF}, {"123456789", 0x12345678},
        {"12G4", 0},      {" 12", 0},        {"-1", 0},          {"0x10", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex_to_int(c.text), c.value) << '"' << c.text << '"';
}

TEST(QuorUtilsText, HexBytesRefuseOddLengthsAndBadDigits)
{
    using B = std::vector<uint8_t>;
    const struct {
        const char* text;
        std::optional<B> bytes;
    } cases[] = {
        {"", B{}},           {"00fF7a", B{0x00, 0xFF, 0x7A}}, {"0", std::nullopt},
        {"ABC", std::nullopt}, {"0G", std::nullopt},         {"G0", std::nullopt},
        {" 1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex_bytes(c.text), c.bytes) << '"' << c.text << '"';
}

TEST(QuorUtilsText, StrToInt)
{
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"", 0},           {"0", 0},           {"42", 42},         {"+42", 42},
        {"-42", -42},      {"-", 0},           {"+", 0},           {"4x2", 0},
        {" 42", 0},        {"2147483647", 2147483647},             {"2147483648", 0},
        {"-214748364", -214748364},            {"12345678901", 1234567890},
        {"1234567890x", 1234567890},           {"007", 7},         {"1.5", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str_to_int(c.text), c.value) << '"' << c.text << '"';
}

TEST(QuorUtilsText, IpFromTextPutsTheFirstNumberInTheLowByte)
{
    const struct {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"10.0.0.1", 0x0100000A},
        {"192.168.1.254", 0xFE01A8C0},
        {"255.255.255.255", 0xFFFFFFFF},
        {"0.0.0.0", 0},
        {"1.2.3.x", 0x00030201},       // a part that is no number reads as 0
        {"1.2.3.", 0},                 // nothing after the third dot
        {"1.2.3", 0},
        {"1234.1.1.1", 0},             // dot beyond the 4th character
        {".1.2.3", 0},                 // dot at the 1st character
        {"1.2.3.4.5", 0x00030201},     // "4.5" is no whole number: 0
        {"256.1.1.1", 0},
        {"1.2.3.256", 0},
        {"1.2.3.-1", 0},               // below 256 only as unsigned
        {"-1.2.3.4", 0},               // a part that is signed and negative
        {"1.2..4", 0},
        {"", 0},
        {"1.2.3.0004", 0x04030201},
        {"01.002.3.4", 0x04030201},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ip_from_text(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(ip_from_text("10.0.0.1") & 0xFF, 10u);
}

TEST(QuorUtilsText, IpToTextStartsWithTheLowByte)
{
    EXPECT_EQ(ip_to_text(0), "0.0.0.0");
    EXPECT_EQ(ip_to_text(0xFFFFFFFF), "255.255.255.255");
    EXPECT_EQ(ip_to_text(0x0100000A), "10.0.0.1");
    EXPECT_EQ(ip_to_text(0xFE01A8C0), "192.168.1.254");
    for (const char* text : {"10.0.0.1", "1.2.3.4", "172.16.254.3"})
        EXPECT_EQ(ip_to_text(ip_from_text(text)), text);
}

TEST(QuorUtilsText, HexChecksumIsTheSRecordChecksum)
{
    // The result is 255 minus the byte sum of the hex pairs, modulo 256. For the S1 record, 0x13 +
    // 0x7A + 0xF0 + 0x0A + 0x0A + 0x0D = 0x19E; its low byte is 0x9E, and 0xFF - 0x9E = 0x61.
    EXPECT_EQ(hex_checksum("00"), 255);
    EXPECT_EQ(hex_checksum(""), 255);
    // S1 record "S1 13 7AF0 0A0A0D00000000000000000000000000" ends in checksum 61.
    EXPECT_EQ(hex_checksum("137AF00A0A0D0000000000000000000000000000"), 0x61);
    EXPECT_EQ(hex_checksum("FF01"), 255); // the sum wraps at 8 bits
    EXPECT_EQ(hex_checksum("0G"), 255);   // a bad pair counts 0
    EXPECT_EQ(hex_checksum("010"), 254);  // a lone last digit counts its own value
}

TEST(QuorUtilsText, CaseAndTrim)
{
    // Only ASCII letters change; the byte 0xE4 is left as it is.
    EXPECT_EQ(upper_case("abz AZ 09 \xE4!"), "ABZ AZ 09 \xE4!");
    // Bytes up to 0x20, including NUL, tabs and line ends, are trimmed from both ends; spaces
    // inside the text stay.
    EXPECT_EQ(trim_text(" \t\r\n abc def \x01\x20"), "abc def");
    EXPECT_EQ(trim_text(std::string("\0x\0", 3)), "x");
    EXPECT_EQ(trim_text("   "), "");
    EXPECT_EQ(trim_text("\xA0x\xA0"), "\xA0x\xA0"); // high bytes are characters
}

TEST(QuorUtilsText, Swaps)
{
    EXPECT_EQ(swap16(0x1234), 0x3412);
    EXPECT_EQ(swap32(0x12345678u), 0x78563412u);
    EXPECT_EQ(swap32(0xFF000080u), 0x800000FFu);
    // The static_assert shows that swap16 can be evaluated at compile time.
    static_assert(swap16(swap16(0xBEEF)) == 0xBEEF);
}
