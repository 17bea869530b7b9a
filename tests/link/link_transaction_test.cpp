// The transaction: time-outs, reply conventions, the ASCII exchange, logon and logoff.
#include "link_fixture.h"

#include "platform/clock.h"
#include "support/simdevice/device_model.h"

#include <chrono>

namespace linktest {
namespace {

using qdeck::Medium;
using qdeck::TimeoutEntry;
using simdevice::CommandRow;
using simdevice::DeviceState;
using simdevice::Fault;
using simdevice::Reply;
using simdevice::Request;

// The ReplyConventions and NAK-then-ACK tests each register their own CommandRow for this query,
// so its reply is whatever that test's handler returns.
constexpr uint32_t kSpareQuery = 0x50006; // a query with an ASCII form that the tests give their own answer

// One row of the time-out table: the milliseconds asked for, the link medium, which entry point's
// rules apply, and the wait that results, or nullopt when the request is refused.
struct TimeoutCase {
    int32_t requested;
    Medium medium;
    TimeoutEntry entry;
    std::optional<uint32_t> waits;
};

// Traced from the rows: zero or a negative value gives the medium's default (20000 on TCP, 5000 on
// serial and modem). A transaction on TCP below 500 is raised to 5000, and on serial or modem
// below 50 it is raised to 50. The frame entry raises TCP below 1000 to 5000 but keeps 800 on
// serial. 900000 is kept, and anything above it is refused on every medium and entry.
TEST(TransactionTimeout, DefaultsFloorsAndRefusal)
{
    const auto T = TimeoutEntry::transact;
    const auto F = TimeoutEntry::transact_frame;
    const TimeoutCase cases[] = {
        {0, Medium::tcp, T, 20000},        {-5, Medium::tcp, T, 20000},      {0, Medium::serial, T, 5000},
        {0, Medium::modem, T, 5000},       {100, Medium::tcp, T, 5000},      {499, Medium::tcp, T, 5000},
        {500, Medium::tcp, T, 500},        {100, Medium::serial, T, 100},    {49, Medium::serial, T, 50},
        {1, Medium::modem, T, 50},         {50, Medium::serial, T, 50},      {800, Medium::tcp, F, 5000},
        {999, Medium::tcp, F, 5000},       {1000, Medium::tcp, F, 1000},     {800, Medium::serial, F, 800},
        {0, Medium::tcp, F, 20000},        {900000, Medium::tcp, T, 900000}, {900001, Medium::tcp, T, std::nullopt},
        {900001, Medium::serial, F, std::nullopt},
    };
    // The streamed text names the failing row, since a bare mismatch in a loop would not say which
    // case broke.
    for (const auto& c : cases)
        EXPECT_EQ(qdeck::transaction_timeout(c.requested, c.medium, c.entry), c.waits)
            << c.requested << " ms, medium " << int(c.medium) << ", entry " << int(c.entry);
}

// The waits as the clock sees them: against a silent device every attempt runs its full time-out.
TEST_F(LinkTest, SilentDeviceIsWaitedForTheNormalisedTimeOut)
{
    ASSERT_TRUE(connect(Via::tcp));
    Fault silent;
    silent.kind = Fault::Kind::silence;
    // A count of -1 keeps the silence for every request, so a retry meets silence too; the case
    // with one retry waits twice.
    silent.times = -1;
    device.model().inject(silent);
    platform::FakeClock clock;
    // The waits are read from the fake clock installed for this scope, so the expected totals can
    // be compared exactly.
    platform::ScopedClock use(clock);

    struct Case {
        int retries;
        int32_t requested;
        uint32_t waited;
    } const cases[] = {{0, 100, 5000}, {1, 100, 10000}, {0, 0, 20000}, {0, 700, 700}};
    for (const auto& c : cases) {
        const uint32_t start = clock.now_ms();
        // The arguments after the request are the retry count, the minimum result and the
        // requested time-out.
        EXPECT_TRUE(link.transact(ping(), c.retries, 0, c.requested).empty());
        EXPECT_EQ(clock.now_ms() - start, c.waited) << c.requested << " ms with " << c.retries << " retries";
        EXPECT_EQ(link.state.last_result, coms::kNoReply);
    }

    // The frame entry has its own TCP floor, answers no reply by a code of its
    // own and leaves the transaction's result alone.
    link.state.last_result = 77;
    const uint32_t start = clock.now_ms();
    const qdeck::FrameReply r = link.transact_frame(ping(), 0, 800);
    // 800 is below the frame entry's TCP floor of 1000, so it is raised to 5000, as the table
    // above has it.
    EXPECT_EQ(clock.now_ms() - start, 5000u);
    EXPECT_EQ(r.result, coms::kNoReply);
    EXPECT_EQ(link.state.last_result, 77);
}

TEST_F(LinkTest, SerialTimeOutBelowFiveHundredIsKept)
{
    ASSERT_TRUE(connect(Via::serial));
    Fault silent;
    silent.kind = Fault::Kind::silence;
    device.model().inject(silent);
    // Real time is measured here: serial keeps a 100 ms request, so the call must end far sooner
    // than the 5000 ms that TCP would wait.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(link.transact(ping(), 0, 0, 100).empty());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(95)); // the program clock counts whole milliseconds
    EXPECT_LT(took, std::chrono::milliseconds(1000));
}

// Each refusal must put nothing on the wire, which the empty request log confirms at the end.
TEST_F(LinkTest, RefusedRequestsSendNothing)
{
    ASSERT_TRUE(connect(Via::tcp));
    // The log is cleared so the final check sees only what these calls sent.
    device.model().clear_requests();
    // A non-zero value is set first to show that the refusal writes 0 rather than leaving the old
    // result.
    link.state.last_result = 5;
    EXPECT_TRUE(link.transact(ping(), 0, 0, 900001).empty());
    EXPECT_EQ(link.state.last_result, 0);
    link.state.last_result = 5;
    // A request made of raw bytes rather than built by ping() or query() is refused in the same
    // way, with a result of 0.
    EXPECT_TRUE(link.transact(Bytes{0x9A, 0x45, 0x7A}, 0, 0, 1000).empty());
    EXPECT_EQ(link.state.last_result, 0);
    // Unlike the two refusals above, a retry count beyond the limit reports kNoReply.
    EXPECT_TRUE(link.transact(ping(), 6, 0, 1000).empty()) << "retries beyond 5";
    EXPECT_EQ(link.state.last_result, coms::kNoReply);
    EXPECT_TRUE(device.model().requests().empty());
}

// What the caller gets back for the device's result and the minimum it asked for.
TEST_F(LinkTest, ReplyConventions)
{
    ASSERT_TRUE(connect(Via::tcp));
    int32_t answer = 0;
    // The handler captures answer by reference, so each case sets the device's result just before
    // its call.
    device.model().add(CommandRow{kSpareQuery, CommandRow::Access::open, simdevice::Mode::application,
                                  [&](DeviceState&, const Request&) {
                                      Reply r;
                                      r.result = answer;
                                      return r;
                                  }});
    struct Case {
        int32_t result, min_result;
        size_t reply_size;
    } const cases[] = {{5, 1, 1}, {-6, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-6, -1, 32}};
    for (const auto& c : cases) {
        answer = c.result;
        const Bytes reply = link.transact(query(kSpareQuery), 0, c.min_result, 2000);
        EXPECT_EQ(reply.size(), c.reply_size) << c.result << " with minimum " << c.min_result;
        if (c.reply_size == 1) {
            EXPECT_EQ(reply[0], coms::ACK);
        }
        EXPECT_EQ(link.state.last_result, c.result);
    }
}

TEST_F(LinkTest, ScrambledReplyIsUnscrambled)
{
    ASSERT_TRUE(connect(Via::tcp));
    const Bytes plain = link.transact(query(coms::CMD_QUERY_VERSION, 0), 0, 1, 2000);
    // The second argument of query asks for the scrambled form. With minimum 1 it comes back as
    // the same 12 data bytes as the plain form.
    const Bytes scrambled = link.transact(query(coms::CMD_QUERY_VERSION, 1), 0, 1, 2000);
    ASSERT_EQ(plain.size(), 12u);
    EXPECT_EQ(scrambled, plain);
    // Minimum -1 returns the frame as received: 32 bytes, then the 12 data bytes still scrambled,
    // so that tail differs from the plain reply.
    const Bytes frame = link.transact(query(coms::CMD_QUERY_VERSION, 1), 0, -1, 2000);
    ASSERT_EQ(frame.size(), 44u);
    EXPECT_NE(Bytes(frame.begin() + 32, frame.end()), plain) << "the whole frame comes as received";
}

// ---- the ASCII exchange ----

class AsciiLinkTest : public LinkTest {
protected:
    // The device uses the ascii_only profile and the serial port is opened at 9600. Binary mode is
    // then turned off, so every transact in these tests takes the ASCII path.
    AsciiLinkTest() : LinkTest(simdevice::Profile::ascii_only)
    {
        select(Via::serial);
        link.com232.SetBaud(9600);
        EXPECT_TRUE(link.open_com232());
        link.state.binary_protocol = false;
    }
    // An argument of -1 asks query for the ASCII form of the command.
    Bytes ascii(uint32_t command) { return query(command, -1); }
};

TEST_F(AsciiLinkTest, AckWithDataAndLoneAck)
{
    // With one retry and minimum 1, the data comes back as 12 bytes, and its first two bytes are
    // checked by value.
    const Bytes version = link.transact(ascii(coms::CMD_QUERY_VERSION), 1, 1, 2000);
    ASSERT_EQ(version.size(), 12u);
    EXPECT_EQ(version[0], 6);
    EXPECT_EQ(version[1], 0x5A);
    EXPECT_EQ(link.state.last_result, 0);

    // A ping is answered with an acceptance alone, and at minimum 0 the caller gets that single
    // ACK byte back.
    EXPECT_EQ(link.transact(ascii(coms::CMD_PING), 0, 0, 2000), Bytes{coms::ACK});
    EXPECT_EQ(link.state.last_result, 0) << "an accepted reply without data is a success";
}

TEST_F(AsciiLinkTest, NakThenAckGivesTheAckReply)
{
    device.model().add(CommandRow{kSpareQuery, CommandRow::Access::open, simdevice::Mode::application,
                                  [](DeviceState&, const Request&) { return Reply::raw_text("\x15\x01" "0A1B\x06"); }});
    Fault split;
    split.kind = Fault::Kind::split;
    split.pieces = 2;
    split.delay_ms = 150;
    // The reply arrives in two pieces 150 ms apart, so the link has to keep reading past the first
    // piece. The hex text 0A1B becomes the bytes 0x0A 0x1B.
    device.model().inject(split);
    EXPECT_EQ(link.transact(ascii(kSpareQuery), 0, 1, 2000), (Bytes{0x0A, 0x1B}));
    EXPECT_EQ(link.state.last_result, 0);
}

TEST_F(AsciiLinkTest, NakAloneWaitsEveryAttemptAndCountsAsRefused)
{
    Fault nak;
    nak.kind = Fault::Kind::nak;
    nak.times = -1;
    device.model().inject(nak);
    device.model().clear_requests();
    const auto start = std::chrono::steady_clock::now();
    // One retry means two attempts of 300 ms each, so about 600 ms must pass.
    EXPECT_TRUE(link.transact(ascii(coms::CMD_QUERY_VERSION), 1, 1, 300).empty());
    // The program clock counts whole milliseconds: each of the two waits may end up to one short.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(598));
    // Refusing every attempt ends in -1, not kNoReply, and both attempts reach the device.
    EXPECT_EQ(link.state.last_result, -1) << "refused, not unanswered";
    EXPECT_EQ(device.model().requests().size(), 2u);
}

TEST_F(AsciiLinkTest, BinaryOnlyCommandIsNotSentAndSaysWhy)
{
    device.model().clear_requests();
    // CMD_NIC_VERSION has no ASCII form, so both entry points return kNotOnAsciiLink before
    // sending anything.
    EXPECT_TRUE(link.transact(query(coms::CMD_NIC_VERSION), 1, 1, 2000).empty());
    EXPECT_EQ(link.state.last_result, coms::kNotOnAsciiLink);
    EXPECT_EQ(link.transact_frame(query(coms::CMD_NIC_VERSION), 1, 2000).result, coms::kNotOnAsciiLink);
    EXPECT_TRUE(device.model().requests().empty());
    // The code has its own message, which differs from the text for a plain refusal of -1.
    const std::string text = coms::error_text(coms::kNotOnAsciiLink, link.state);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, coms::error_text(-1, link.state));
}

// ---- logon and logoff ----

TEST_F(LinkTest, LogonRightWrongAndShort)
{
    ASSERT_TRUE(connect(Via::tcp));
    // The device gets a user 501 whose password is secret1.
    device.model().with_state([](DeviceState& s) { return simdevice::add_user(s, 501, "secret1"); });
    struct Case {
        const char* password;
        bool session;
        int32_t code;
        const char* message_has;
        bool sent;
    } const cases[] = {
        {"secret1", true, 0, nullptr, true},
        {"nosuch1", false, -6, "User Password Error", true},
        {"abc", false, -1, "Invalid User Password\n\nCannot logon to the Encoder/Decoder", false},
    };
    for (const auto& c : cases) {
        prompts.clear_calls();
        device.model().clear_requests();
        // Only the failing rows raise a message box, and each answers it with an empty reply.
        if (!c.session)
            expect_boxes({""});
        const int32_t r = link.user_logon(c.password);
        if (c.session) {
            EXPECT_GE(r, 1000) << c.password;
            EXPECT_TRUE(messages().empty());
            // The session is closed again so the device holds no session when the next row starts.
            link.user_logoff(r);
            EXPECT_TRUE(device.model().with_state([](DeviceState& s) { return s.sessions.empty(); }));
        } else {
            EXPECT_EQ(r, c.code) << c.password;
            ASSERT_EQ(messages().size(), 1u) << c.password;
            EXPECT_NE(messages()[0].second.find(c.message_has), std::string::npos) << c.password;
        }
        EXPECT_EQ(requests_of(coms::CMD_LOGON), c.sent ? 1u : 0u) << c.password;
    }
}

TEST_F(LinkTest, LogonBelowASessionNumberIsAnErrorAndLogoffOfNoSessionSendsNothing)
{
    ASSERT_TRUE(connect(Via::tcp));
    // Every logon is answered with 999, just below the 1000 that the successful logon reached. The
    // link takes this as an error and shows the logon error box.
    device.model().add(CommandRow{coms::CMD_LOGON, CommandRow::Access::open, simdevice::Mode::application,
                                  [](DeviceState&, const Request&) {
                                      Reply r;
                                      r.result = 999;
                                      return r;
                                  }});
    expect_boxes({""});
    EXPECT_EQ(link.user_logon("secret1"), 999);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].second, "User Logon Error\n\nThe User could not logon to the Encoder/Decoder");
    device.model().clear_requests();
    // Neither 0 nor 999 is a session, so neither logoff sends anything.
    link.user_logoff(0);
    link.user_logoff(999);
    EXPECT_TRUE(device.model().requests().empty());
}

} // namespace
} // namespace linktest
