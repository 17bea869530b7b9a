/*
 * Checks the simulated device's binary protocol against the program's own frame code, over TCP and
 * over the serial pseudo-terminal alike. Each parameterised test gets a fresh device and a client
 * connected on the chosen link. Tests change the device through model().with_state, add faults
 * with inject, and inspect the logged requests, so they can check what the device received as well
 * as how it replied. A few tests outside the fixture cover TCP connection order and an uploaded
 * user table.
 */
#include "util/crypto_tables.h"
#include "device_client.h"
#include "platform/clock.h"
#include "support/simdevice/sim_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using coms::Bytes;
using simdevice::Fault;
using simdevice::SimDevice;

namespace {

enum class Link { tcp, serial };

class SimDeviceLink : public ::testing::TestWithParam<Link> {
protected:
    SimDevice device;
    // device is declared first, so it is built before connect() runs in this member initialiser;
    // swapping the two fields would connect to a device not yet constructed.
    DeviceClient client = connect();

    DeviceClient connect()
    {
        if (GetParam() == Link::tcp)
            return DeviceClient::tcp(device.listen_tcp());
        return DeviceClient::serial(device.open_serial());
    }

    int32_t logon(const std::string& password, int slot = 1)
    {
        // Builds a logon frame with the password in a login block for the given slot and returns
        // the device's result, or -101 when no reply came in time.
        const Bytes block = coms::build_login_block(slot, "/nonexistent", password);
        // Frames are built with a final argument of 1 here, and the logged request for this logon
        // shows it was scrambled.
        const auto r = client.transact(coms::build_frame(coms::CMD_LOGON, block, 0, 1));
        return r ? r->result : -101;
    }
};

// Gives the two instances readable names, so test names end in Tcp or Serial rather than an index.
std::string link_name(const ::testing::TestParamInfo<Link>& i) { return i.param == Link::tcp ? "Tcp" : "Serial"; }

} // namespace

INSTANTIATE_TEST_SUITE_P(Links, SimDeviceLink, ::testing::Values(Link::tcp, Link::serial), link_name);

TEST_P(SimDeviceLink, AnswersAPingWithTheRequestSequence)
{
    const Bytes ping = coms::build_frame(coms::CMD_PING, {}, 0, 0);
    const auto r = client.transact(ping);
    ASSERT_TRUE(r);
    EXPECT_GE(r->result, 0);
    // The reply must echo the request's sequence number; the device logs exactly one request with
    // no problem noted.
    EXPECT_EQ(r->sequence, coms::request_sequence(ping));
    EXPECT_EQ(r->words, 0u);
    const auto seen = device.model().requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].command, coms::CMD_PING);
    EXPECT_TRUE(seen[0].problem.empty());
}

// Line noise that starts like a text command does not hold the frame behind it.
TEST_P(SimDeviceLink, FrameAfterAStraySohIsAnswered)
{
    const Bytes ping = coms::build_frame(coms::CMD_PING, {}, 0, 0);
    struct Case {
        const char* name;
        Bytes noise;
        bool apart; // the noise reaches the device before the frame does
    };
    const Case cases[] = {
        {"SOH alone, then the frame", {coms::SOH}, true},
        {"SOH and the frame together", {coms::SOH}, false},
        {"SOH and text, then the frame", {coms::SOH, 'P', 'I'}, true},
        {"two SOHs, then the frame", {coms::SOH, coms::SOH}, true},
    };
    for (const Case& c : cases) {
        Bytes out = c.noise;
        if (c.apart) {
            ASSERT_TRUE(client.write(out)) << c.name;
            // The 20 ms pause lets the noise reach the device on its own, before the frame
            // follows.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            out.clear();
        }
        out.insert(out.end(), ping.begin(), ping.end());
        ASSERT_TRUE(client.write(out)) << c.name;
        coms::ReplyParser parser;
        // The parser is told which sequence to accept, so only the reply to this ping counts.
        parser.expected_sequence = coms::request_sequence(ping);
        const auto r = client.read_reply(parser, 2000);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->sequence, coms::request_sequence(ping)) << c.name;
    }
}

