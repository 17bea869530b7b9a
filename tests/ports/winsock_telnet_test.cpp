// Telnet on a socket connection: the codec's rules, and the port with telnet on.
#include "winsock_fixture.h"

#include "ports/pk_ws_telnet.h"

namespace porttest {
namespace {

using namespace PkWnsock;
using testsupport::LoopbackPeer;

// Builds a string from byte values, so command and option codes can be written as numbers.
std::string s(std::initializer_list<int> bytes)
{
    std::string out;
    for (int b : bytes)
        out += char(b);
    return out;
}

TEST(TelnetCodecTest, ReceivedBytesAndRepliesWhateverWayTheReadsAreCut)
{
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        std::string data, replies;
    };
    // All the reads of a case go to one codec in turn. The cases split across reads show that
    // partial commands, IAC and CR carry over between calls.
    const Case cases[] = {
        {"doubled IAC", {s({'a', kIAC, kIAC, 'b'})}, s({'a', kIAC, 'b'}), ""},
        {"IAC across reads", {s({'a', kIAC}), s({kIAC, 'b'})}, s({'a', kIAC, 'b'}), ""},
        {"CR NUL", {std::string("a\r\0b", 4)}, "a\rb", ""},
        {"CR NUL across reads", {"a\r", std::string("\0b", 2)}, "a\rb", ""},
        {"CR LF", {"a\r\nb"}, "a\r\nb", ""},
        {"command across reads", {s({kIAC}), s({kWILL}), s({kOptEcho, 'x'})}, "x", s({kIAC, kDO, kOptEcho})},
        {"DO echo", {s({kIAC, kDO, kOptEcho})}, "", s({kIAC, kWONT, kOptEcho})},
        {"DO terminal type", {s({kIAC, kDO, kOptTerminalType})}, "", s({kIAC, kWILL, kOptTerminalType})},
        {"WILL terminal type", {s({kIAC, kWILL, kOptTerminalType})}, "", s({kIAC, kDONT, kOptTerminalType})},
        {"unknown WILL", {s({kIAC, kWILL, 5})}, "", s({kIAC, kDONT, 5})},
        {"unknown DO", {s({kIAC, kDO, 5})}, "", s({kIAC, kWONT, 5})},
        {"DO suppress go-ahead", {s({kIAC, kDO, kOptSuppressGoAhead})}, "", s({kIAC, kWONT, kOptSuppressGoAhead})},
        {"WONT echo", {s({kIAC, kWONT, kOptEcho})}, "", s({kIAC, kDONT, kOptEcho})},
        {"other command", {s({'a', kIAC, 241, 'b'})}, "ab", ""},
        {"binary keeps NUL", {s({kIAC, kDO, kOptBinary}), std::string("\r\0", 2)}, std::string("\r\0", 2),
         s({kIAC, kWILL, kOptBinary})},
        {"terminal type asked",
         {s({kIAC, kSB, kOptTerminalType, 1, kIAC}), s({kSE, 'z'})},
         "z",
         s({kIAC, kSB, kOptTerminalType, 0, 'v', 't', '1', '0', '0', kIAC, kSE})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTelnetCodec codec;
        std::vector<uint8_t> data, replies;
        for (const std::string& r : c.reads)
            codec.Receive(reinterpret_cast<const uint8_t*>(r.data()), r.size(), data, replies);
        // Data and replies are collected separately. A case that expects no data must leave data
        // empty.
        EXPECT_EQ(std::string(data.begin(), data.end()), c.data);
        EXPECT_EQ(std::string(replies.begin(), replies.end()), c.replies);
    }
}

// After an opening subnegotiation come ten times kMaxSubnegotiation bytes with no end. The codec
// must drop it, so later plain bytes arrive as data and no reply is sent.
TEST(TelnetCodecTest, ASubnegotiationThatNeverEndsIsGivenUp)
{
    TTelnetCodec codec;
    std::vector<uint8_t> data, replies;
    const std::string start = s({kIAC, kSB, kOptTerminalType});
    codec.Receive(reinterpret_cast<const uint8_t*>(start.data()), start.size(), data, replies);
    const std::string endless(10 * kMaxSubnegotiation, 'x');
    codec.Receive(reinterpret_cast<const uint8_t*>(endless.data()), endless.size(), data, replies);
    const std::string tail = "READY";
    codec.Receive(reinterpret_cast<const uint8_t*>(tail.data()), tail.size(), data, replies);
    const std::string got(data.begin(), data.end());
    // Only the tail is checked: how much of the endless run surfaces as data is left open here.
    ASSERT_GE(got.size(), tail.size());
    EXPECT_EQ(got.substr(got.size() - tail.size()), tail);
    EXPECT_TRUE(replies.empty());
}

TEST(TelnetCodecTest, WrittenBytesAreEncodedWhateverWayTheWritesAreCut)
{
    struct Case {
        std::vector<std::string> writes;
        std::string wire;
    };
    // A lone CR goes out as CR NUL and CR LF stays as it is. A CR at the end of one write waits
    // for the next byte to choose between them.
    const Case cases[] = {
        {{s({'a', kIAC, 'b'})}, s({'a', kIAC, kIAC, 'b'})},
        {{"a\rb"}, std::string("a\r\0b", 4)},
        {{"a\r\n"}, "a\r\n"},
        {{"a\r", "\nb"}, "a\r\nb"},
        {{"a\r", "b"}, std::string("a\r\0b", 4)},
    };
    for (const Case& c : cases) {
        TTelnetCodec codec;
        std::vector<uint8_t> out;
        for (const std::string& w : c.writes)
            EXPECT_EQ(codec.Encode(reinterpret_cast<const uint8_t*>(w.data()), w.size(), 100, out), w.size());
        EXPECT_EQ(std::string(out.begin(), out.end()), c.wire);
    }
}

// The port doubles IAC on the way out and undoubles it on the way in. The negotiation the peer
// sends is answered on the wire, never shown as data.
TEST_F(WinsockPortTest, WithTelnetOnTheWireCarriesDoubledIACsAndRepliesGoOutRaw)
{
    port.SetWsTelnet(true);
    LoopbackPeer peer;
    open_to(peer.port());
    ASSERT_TRUE(wait_connected());
    port.PutString(s({'a', kIAC, 'b'}));
    ASSERT_TRUE(peer.wait_received(4));
    EXPECT_EQ(peer.received(), s({'a', kIAC, kIAC, 'b'}));
    peer.send(s({kIAC, kDO, kOptTerminalType, 'x', kIAC, kIAC, 'y'}));
    ASSERT_TRUE(wait_received(3));
    EXPECT_EQ(received, s({'x', kIAC, 'y'}));
    // substr(4) skips the four data bytes the peer received first. The reply that follows is not
    // doubled.
    ASSERT_TRUE(peer.wait_received(7));
    EXPECT_EQ(peer.received().substr(4), s({kIAC, kWILL, kOptTerminalType}));
}

} // namespace
} // namespace porttest
