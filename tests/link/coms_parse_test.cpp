#include "util/simple_crypto.h"
#include "link/coms.h"
#include "support/cpu_time.h"
#include "support/hostile_replies.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <numeric>
#include <random>

using coms::Bytes;

namespace {

void put32(Bytes& b, size_t off, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[off + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// A reply as the device sends it, built here from the header table.
Bytes reply(uint32_t sequence, int32_t result, Bytes payload = {}, uint32_t code = 0x70000)
{
    payload.resize((payload.size() + 3) / 4 * 4, 0);
    Bytes f(32, 0);
    f.reserve(32 + payload.size()); // keeps GCC 12 at -O2 from a false array-bounds alarm
    f[0] = 0x9A, f[1] = 0x45, f[2] = 0x7A, f[3] = 0x1B;
    f[4] = 0x00, f[5] = 0x00, f[6] = 0x11, f[7] = 0x43;
    put32(f, 8, sequence);
    put32(f, 12, code);
    put32(f, 16, uint32_t(result));
    put32(f, 20, uint32_t(payload.size() / 4));
    put32(f, 24, 0u - std::accumulate(payload.begin(), payload.end(), uint32_t(0)));
    put32(f, 28, 0u - std::accumulate(f.begin(), f.begin() + 28, uint32_t(0)));
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

coms::ReplyParser parser_for(uint32_t sequence)
{
    coms::ReplyParser p;
    p.expected_sequence = sequence;
    return p;
}

} // namespace

TEST(ReplyParse, WholeReplyIsAcceptedWithItsFieldsAndCutFromTheBuffer)
{
    Bytes buffer = reply(0x1234, 1000, {1, 2, 3, 4, 5});
    auto p = parser_for(0x1234);
    const auto r = coms::parse_reply_frame(buffer, p);
    ASSERT_TRUE(r);
    EXPECT_EQ(p.state, coms::ReplyParser::accepted);
    EXPECT_EQ(r->sequence, 0x1234u);
    EXPECT_EQ(r->command, 0x70000u);
    EXPECT_EQ(r->result, 1000);
    EXPECT_EQ(r->words, 2u);
    EXPECT_EQ(r->kind, 0x1143u);
    EXPECT_EQ(r->bytes.size(), 40u);
    EXPECT_EQ(r->plain_payload(), (Bytes{1, 2, 3, 4, 5, 0, 0, 0}));
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(p.buffered, 0);
}

TEST(ReplyParse, NegativeResultAndTheSecondReplyCodeAreAccepted)
{
    Bytes buffer = reply(7, -6, {}, 0xA0002);
    auto p = parser_for(0);
    const auto r = coms::parse_reply_frame(buffer, p);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->result, -6);
    EXPECT_TRUE(r->payload().empty());
}

TEST(ReplyParse, ScrambledReplyIsUnscrambledWithItsSequence)
{
    Bytes data{9, 8, 7, 6, 5, 4, 3, 2};
    Bytes scrambled = data;
    simple_crypto::scramble(0x8123, scrambled);
    Bytes buffer = reply(0x8123, 1, scrambled);
    auto p = parser_for(0x8123);
    const auto r = coms::parse_reply_frame(buffer, p);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->plain_payload(), data);

    Bytes plain = reply(0x0123, 1, scrambled);
    auto q = parser_for(0x0123);
    EXPECT_EQ(coms::parse_reply_frame(plain, q)->plain_payload(), scrambled);
}

TEST(ReplyParse, ByteByByteAndInRandomSplitsGivesTheSameReply)
{
    const Bytes whole = reply(0x4321, 1, Bytes(100, 0x5A));
    {
        Bytes buffer;
        auto p = parser_for(0x4321);
        std::optional<coms::ReplyFrame> r;
        for (size_t i = 0; i < whole.size(); ++i) {
            EXPECT_FALSE(r) << i;
            buffer.push_back(whole[i]);
            r = coms::parse_reply_frame(buffer, p);
            EXPECT_EQ(size_t(p.buffered), buffer.size());
        }
        ASSERT_TRUE(r);
        EXPECT_EQ(r->bytes, whole);
    }
    std::mt19937 rng(42);
    for (int round = 0; round < 200; ++round) {
        const Bytes input = concat({Bytes(rng() % 50, 0x9A), whole});
        Bytes buffer;
        auto p = parser_for(0x4321);
        std::optional<coms::ReplyFrame> r;
        size_t at = 0;
        while (at < input.size() && !r) {
            const size_t n = std::min<size_t>(1 + rng() % 40, input.size() - at);
            buffer.insert(buffer.end(), input.begin() + std::ptrdiff_t(at), input.begin() + std::ptrdiff_t(at + n));
            at += n;
            r = coms::parse_reply_frame(buffer, p);
        }
        ASSERT_TRUE(r) << round;
        EXPECT_EQ(r->bytes, whole);
        EXPECT_EQ(at, input.size());
    }
}

TEST(ReplyParse, GarbageWithoutTheMarkShrinksToItsLastThreeBytes)
{
    Bytes buffer(100, 0x55);
    buffer[97] = 0x9A, buffer[98] = 0x45, buffer[99] = 0x7A; // a mark split across reads
    auto p = parser_for(0);
    EXPECT_FALSE(coms::parse_reply_frame(buffer, p));
    EXPECT_EQ(buffer, (Bytes{0x9A, 0x45, 0x7A}));
    EXPECT_EQ(p.buffered, 3);

    // The rest of the frame completes the mark.
    const Bytes r = reply(5, 1);
    buffer.insert(buffer.end(), r.begin() + 3, r.end());
    EXPECT_TRUE(coms::parse_reply_frame(buffer, p));
}

TEST(ReplyParse, GarbageAroundAndInsideIsDiscardedUntilAGoodReply)
{
    Bytes broken_header = reply(5, 1);
    broken_header[17] ^= 1;
    Bytes broken_payload = reply(5, 1, {1, 2, 3, 4});
    broken_payload[33] ^= 1;
    Bytes too_many_words = reply(5, 1);
    put32(too_many_words, 20, 2049);
    put32(too_many_words, 28, 0u - std::accumulate(too_many_words.begin(), too_many_words.begin() + 28, 0u));
    Bytes checksum_without_payload = reply(5, 1);
    put32(checksum_without_payload, 24, 1);
    put32(checksum_without_payload, 28,
          0u - std::accumulate(checksum_without_payload.begin(), checksum_without_payload.begin() + 28, 0u));

    Bytes buffer = concat({Bytes{1, 2, 3, 0x9A, 0x45}, broken_header, broken_payload, too_many_words,
                           checksum_without_payload, reply(5, 77, {0xAB}), Bytes{0xEE}});
    auto p = parser_for(5);
    const auto r = coms::parse_reply_frame(buffer, p);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->result, 77);
    EXPECT_EQ(buffer, Bytes{0xEE});
}