TEST_P(SimDeviceLink, DeviceInformationCarriesTheFieldsTheTestSet)
{
    device.model().with_state([](simdevice::DeviceState& s) {
        // 0x60063 comes back big-endian at bytes 8..11 as 00 06 00 63, and the expansion board
        // number comes back at byte 26.
        s.board.main_version = 0x60063;
        s.board.expansion_board = 3;
        s.board.model_code = 0x5143; // "QC"
    });
    const auto r = client.transact(coms::build_frame(coms::CMD_QUERY_BOARD_INFO, {}, 0, 0));
    ASSERT_TRUE(r);
    const Bytes info = r->plain_payload();
    ASSERT_EQ(info.size(), 60u);
    EXPECT_EQ((Bytes{info[8], info[9], info[10], info[11]}), (Bytes{0, 6, 0, 0x63}));
    EXPECT_EQ(info[26], 3);
    EXPECT_EQ(info[58], 'Q');
    EXPECT_EQ(info[59], 'C');
}

TEST_P(SimDeviceLink, LogonChecksThePasswordAndGivesSessionsFrom1000)
{
    // A wrong password gets -6; each accepted logon gets the next session number, 1000, 1001 and
    // 1002, whatever slot it uses.
    EXPECT_EQ(logon("Wrongpass"), -6);
    EXPECT_EQ(logon("Quartermaster", 0), 1000);
    EXPECT_EQ(logon("Quartermaster", 3), 1001);
    device.model().with_state([](simdevice::DeviceState& s) { simdevice::add_user(s, 501, "x"); });
    EXPECT_EQ(logon("x", 2), 1002); // a one-character password still ends at its 0
    // 40 characters are refused with -6 as the wrong password was.
    EXPECT_EQ(logon(std::string(40, 'y')), -6);

    const auto seen = device.model().requests();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_TRUE(seen[1].scrambled);
    EXPECT_EQ(seen[1].payload.size(), 64u); // unscrambled logon block
    EXPECT_EQ(seen[1].payload[0], 0);

    // Logging off session 1000 leaves two of the three sessions opened above.
    const auto off = client.transact(coms::build_int_command(coms::CMD_LOGOFF, 4, 1000, 0, 1000));
    ASSERT_TRUE(off);
    EXPECT_GE(off->result, 0);
    EXPECT_EQ(device.model().with_state([](simdevice::DeviceState& s) { return s.sessions.size(); }), 2u);
}

TEST_P(SimDeviceLink, SessionsRunOutAtTheDeviceLimit)
{
    // With room for one session, a second logon is refused with -10 instead of getting 1001.
    device.model().with_state([](simdevice::DeviceState& s) { s.max_sessions = 1; });
    EXPECT_EQ(logon("Quartermaster"), 1000);
    EXPECT_EQ(logon("Quartermaster"), -10);
}

TEST_P(SimDeviceLink, StoredBlockIsReadBackAsRawBytesWithinASession)
{
    Bytes block(176);
    // The byte values wrap at 256: i = 51 gives 256, stored as 0.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = uint8_t(i * 5 + 1);
    // 1234 is not a session given out by a logon, so storing the block is refused with -7.
    const auto refused = client.transact(coms::build_frame(0x4000a, block, 1234, 0));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->result, -7);

    const int32_t session = logon("Quartermaster");
    ASSERT_GE(session, 1000);
    const auto stored = client.transact(coms::build_frame(0x4000a, block, session, 0));
    ASSERT_TRUE(stored);
    EXPECT_GE(stored->result, 1);
    const auto read = client.transact(coms::build_frame(0x5000d, {}, session, 0));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->plain_payload(), block);

    // Scrambled both ways when the request is scrambled.
    const auto scrambled = client.transact(coms::build_frame(0x5000d, {}, session, 1));
    ASSERT_TRUE(scrambled);
    EXPECT_TRUE(scrambled->sequence & coms::sequence_scrambled);
    EXPECT_EQ(scrambled->plain_payload(), block);
}

