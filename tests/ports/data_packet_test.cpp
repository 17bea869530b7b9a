// Data packets on a socket port and on a serial port.
#include "serial_port_fixture.h"
#include "winsock_fixture.h"

#include "ports/pk_packet.h"

namespace porttest {
namespace {

using namespace PkPacket;
using testsupport::LoopbackPeer;

// Connects the socket port to a loopback peer and attaches one packet to it. Every delivered
// packet is kept both as bytes and as a string, and each time-out as the EndCode it ended with.
// Handlers are set before the port is attached, so nothing arriving after that goes unrecorded.
class DataPacketTest : public WinsockPortTest {
protected:
    void SetUp() override
    {
        packet.OnPacket = [this](TPkDataPacket&, const uint8_t* data, int n) {
            // The raw form keeps the exact byte count, embedded NULs included.
            packets.emplace_back(reinterpret_cast<const char*>(data), size_t(n));
        };
        packet.OnStringPacket = [this](TPkDataPacket&, const std::string& text) { strings.push_back(text); };
        // EndCode is 0 for a plain time-out and ecPacketTooLong for an overflow, as the tests
        // below expect.
        packet.OnTimeout = [this](TPkDataPacket& p) { timeouts.push_back(p.EndCode()); };
        open_to(peer.port());
        ASSERT_TRUE(wait_connected());
        packet.SetComPort(&port);
    }

