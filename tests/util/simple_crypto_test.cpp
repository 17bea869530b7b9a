/*
 * Unit tests for the simple_crypto scramble and unscramble calls and for crypto_tables. They check
 * that unscrambling undoes scrambling, that empty input and non-positive lengths leave data
 * untouched, and that only the key's low ten bits matter. They also check that byte n uses
 * key_table positions (start + n) mod 1024, and that each logon_positions row is well formed. The
 * helper sample builds deterministic, non-constant input for the buffer tests.
 */
#include "util/crypto_tables.h"
#include "util/simple_crypto.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace {

std::vector<uint8_t> sample(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 37 + 11);
    return v;
}

} // namespace

TEST(SimpleCrypto, ApplyingTwiceRestoresTheBytesAndOnceChangesThem)
{
    for (uint16_t key : {0, 1, 0x3FF, 0x8123, 0xFFFF}) {
        auto data = sample(3000);
        const auto original = data;
        simple_crypto::scramble_buffer(key, int(data.size()), data.data());
        // Scrambling must visibly change the data for every key, including 0.
        EXPECT_NE(data, original) << key;
        simple_crypto::unscramble_buffer(key, int(data.size()), data.data());
        EXPECT_EQ(data, original) << key;

        std::string text = "Quartermaster";
        simple_crypto::scramble_string(key, text);
        EXPECT_NE(text, "Quartermaster");
        simple_crypto::unscramble_string(key, text);
        EXPECT_EQ(text, "Quartermaster");
    }
}

TEST(SimpleCrypto, EmptyInputAndNonPositiveLengthsChangeNothing)
{
    std::string empty;
    simple_crypto::scramble_string(0x1234, empty);
    EXPECT_TRUE(empty.empty());

    auto data = sample(8);
    const auto original = data;
    simple_crypto::scramble_buffer(0x1234, 0, data.data());
    // A negative length must act like zero rather than touching memory.
    simple_crypto::scramble_buffer(0x1234, -5, data.data());
    EXPECT_EQ(data, original);
}

TEST(SimpleCrypto, OnlyTheLowTenBitsOfTheKeyCount)
{
    auto a = sample(100), b = sample(100), c = sample(100);
    simple_crypto::scramble_buffer(0x0155, 100, a.data());
    simple_crypto::scramble_buffer(0xFD55, 100, b.data()); // same low 10 bits
    // This key differs from the first only inside the low ten bits, so its output must differ.
    simple_crypto::scramble_buffer(0x0156, 100, c.data());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(SimpleCrypto, ByteNUsesTablePositionsStartPlusNModulo1024)
{
    const auto& t = crypto_tables::key_table();
    // The start 0x3FE (1022) is two below 1024, so byte 2 lands at (1022 + 2) mod 1024 = 0.
    const uint16_t key = 0x3FE;
    // 1025 bytes is one past the 1024-position cycle, so the last byte returns to the start.
    std::vector<uint8_t> zeros(1025, 0);
    simple_crypto::scramble_buffer(key, int(zeros.size()), zeros.data());
    // Scrambling zeros exposes the combined key stream.
    EXPECT_EQ(zeros[0], t[0x3FE] ^ t[1024 + 0x3FE]);
    EXPECT_EQ(zeros[2], t[0] ^ t[1024]); // wrapped past 1023
    EXPECT_EQ(zeros[1024], zeros[0]);    // the 1025th byte reuses the start
}

TEST(CryptoTables, LogonRowsHold32DistinctPositionsIn1To63)
{
    for (const auto& row : crypto_tables::logon_positions()) {
        std::set<int> seen(row.begin(), row.end());
        // The set drops duplicates, so a size of 32 requires 32 distinct positions; begin and
        // rbegin give the smallest and largest.
        EXPECT_EQ(seen.size(), 32u);
        EXPECT_GE(*seen.begin(), 1);
        EXPECT_LE(*seen.rbegin(), 63);
    }
}