TEST_P(SimDeviceLink, PagedListIsStoredByOffsetAndReadBackByPage)
{
    // First page: list head and two 4-byte entries; second page: one entry at offset 16.
    const Bytes first{0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 3, 'a', 'a', 'a', 'a', 'b', 'b', 'b', 'b'};
    const Bytes second{0, 0, 0, 4, 0, 0, 0, 16, 'c', 'c', 'c', 'c'};
    ASSERT_TRUE(client.transact(coms::build_frame(0xd000b, first, 0, 0)));
    ASSERT_TRUE(client.transact(coms::build_frame(0xd000b, second, 0, 0)));

    // The read asks for 8 bytes at offset 12, which spans the end of the first page, bbbb, and the
    // start of the second, cccc.
    const auto page = client.transact(coms::build_frame(0xe0003, Bytes{0, 0, 0, 8, 0, 0, 0, 12}, 0, 0));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->command, 0xA0002u);
    EXPECT_EQ(page->plain_payload(), (Bytes{'b', 'b', 'b', 'b', 'c', 'c', 'c', 'c'}));
    // 8 bytes at offset 0 give back the list head stored by the first page.
    const auto head = client.transact(coms::build_frame(0xe0003, Bytes{0, 0, 0, 8, 0, 0, 0, 0}, 0, 0));
    ASSERT_TRUE(head);
    EXPECT_EQ(head->plain_payload(), (Bytes{0, 0, 0, 1, 0, 0, 0, 3}));
}

TEST_P(SimDeviceLink, BadPayloadChecksumIsRecordedAndRefused)
{
    Bytes frame = coms::build_frame(0x40001, Bytes{7}, 0, 0);
    frame.back() ^= 0x40; // padding byte no longer matches the checksum
    const auto r = client.transact(frame);
    ASSERT_TRUE(r);
    // The device answers with -2 instead of staying silent, and logs why.
    EXPECT_EQ(r->result, -2);
    EXPECT_EQ(device.model().requests().at(0).problem, "payload checksum");
}

TEST_P(SimDeviceLink, FaultsBreakTheNextReplyOnly)
{
    // A fixed, non-zero sequence: a zero one would accept any reply.
    platform::FakeClock clock(0x12345);
    platform::ScopedClock scoped(clock);
    auto& m = device.model();
    const Bytes ping = coms::build_frame(coms::CMD_PING, {}, 0, 0);

    m.inject(Fault{Fault::Kind::silence});
    // A silenced reply makes only this request fail; the very next ping is answered again.
    EXPECT_FALSE(client.transact(ping, 300));
    EXPECT_TRUE(client.transact(ping));

    Fault garbage{Fault::Kind::garbage};
    m.inject(garbage);
    // Garbage on the line still lets the reply through to the client.
    EXPECT_TRUE(client.transact(ping));

    Fault split{Fault::Kind::split};
    split.pieces = 5;
    split.delay_ms = 20;
    m.inject(split);
    const Bytes info = coms::build_frame(coms::CMD_QUERY_BOARD_INFO, {}, 0, 0);
    // The reply arrives in five pieces 20 ms apart and is still put back together; 60 bytes of
    // device information are 15 four-byte words.
    const auto pieces = client.transact(info);
    ASSERT_TRUE(pieces);
    EXPECT_EQ(pieces->words, 15u);

    m.inject(Fault{Fault::Kind::wrong_sequence});
    // A reply with the wrong sequence is not taken as the answer, so the request fails within its
    // time-out.
    EXPECT_FALSE(client.transact(ping, 300));

    Fault nak{Fault::Kind::nak};
    nak.nak_result = -3;
    m.inject(nak);
    const auto busy = client.transact(ping);
    ASSERT_TRUE(busy);
    // A NAK fault replaces the reply's result with the value set on the fault.
    EXPECT_EQ(busy->result, -3);

    Fault delay{Fault::Kind::delay};
    delay.delay_ms = 400;
    m.inject(delay);
    // 400 ms of delay outlasts the 100 ms wait; a parser with no expected sequence then accepts
    // the reply when it does come.
    EXPECT_FALSE(client.transact(ping, 100));
    coms::ReplyParser any;
    EXPECT_TRUE(client.read_reply(any, 2000)); // the late reply still comes
}