    LoopbackPeer peer;
    TPkDataPacket packet;
    std::vector<std::string> packets, strings;
    std::vector<int32_t> timeouts;
};

// '?' in a start string matches any one byte, "\?" a real question mark, and a trailing backslash
// is literal. Without the include flag, the start and end strings are cut away. With a start
// string and a size, the size counts the start: '<' plus 3 bytes makes 4. A failed partial match
// restarts, so "aaab" yields "aab" and "]]]>" still ends on "]]>".
TEST_F(DataPacketTest, DeliversWhatLiesBetweenItsStartAndEndConditions)
{
    struct Case {
        const char* name;
        TPacketStartCond start;
        const char* start_string;
        TPacketEndSet end;
        const char* end_string;
        int32_t size;
        bool include, ignore_case;
        std::string data;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"wildcard", scString, "X?Z", 0, "", 0, true, true, "..XAZ..XBZ..X?Z", {"XAZ", "XBZ", "X?Z"}},
        {"escaped wildcard", scString, "X\\?Z", 0, "", 0, true, true, "XAZ X?Z", {"X?Z"}},
        {"backslash at the end", scString, "AB\\", 0, "", 0, true, true, "AB AB\\", {"AB\\"}},
        {"ignoring case", scString, "abc", 0, "", 0, true, true, "xxABCyy", {"ABC"}},
        {"minding case", scString, "abc", 0, "", 0, true, false, "ABC abc", {"abc"}},
        {"any data by size", scAnyData, "", ecPacketSize, "", 8, true, true, "12345678abcdefgh",
         {"12345678", "abcdefgh"}},
        {"start and end strings", scString, "<", ecString, ">", 0, true, true, "noise<abc>more<d>",
         {"<abc>", "<d>"}},
        {"without the strings", scString, "<", ecString, ">", 0, false, true, "noise<abc>more<d>", {"abc", "d"}},
        {"start string and size", scString, "<", ecPacketSize, "", 4, true, true, "zz<abcdef", {"<abc"}},
        {"start after a false start", scString, "aab", 0, "", 0, true, true, "aaab", {"aab"}},
        {"end after a false end", scString, "<", ecString, "]]>", 0, true, true, "<x]]]>", {"<x]]]>"}},
        {"any data to an end string", scAnyData, "", ecString, "\r", 0, true, true, "one\rtwo\r", {"one\r", "two\r"}},
    };
    for (const Case& c : cases) {
        // Each case runs with the data sent whole and then one byte per send, so matching must
        // carry across reads.
        for (const size_t piece : {size_t(0), size_t(1)}) {
            SCOPED_TRACE(std::string(c.name) + (piece ? " byte by byte" : " at once"));
            // Settings are changed while disarmed and take effect by arming again, which also
            // checks them.
            packet.SetEnabled(false);
            packet.SetStartCond(c.start);
            packet.SetStartString(c.start_string);
            packet.SetEndCond(c.end);
            packet.SetEndString(c.end_string);
            packet.SetPacketSize(c.size);
            packet.SetIncludeStrings(c.include);
            packet.SetIgnoreCase(c.ignore_case);
            packet.SetEnabled(true);
            packets.clear();
            strings.clear();
            peer.send(c.data, piece, 0);
            // After the expected count arrives, a short pause with events lets any extra packet
            // arrive, so the comparison catches it.
            wait_for([&] { return packets.size() >= c.expected.size(); }, 2000);
            platform::pause_with_events(20);
            EXPECT_EQ(packets, c.expected);
            EXPECT_EQ(strings, c.expected);
        }
    }
}

TEST_F(DataPacketTest, ACaptureThatTakesTooLongEndsWithATimeOut)
{
    // '<' starts a capture that never sees '>', so only the short time-out can end it. OnTimeout
    // gets EndCode 0, the packet is left unarmed, and nothing is delivered.
    packet.SetStartString("<");
    packet.SetEndCond(ecString);
    packet.SetEndString(">");
    packet.SetTimeOut(2);
    packet.SetEnabled(true);
    peer.send("<ab");
    ASSERT_TRUE(wait_for([&] { return !timeouts.empty(); }, 3000));
    EXPECT_EQ(timeouts, std::vector<int32_t>{0});
    EXPECT_FALSE(packet.Armed());
    EXPECT_TRUE(packets.empty());
}

TEST_F(DataPacketTest, ASizeChangedWhileArmedTakesEffect)
{
    packet.SetStartCond(scAnyData);
    packet.SetEndCond(ecPacketSize);
    packet.SetPacketSize(4);
    packet.SetEnabled(true);
    // A size set after arming applies at once: "abcd" comes as two packets of 2, not one of 4.
    packet.SetPacketSize(2);
    peer.send("abcd");
    ASSERT_TRUE(wait_for([&] { return packets.size() >= 2; }));
    EXPECT_EQ(packets, (std::vector<std::string>{"ab", "cd"}));
}

TEST_F(DataPacketTest, ACaptureLargerThanTheBufferEndsAsTooLong)
{
    packet.SetStartString("<");
    packet.SetEndCond(ecString);
    packet.SetEndString(">");
    packet.SetTimeOut(0);
    packet.SetEnabled(true);
    // A capture kMaxCaptureBytes + 10000 long ends as ecPacketTooLong through OnTimeout, with no
    // packet delivered, and the port's manager never buffers more than the limit.
    peer.send("<" + std::string(kMaxCaptureBytes + 10000, 'x') + ">");
    ASSERT_TRUE(wait_for([&] { return !timeouts.empty(); }, 20000));
    EXPECT_EQ(timeouts, std::vector<int32_t>{ecPacketTooLong});
    EXPECT_TRUE(packets.empty());
    EXPECT_LE(PacketManagers().Find(&port)->Buffered(), kMaxCaptureBytes);
}

TEST_F(DataPacketTest, BytesBeforeAPartialStartAreNotKept)
{
    // Each read ends in the first part of the start string, so a partial match stands after every scan.
    packet.SetStartString("\r\n$");
    packet.SetEndCond(ecString);
    packet.SetEndString("\r\n");
    packet.SetEnabled(true);
    // Bytes go straight to the port's packet manager, synchronously: 5000 lines of 16 bytes.
    TPkDataPacketManager* m = PacketManagers().Find(&port);
    ASSERT_NE(m, nullptr);
    const std::string line = "a line of text\r\n";
    for (int i = 0; i < 5000; ++i)
        m->Receive(reinterpret_cast<const uint8_t*>(line.data()), line.size());
    // Only the trailing "\r\n" that may begin a start is kept, not the 80000 bytes before it.
    EXPECT_LE(m->Buffered(), 2u);
    const std::string last = "$PKT\r\n";
    m->Receive(reinterpret_cast<const uint8_t*>(last.data()), last.size());
    // The kept "\r\n" joins "$PKT" to complete the start, and the next "\r\n" ends the packet.
    EXPECT_EQ(packets, std::vector<std::string>{"\r\n$PKT\r\n"});
}

// Each packet step logs an entry of type 18 on the port's dispatcher, and the expected subtype
// order differs by how the capture ends. Entries with subtype 244 or 245 carry "Packet:", the
// object name and the captured bytes; all others carry only "Packet:reply".
TEST_F(DataPacketTest, ThePacketsStepsGoToThePortsDispatchLog)
{
    struct Case {
        const char* name;
        TPacketStartCond start;
        TPacketEndSet end;
        int32_t size;
        std::string data;
        std::vector<uint16_t> subtypes;
        std::string ended; // the bytes of the entry that ends the packet
        int32_t timeout_ticks;
    };
    // Only the time-out case may end by its time-out. A packet of any data
    // captures from the moment it is armed, and again once re-armed: the other
    // cases get a long time-out, so that no capture ends by it however late the
    // data comes or the log is read.
    const Case cases[] = {
        {"strings", scString, ecString, 0, "x<ab>", {242, 250, 247, 251, 248, 244, 243, 249, 242, 250},
         "Packet:reply<ab>", 1000},
        {"size", scAnyData, ecPacketSize, 2, "ab", {242, 251, 245, 243, 249, 242, 251}, "Packet:replyab", 1000},
        {"time-out", scString, ecString, 0, "<a", {242, 250, 247, 251, 246, 243, 249}, "", 1},
    };
    // The object name is what the log entries carry after "Packet:".
    packet.setObjectName("reply");
    packet.SetStartString("<");
    packet.SetEndString(">");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        packet.SetEnabled(false);
        packet.SetTimeOut(c.timeout_ticks);
        packet.SetStartCond(c.start);
        packet.SetEndCond(c.end);
        packet.SetPacketSize(c.size);
        // Logging is set up before arming, so the log starts with this case's arming.
        ASSERT_EQ(port.Dispatcher()->InitLogging(100000), 0);
        packet.SetEnabled(true);
        timeouts.clear();
        packets.clear();
        peer.send(c.data);
        ASSERT_TRUE(wait_for([&] { return !packets.empty() || !timeouts.empty(); }, 3000));
        platform::pause_with_events(20);
        std::vector<uint16_t> subtypes;
        std::string ended;
        for (const PkTrace::LogEntry& e : port.Dispatcher()->LogEntries())
            if (e.Type == 18) {
                subtypes.push_back(e.Subtype);
                if (e.Subtype == 244 || e.Subtype == 245)
                    ended.assign(e.Bytes.begin(), e.Bytes.end());
                else
                    EXPECT_EQ(std::string(e.Bytes.begin(), e.Bytes.end()), "Packet:reply");
            }
        EXPECT_EQ(subtypes, c.subtypes);
        EXPECT_EQ(ended, c.ended);
    }
}