TEST(ReplyParse, TwoRepliesBackToBackAreReturnedOnePerCall)
{
    Bytes buffer = concat({reply(9, 1, {1}), reply(9, 2)});
    auto p = parser_for(9);
    const auto first = coms::parse_reply_frame(buffer, p);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->result, 1);
    EXPECT_EQ(buffer.size(), 32u);
    EXPECT_EQ(p.buffered, 32);
    const auto second = coms::parse_reply_frame(buffer, p);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->result, 2);
    EXPECT_TRUE(buffer.empty());
}

TEST(ReplyParse, WrongSequenceAndTheRequestEchoAreDiscardedWhole)
{
    // The echo of a request: kind bytes 45 70 and a command word, not a reply code.
    Bytes echo = reply(0x8011, 0, {1, 2, 3, 4}, 0x30001);
    echo[4] = 0x11, echo[5] = 0x43, echo[6] = 0x45, echo[7] = 0x70;
    put32(echo, 28, 0u - std::accumulate(echo.begin(), echo.begin() + 28, 0u));
    Bytes buffer = concat({echo, reply(0x8012, 1, {5, 6, 7, 8}), reply(0x8011, 1000)});
    auto p = parser_for(0x8011);
    const auto r = coms::parse_reply_frame(buffer, p);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->result, 1000);
    EXPECT_TRUE(buffer.empty());

    Bytes code_only = reply(3, 1, {}, 0x50002);
    auto q = parser_for(0);
    EXPECT_FALSE(coms::parse_reply_frame(code_only, q));
    EXPECT_TRUE(code_only.empty());
}

