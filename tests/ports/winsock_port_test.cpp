// The socket port against a loopback peer: connecting, exchanging, closing and failing.
#include "winsock_fixture.h"

#include "ports/pk_socket.h"

#include <QTimer>
#include <netinet/tcp.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <optional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace porttest {
namespace {

using testsupport::LoopbackPeer;

TEST_F(WinsockPortTest, ConnectsExchangesAndReportsThePeersCloseOnce)
{
    LoopbackPeer peer(LoopbackPeer::Mode::echo);
    open_to(peer.port());
    EXPECT_TRUE(port.Open());
    // Open has just returned and no event loop has run yet, so an empty list shows the connect is
    // delivered later from the event loop, not from inside Open.
    EXPECT_TRUE(events.empty()) << "the connect is reported after the open returned";
    ASSERT_TRUE(wait_connected());
    // Seven bytes: five letters, CR and 0xFF. The echo shows both bytes come back unchanged.
    port.PutString("hello\r\xFF");
    ASSERT_TRUE(wait_received(7));
    EXPECT_EQ(received, "hello\r\xFF");
    // Starting at 0 means a getsockopt that fails leaves the value at 0, and the check for 1 then
    // fails.
    int nodelay = 0;
    socklen_t len = sizeof nodelay;
    ::getsockopt(port.WsDispatcher()->Connection()->comm_socket, IPPROTO_TCP, TCP_NODELAY, &nodelay, &len);
    EXPECT_EQ(nodelay, 1) << "short requests and replies go without delay";
    peer.close();
    ASSERT_TRUE(wait_closed());
    // Pausing after the close gives any late or repeated event time to arrive, so the exact list
    // below also shows the disconnect came only once.
    platform::pause_with_events(50);
    EXPECT_EQ(events, (std::vector<std::string>{"connect", "data", "disconnect"}));
    // Every QTimer under the device socket's window must be idle once the connection has ended.
    for (const QTimer* t : PkWnsock::DeviceSocket().Window()->findChildren<QTimer*>())
        EXPECT_FALSE(t->isActive()) << "the dispatcher's timer stops with the port";
}

// Each case installs a handler that closes the port from inside one of the port's own events. The
// port must end up closed with exactly one disconnect.
TEST_F(WinsockPortTest, APortClosedFromInsideItsOwnEventsClosesCleanly)
{
    LoopbackPeer peer(LoopbackPeer::Mode::echo);
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"connect event", [&] { port.OnWsConnect = [&](auto& p) { events.push_back("connect"); p.SetOpen(false); }; }},
        {"data event",
         [&] {
             // Sending one byte to the echo peer makes a data event follow. The handler of that
             // data event is the one that closes the port.
             port.OnWsConnect = [&](auto& p) {
                 events.push_back("connect");
                 p.PutString("x");
             };
             port.SetOnTriggerAvail([&](PkPort::TPkCustomComPort& p, uint16_t) {
                 events.push_back("data");
                 p.SetOpen(false);
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share the fixture's event list, so it is cleared before each pass. arrange
        // then replaces the handlers the earlier case set.
        events.clear();
        c.arrange();
        open_to(peer.port());
        // Waits until at least one event has run and the port is closed. The pause after it lets
        // stray events surface before the disconnects are counted.
        ASSERT_TRUE(wait_for([&] { return !events.empty() && !port.Open(); }));
        platform::pause_with_events(100);
        EXPECT_EQ(count("disconnect"), 1);
        EXPECT_FALSE(port.Open());
    }
}

TEST_F(WinsockPortTest, PeerClosingRightAfterItsLastBytesHasThemAllDeliveredFirst)
{
    struct Case {
        size_t bytes, piece;
        int gap_ms;
        uint16_t in_size;
    };
    // The cases run from 5 bytes up to 50000 bytes. One case sends in 1000-byte pieces 2 ms apart.
    // The last case passes 50000 bytes through a 512-byte input buffer.
    const Case cases[] = {{5, 0, 0, 8192}, {30000, 0, 0, 8192}, {20000, 1000, 2, 8192}, {50000, 0, 0, 512}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        events.clear();
        received.clear();
        port.SetInSize(c.in_size);
        // A fresh peer serves each case. The port object is reused, so it is closed at the end of
        // each pass before the next open_to.
        LoopbackPeer peer;
        open_to(peer.port());
        ASSERT_TRUE(wait_connected());
        const std::string data = pattern(c.bytes);
        // The peer closes right after its last bytes, so the close races the data it follows.
        peer.send(data, c.piece, c.gap_ms, true);
        ASSERT_TRUE(wait_closed());
        EXPECT_EQ(received.size(), data.size());
        // Comparing with == inside EXPECT_TRUE keeps gtest from printing two strings of tens of
        // kilobytes when they differ.
        EXPECT_TRUE(received == data);
        ASSERT_FALSE(events.empty());
        // The disconnect must come last: no data event may follow it.
        EXPECT_EQ(events.back(), "disconnect");
        EXPECT_EQ(count("disconnect"), 1);
        // Closing here lets the next case reopen the port with its own input size.
        port.SetOpen(false);
    }
}

// A 1024-byte input buffer and a 2048-byte output buffer carry a 300000-byte stream out and back
// through an echo peer. Each direction must therefore cycle through its buffer more than a hundred
// times.
TEST_F(WinsockPortTest, StreamsLargerThanTheBuffersArriveCompleteAndInOrderBothWays)
{
    port.SetInSize(1024);
    port.SetOutSize(2048);
    LoopbackPeer peer(LoopbackPeer::Mode::echo);
    open_to(peer.port());
    ASSERT_TRUE(wait_connected());
    const std::string data = pattern(300000);
    ASSERT_TRUE(write_all(data, 1500));
    // First the peer must have every byte the port wrote. Only then must the port have every
    // echoed byte. Each wait gets a getter for the current size and a waiter for a target count.
    ASSERT_TRUE(wait_stream(data.size(), [&] { return peer.received().size(); },
                            [&](size_t n) { return peer.wait_received(n); }));
    ASSERT_TRUE(wait_stream(data.size(), [&] { return received.size(); }, [&](size_t n) { return wait_received(n); }));
    EXPECT_TRUE(peer.received() == data);
    EXPECT_TRUE(received == data);
}

TEST_F(WinsockPortTest, RefusedConnectReportsItsCodeClosesThePortAndAReopenWorks)
{
    // A peer is created only to obtain a free port. It stops listening and is destroyed at the end
    // of the block, so a connect to that port is refused.
    uint16_t dead_port;
    {
        LoopbackPeer gone;
        dead_port = gone.port();
        gone.stop_listening();
    }
    open_to(dead_port);
    EXPECT_TRUE(events.empty()) << "a refusal at once still comes as an event";
    // The refusal both closes the port and reports a single error code. Both must hold before the
    // code is checked.
    ASSERT_TRUE(wait_for([&] { return !errors.empty() && !port.Open(); }));
    EXPECT_EQ(errors, std::vector<int32_t>{10061});
    EXPECT_EQ(count("disconnect"), 0) << "never connected";

    // The same port object is reopened to a live peer, which shows that a refused connect leaves
    // it reusable. SetWsPort takes the port number as text.
    LoopbackPeer peer(LoopbackPeer::Mode::echo);
    port.SetWsPort(std::to_string(peer.port()));
    port.SetOpen(true);
    ASSERT_TRUE(wait_connected());
    port.PutString("again");
    EXPECT_TRUE(wait_received(5));
}

TEST_F(WinsockPortTest, AResetEndsTheConnectionWithItsCode)
{
    LoopbackPeer peer;
    open_to(peer.port());
    ASSERT_TRUE(wait_connected());
    // Four bytes arrive before the reset, so the reset follows delivered data. It must report one
    // error code and one disconnect.
    peer.send("last", 0, 0);
    ASSERT_TRUE(wait_received(4));
    peer.reset();
    ASSERT_TRUE(wait_closed());
    EXPECT_EQ(errors, std::vector<int32_t>{10054});
    EXPECT_EQ(count("disconnect"), 1);
}

TEST_F(WinsockPortTest, WritingToAPeerThatHasGoneRaisesNoSignalAndEndsTheConnection)
{
    LoopbackPeer peer;
    open_to(peer.port());
    ASSERT_TRUE(wait_connected());
    peer.reset();
    // Sends into a reset connection would raise SIGPIPE without MSG_NOSIGNAL.
    for (int i = 0; i < 20 && port.Open(); ++i) {
        // PutString may throw once the port has seen the connection end. The exception is
        // swallowed so the loop goes on until the port closes or 20 tries have passed.
        try {
            port.PutString("x");
        } catch (const std::exception&) {
        }
        platform::pause_with_events(5);
    }
    // If the close never comes, the event list is printed to show what happened instead.
    ASSERT_TRUE(wait_closed()) << ::testing::PrintToString(events);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), 10054);
}

// What the peer did with a stream shows only after our end: it reads to the
// end and closes, or it resets what it left unread.
int reset_behind_the_close(int s, int level, int name, void* value, socklen_t* length)
{
    // Only SO_ERROR at SOL_SOCKET with room for an int is faked: it reports ECONNRESET and returns
    // success. Every other query goes to the real getsockopt.
    if (level == SOL_SOCKET && name == SO_ERROR && *length >= socklen_t(sizeof(int))) {
        *static_cast<int*>(value) = ECONNRESET;
        return 0;
    }
    return ::getsockopt(s, level, name, value, length);
}

TEST_F(WinsockPortTest, TheEndOfAStreamIsAnsweredByThePeersCloseOrItsReset)
{
    struct Case {
        const char* name;
        bool peer_reads;
        void* getsockopt; // replaces the entry once connected, when set
        bool orderly;
    };
    // There are three outcomes. The peer reads everything and closes, with no error. The peer
    // closes with bytes unread, with an error. The peer reads everything but the faked SO_ERROR
    // reports a reset, with an error.
    const Case cases[] = {
        {"read to the end", true, nullptr, true},
        {"closed with bytes unread", false, nullptr, false},
        {"a reset behind its close", true, reinterpret_cast<void*>(&reset_behind_the_close), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        errors.clear();
        LoopbackPeer peer;
        // In the unread case the peer holds back its reading, so the 20000 bytes sent are still
        // unread when it closes.
        if (!c.peer_reads)
            peer.hold_reading(60000);
        open_to(peer.port());
        ASSERT_TRUE(wait_connected());
        // The replacement entry is installed only after the connect, so the connect itself uses
        // the real getsockopt. The optional limits the replacement to this pass.
        std::optional<ScopedEntry> entry;
        if (c.getsockopt)
            entry.emplace("getsockopt", c.getsockopt);
        const std::string sent = pattern(20000);
        ASSERT_TRUE(write_all(sent));
        // Waits for the port's output buffer to empty, so our end of output comes after every byte
        // has been handed on.
        ASSERT_TRUE(wait_for([&] { return port.OutBuffUsed() == 0; }));
        ASSERT_TRUE(port.WsEndOutput());
        if (c.peer_reads) {
            // When the peer reads, it sees our end and closes its side. It must have received
            // exactly what was sent.
            ASSERT_TRUE(peer.wait_client_closed());
            EXPECT_TRUE(peer.received() == sent);
        } else {
            peer.close();
        }
        ASSERT_TRUE(wait_closed());
        platform::pause_with_events(20);
        EXPECT_EQ(count("disconnect"), 1);
        // Only the case where the peer reads to the end finishes without an error code.
        EXPECT_EQ(errors.empty(), c.orderly) << ::testing::PrintToString(events);
    }
}

TEST_F(WinsockPortTest, ClosingSendsTheOutputStillQueued)
{
    LoopbackPeer peer;
    open_to(peer.port());
    ASSERT_TRUE(wait_connected());
    // The peer delays reading, so the connection fills and the port has to keep bytes in its own
    // output buffer.
    peer.hold_reading(300);
    std::string sent;
    const std::string chunk = pattern(4000);
    // Fill the connection until the port itself has to keep bytes back.
    while (port.OutBuffUsed() == 0 && sent.size() < 64u << 20) {
        port.PutString(chunk);
        sent += chunk;
    }
    // The loop ends either when bytes stay in the port or after 64 MiB. This asserts it ended for
    // the first reason.
    ASSERT_GT(port.OutBuffUsed(), 0);
    // Closing while output is queued must still deliver all of it. The peer must receive every
    // chunk, in order.
    port.SetOpen(false);
    ASSERT_TRUE(peer.wait_received(sent.size()));
    EXPECT_TRUE(peer.received() == sent);
}

TEST_F(WinsockPortTest, APostedCloseNeverShutsAReopenedLink)
{
    LoopbackPeer first, second(LoopbackPeer::Mode::echo);
    open_to(first.port());
    ASSERT_TRUE(wait_connected());
    bool reopened = false;
    // The flag makes only the first error reopen the port. Without it, an error on the new link
    // would reopen it again.
    port.OnWsError = [&](PkWnPort::TPkCustomWinsockPort& p, int32_t) {
        // The reset's close is already posted when this runs.
        if (reopened)
            return;
        reopened = true;
        p.SetOpen(false);
        p.SetWsPort(std::to_string(second.port()));
        p.SetOpen(true);
    };
    first.reset();
    ASSERT_TRUE(wait_for([&] { return reopened; }));
    ASSERT_TRUE(wait_connected());
    // The pause gives the close posted by the reset time to run. The port must still be open and
    // able to send afterwards.
    platform::pause_with_events(100);
    EXPECT_TRUE(port.Open());
    port.PutString("still here");
    EXPECT_TRUE(wait_received(10));
}

TEST_F(WinsockPortTest, ServerModeAcceptsOneCallerAtATime)
{
    // A socket bound to port 0 on loopback is given a free port by the kernel. getsockname reads
    // that port back into a, which then sets the server's port and serves as the address to dial.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(probe);
    const uint16_t server_port = ntohs(a.sin_port);

    std::vector<uint32_t> callers;
    // Records each caller's address. The accept flag decides whether the port keeps the
    // connection.
    port.OnWsAccept = [&](auto&, uint32_t addr, bool& accept) {
        callers.push_back(addr);
        accept = callers.size() != 1; // the first is turned away
    };
    port.SetWsMode(PkWnPort::wsServer);
    open_to(server_port);
    ASSERT_TRUE(port.Open());

    auto dial = [&] {
        const int c = ::socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_EQ(::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return c;
    };
    // recv returning 0 means the server closed this socket. MSG_DONTWAIT keeps each poll from
    // blocking while wait_for repeats it.
    auto closed_by_server = [&](int c) {
        char b;
        bool closed = false;
        wait_for([&] {
            closed = ::recv(c, &b, 1, MSG_DONTWAIT) == 0;
            return closed;
        });
        return closed;
    };
    // The first dial is turned away by OnWsAccept and the second is accepted. The third arrives
    // while the accepted caller is still connected.
    const int refused = dial();
    EXPECT_TRUE(closed_by_server(refused));
    const int accepted = dial();
    ASSERT_TRUE(wait_for([&] { return callers.size() == 2; }));
    // The handler receives the address in network byte order, hence htonl.
    EXPECT_EQ(callers[1], htonl(INADDR_LOOPBACK));
    const int extra = dial();
    EXPECT_TRUE(closed_by_server(extra)) << "a second caller while one is connected";
    ASSERT_EQ(::send(accepted, "ping", 4, 0), 4);
    ASSERT_TRUE(wait_received(4));
    port.PutString("pong");
    char buf[4];
    // MSG_PEEK leaves the bytes in the socket while checking that all four have arrived.
    ASSERT_TRUE(wait_for([&] { return ::recv(accepted, buf, 4, MSG_DONTWAIT | MSG_PEEK) == 4; }));
    EXPECT_EQ(std::string(buf, 4), "pong");
    for (int c : {refused, accepted, extra})
        ::close(c);
    // Of the three closed sockets, only the accepted one was a connection, so exactly one
    // disconnect is expected.
    ASSERT_TRUE(wait_for([&] { return count("disconnect") == 1; }));
    EXPECT_TRUE(port.Open()) << "the server listens on";
}

TEST_F(WinsockPortTest, AServerStartsEachCallerAfresh)
{
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(probe);
    // With telnet on, the first caller leaves either in the middle of a command or by a reset. The
    // next caller must then see its bytes untouched and get no error.
    port.SetWsTelnet(true);
    port.SetWsMode(PkWnPort::wsServer);
    open_to(ntohs(a.sin_port));
    ASSERT_TRUE(port.Open());
    auto dial = [&] {
        const int c = ::socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_EQ(::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return c;
    };
    struct Case {
        const char* name;
        std::function<void(int)> leave; // how the first caller goes
    };
    const Case cases[] = {
        {"half a telnet command",
         [](int c) {
             ::send(c, "\xFF", 1, 0);
             ::close(c);
         }},
        {"a reset",
         [](int c) {
             // Linger on with a zero timeout makes close send a reset instead of an orderly close.
             linger hard{1, 0};
             ::setsockopt(c, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
             ::close(c);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        errors.clear();
        received.clear();
        const int first = dial();
        // Waits for the carrier bit in the modem status, so the first caller is connected before
        // it leaves.
        ASSERT_TRUE(wait_for([&] { return port.Dispatcher()->GetModemStatus() & 0x80; }));
        c.leave(first);
        ASSERT_TRUE(wait_for([&] { return count("disconnect") == 1; }));
        // Errors raised by the first caller leaving are dropped. Only errors during the second
        // caller count.
        errors.clear();
        const int second = dial();
        ASSERT_EQ(::send(second, "abc", 3, 0), 3);
        wait_received(3);
        platform::pause_with_events(50);
        EXPECT_EQ(received, "abc");
        // gtest builds the message only when the expectation fails. At that point errors is
        // non-empty, so front() is valid.
        EXPECT_TRUE(errors.empty()) << errors.front();
        ::close(second);
        ASSERT_TRUE(wait_for([&] { return count("disconnect") == 2; }));
    }
}

// The taken peer already holds the port, so the server cannot listen on it. Open stays false and
// exactly one error code is reported.
TEST_F(WinsockPortTest, AServerPortThatCannotListenReportsWhy)
{
    LoopbackPeer taken; // its port is in use
    port.SetWsMode(PkWnPort::wsServer);
    port.SetWsPort(std::to_string(taken.port()));
    port.SetOpen(true);
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(errors, std::vector<int32_t>{10048});
}

TEST_F(WinsockPortTest, ParametersAreLockedWhileOpenAndStoredTrimmed)
{
    port.SetWsAddress("  127.0.0.1\t");
    EXPECT_EQ(port.WsAddress(), "127.0.0.1");
    LoopbackPeer peer;
    // GCC 12 takes the inlined insert of a literal in front of a string for an overlapping copy (GCC bug 105651).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    port.SetWsPort(" " + std::to_string(peer.port()) + " ");
#pragma GCC diagnostic pop
    port.SetOpen(true);
    port.SetWsAddress("127.0.0.1"); // the same value: nothing happens
    port.SetWsMode(PkWnPort::wsClient);
    // Runs f and returns the ErrorCode of any socket exception it throws, or 0 if it throws none.
    auto code_of = [&](const std::function<void()>& f) {
        try {
            f();
        } catch (const PkSocket::EPkSocketException& e) {
            return e.ErrorCode;
        }
        return 0;
    };
    // Changing the address, the port or the mode to a different value while the port is open
    // throws the same code each time.
    EXPECT_EQ(code_of([&] { port.SetWsAddress("127.0.0.2"); }), 9006);
    EXPECT_EQ(code_of([&] { port.SetWsPort("1"); }), 9006);
    EXPECT_EQ(code_of([&] { port.SetWsMode(PkWnPort::wsServer); }), 9006);
}

// CPU time used by the whole process so far, in seconds, read from the per-process clock.
double process_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

TEST_F(WinsockPortTest, AnIdleConnectedPortDoesNotSpin)
{
    LoopbackPeer peer;
    open_to(peer.port());
    ASSERT_TRUE(wait_connected());
    const double cpu = process_cpu_seconds();
    const auto wall = std::chrono::steady_clock::now();
    platform::pause_with_events(1000);
    const double used = process_cpu_seconds() - cpu;
    // Dividing CPU seconds by wall seconds over the pause gives the share of one core used. The
    // 0.3 limit allows brief wakeups but not a loop that spins.
    const double passed = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    // A generous bound: a notifier left on, or a busy wait, takes a whole core.
    EXPECT_LT(used / passed, 0.3);
    EXPECT_TRUE(port.WsConnected());
}

TEST_F(WinsockPortTest, ASocketReportsAFixedLineAndNoLineErrors)
{
    LoopbackPeer peer;
    open_to(peer.port());
    ASSERT_TRUE(wait_connected());
    uint32_t baud = 0;
    // Parity starts at 9, so a GetLine that left it untouched fails the check for 0.
    uint8_t parity = 9, bits = 0, stop = 0;
    port.Dispatcher()->GetLine(baud, parity, bits, stop);
    EXPECT_EQ(baud, 19200u);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(parity, 0);
    EXPECT_EQ(port.LineError(), 0);
    EXPECT_EQ(port.Dispatcher()->GetModemStatus() & 0x80, 0x80) << "carrier while connected";
}

} // namespace
} // namespace porttest