// Arming checks the settings: a bad set throws EInvalidProperty with its code and leaves the
// packet disabled. The cases are an empty start string, a start longer than the size, any data
// with no end condition, an empty end string and a size of zero. No port is needed.
TEST(DataPacketSettingsTest, SettingsThatCannotWorkAreRefusedWhenArmed)
{
    struct Case {
        TPacketStartCond start;
        const char* start_string;
        TPacketEndSet end;
        const char* end_string;
        int32_t size;
        int32_t code;
    };
    const Case cases[] = {
        {scString, "", 0, "", 0, ecStartStringEmpty},
        {scString, "abcd", ecPacketSize, "", 2, ecStartLongerThanSize},
        {scAnyData, "", 0, "", 0, ecNoEndCondition},
        {scAnyData, "", ecString, "", 0, ecEndStringEmpty},
        {scAnyData, "", ecPacketSize, "", 0, ecSizeZero},
    };
    for (const Case& c : cases) {
        TPkDataPacket p;
        p.SetStartCond(c.start);
        p.SetStartString(c.start_string);
        p.SetEndCond(c.end);
        p.SetEndString(c.end_string);
        p.SetPacketSize(c.size);
        try {
            p.SetEnabled(true);
            ADD_FAILURE() << c.code << " not raised";
        } catch (const PkExcept::EInvalidProperty& e) {
            EXPECT_EQ(e.ErrorCode, c.code);
        }
        EXPECT_FALSE(p.Enabled());
    }
}

// The same packet works over a serial port fed through the fixture's pty, attached after the port
// is open.
TEST_F(SerialPortTest, APacketWatchesASerialPortToo)
{
    port.SetOpen(true);
    TPkDataPacket packet;
    std::vector<std::string> got;
    packet.OnStringPacket = [&](TPkDataPacket&, const std::string& s) { got.push_back(s); };
    packet.SetStartString("<");
    packet.SetEndCond(ecString);
    packet.SetEndString(">");
    packet.SetComPort(&port);
    packet.SetEnabled(true);
    ASSERT_TRUE(pty.write("zz<one>zz<two>"));
    ASSERT_TRUE(platform::wait_until([&] { return got.size() >= 2; }, 5000));
    EXPECT_EQ(got, (std::vector<std::string>{"<one>", "<two>"}));
    // Closed and opened again, the packet is armed again.
    port.SetOpen(false);
    port.SetOpen(true);
    ASSERT_TRUE(pty.write("<three>"));
    ASSERT_TRUE(platform::wait_until([&] { return got.size() >= 3; }, 5000));
    EXPECT_EQ(got.back(), "<three>");
}

} // namespace
} // namespace porttest