TEST_P(SimDeviceLink, DisconnectInTheMiddleOfAReply)
{
    Fault cut{Fault::Kind::disconnect};
    // The fault applies only to board-information replies and cuts them after 40 bytes.
    cut.command = coms::CMD_QUERY_BOARD_INFO;
    cut.cut_after = 40;
    device.model().inject(cut);
    ASSERT_TRUE(client.transact(coms::build_frame(coms::CMD_PING, {}, 0, 0))); // other commands unaffected
    EXPECT_FALSE(client.transact(coms::build_frame(coms::CMD_QUERY_BOARD_INFO, {}, 0, 0), 1000));
    EXPECT_TRUE(client.closed_within(1000));
    if (GetParam() == Link::tcp)
        EXPECT_EQ(client.received.size(), 40u);
    else
        EXPECT_LE(client.received.size(), 40u); // a hang-up may flush what was still in the line
}

TEST(SimDeviceTcp, ServesOneConnectionAtATimeAndTheNextAfterIt)
{
    SimDevice device;
    const uint16_t port = device.listen_tcp();
    {
        DeviceClient first = DeviceClient::tcp(port);
        // The device has not yet accepted this second connection, so its ping gets no answer while
        // the first stays open.
        DeviceClient second = DeviceClient::tcp(port); // waits in the backlog
        EXPECT_FALSE(second.transact(coms::build_frame(coms::CMD_PING, {}, 0, 0), 300));
        EXPECT_TRUE(first.transact(coms::build_frame(coms::CMD_PING, {}, 0, 0)));
    }
    // Leaving the scope closes both connections, and the next one to arrive is served.
    DeviceClient third = DeviceClient::tcp(port);
    EXPECT_TRUE(third.transact(coms::build_frame(coms::CMD_PING, {}, 0, 0)));
}

TEST(SimDeviceUsers, UploadedUserTableIsReadBackByPageAndDecidesLogons)
{
    SimDevice device;
    DeviceClient client = DeviceClient::tcp(device.listen_tcp());
    const auto logon = [&](const std::string& password) {
        const auto r = client.transact(
            coms::build_frame(coms::CMD_LOGON, coms::build_login_block(0, "/nonexistent", password), 0, 1));
        return r ? r->result : -101;
    };
    const int32_t session = logon("Quartermaster");
    ASSERT_GE(session, 1000);

    // Page 0..15 with its 4-byte head, then page 16..31; one account in slot 17.
    Bytes first{0, 0, 0, 16, 0, 1, 4, 4};
    // The first page has an 8-byte head and 16 slots of 128 bytes; all its slots stay zero.
    first.resize(8 + 16 * 128, 0);
    Bytes second{0, 16, 0, 16};
    second.resize(4 + 16 * 128, 0);
    // The second page has a 4-byte head; slot 17 is the second on that page, so it starts at 4 +
    // 128 = 132.
    const size_t slot = 4 + 1 * 128;
    // 0x01F5 = 501, written high byte first; the password follows 18 bytes into the slot.
    second[slot] = 0x01, second[slot + 1] = 0xF5; // id 501
    const std::string password = "Newpass1";
    std::copy(password.begin(), password.end(), second.begin() + std::ptrdiff_t(slot + 18));
    for (const Bytes& page : {first, second}) {
        const auto r = client.transact(coms::build_frame(0x4000f, page, session, 1));
        ASSERT_TRUE(r);
        EXPECT_GE(r->result, 1);
    }

    const auto back = client.transact(coms::build_frame(0x50011, Bytes{0, 16, 0, 16}, session, 1));
    ASSERT_TRUE(back);
    // Reading page 16..31 returns its 16 slots without the 4-byte head the upload carried.
    EXPECT_EQ(back->plain_payload(), Bytes(second.begin() + 4, second.end()));
    const auto head = client.transact(coms::build_frame(0x50011, Bytes{0, 0, 0, 16}, session, 1));
    ASSERT_TRUE(head);
    const Bytes head_page = head->plain_payload();
    ASSERT_EQ(head_page.size(), 4u + 16 * 128);
    // The page from 0 comes back with a 4-byte head equal to bytes 4..7 of the uploaded first
    // page.
    EXPECT_EQ(Bytes(head_page.begin(), head_page.begin() + 4), (Bytes{0, 1, 4, 4}));

    // The uploaded table replaces the accounts used before, so the earlier password is refused and
    // the new one gets a session.
    EXPECT_EQ(logon("Quartermaster"), -6); // no longer in the device's table
    EXPECT_GE(logon("Newpass1"), 1000);
}