TEST(ReplyParse, IncompletePayloadWaitsAndShortBuffersAreLeftAlone)
{
    const Bytes whole = reply(1, 1, Bytes(64, 3));
    Bytes buffer(whole.begin(), whole.begin() + 40);
    auto p = parser_for(1);
    EXPECT_FALSE(coms::parse_reply_frame(buffer, p));
    EXPECT_EQ(p.state, coms::ReplyParser::awaiting_payload);
    EXPECT_EQ(p.expected_length, 96);
    EXPECT_EQ(p.payload_words, 16);
    EXPECT_EQ(buffer.size(), 40u);

    Bytes short_garbage(31, 0x11);
    auto q = parser_for(0);
    EXPECT_FALSE(coms::parse_reply_frame(short_garbage, q));
    EXPECT_EQ(short_garbage.size(), 31u);
    EXPECT_EQ(q.state, coms::ReplyParser::searching);
}

// Parsing a flood must cost in proportion to its size. Consuming the buffer's
// front at every step cost seconds per megabyte of frame marks. The cost is
// measured as this thread's CPU time at two sizes and compared, so a loaded
// machine or a slow sanitizer changes both sides alike: four times the bytes
// may cost at most eight times as much (a quadratic parse costs sixteen).
// A run that shared its core's caches with other programs costs more than the
// parse itself, so each size counts its best of up to three runs.
// A real reply behind the flood is still found.
namespace {

using testsupport::thread_cpu_seconds;

// Parses the flood whole, then again in reads of 4 KB followed by a reply and
// enough bytes to complete any payload the flood's last headers claim; returns
// the CPU time the parsing took.
double parse_flood(const Bytes& flood)
{
    const double start = thread_cpu_seconds();
    Bytes whole = flood;
    auto p = parser_for(0x2222);
    EXPECT_FALSE(coms::parse_reply_frame(whole, p));
    EXPECT_LE(whole.size(), coms::frame_header_size + coms::max_binary_payload);
    EXPECT_EQ(size_t(p.buffered), whole.size());

    const Bytes input = concat({flood, reply(0x2222, 9), Bytes(coms::max_binary_payload, 0)});
    Bytes buffer;
    auto q = parser_for(0x2222);
    std::optional<coms::ReplyFrame> r;
    for (size_t at = 0; at < input.size() && !r; at += 4096) {
        const auto end = input.begin() + std::ptrdiff_t(std::min(at + 4096, input.size()));
        buffer.insert(buffer.end(), input.begin() + std::ptrdiff_t(at), end);
        r = coms::parse_reply_frame(buffer, q);
    }
    const double cost = thread_cpu_seconds() - start;
    EXPECT_EQ(r ? r->result : -1, 9);
    return cost;
}

} // namespace

TEST(ReplyParse, FloodsAreConsumedInLinearTimeAndAReplyBehindThemIsFound)
{
    constexpr size_t small = 1u << 18, large = 1u << 20;
    const struct {
        const char* name;
        Bytes (*make)(size_t);
    } cases[] = {
        {"frame marks", testsupport::frame_marks},
        {"random bytes", [](size_t n) { return testsupport::random_bytes(n); }},
        {"headers with bad payloads", testsupport::headers_with_bad_payloads},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes small_flood = c.make(small), large_flood = c.make(large);
        parse_flood(small_flood); // warms the allocator and caches
        double small_cost = std::numeric_limits<double>::infinity(), large_cost = small_cost;
        // The few milliseconds cover the clock's grain when both are tiny.
        const auto linear = [&] { return large_cost < 8 * small_cost + 0.005; };
        for (int run = 0; run < 3 && !linear(); ++run) {
            small_cost = std::min(small_cost, parse_flood(small_flood));
            large_cost = std::min(large_cost, parse_flood(large_flood));
        }
        EXPECT_TRUE(linear()) << "small " << small_cost << " s, large " << large_cost << " s";
    }
}
