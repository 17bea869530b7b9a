// Opening the socket port: addresses, ports, name look-up and the socket entry table.
#include "winsock_fixture.h"

#include "ports/pk_socket.h"
#include "ports/pk_wnsock.h"
#include "ports/pk_wutil.h"
#include "support/simdevice/sim_device.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <thread>

namespace porttest {
namespace {

using PkSocket::EPkSocketException;
using testsupport::LoopbackPeer;

// Replaces getaddrinfo and answers every name as unknown.
int no_such_host(const char*, const char*, const addrinfo*, addrinfo**) { return EAI_NONAME; }

// Answers after 400 ms, which is beyond the 100 ms ResolveLimitMs the failure test sets.
int slow_answer(const char* name, const char* service, const addrinfo* hints, addrinfo** result)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // Success needs both the loopback look-up and a non-null name.
    return ::getaddrinfo("127.0.0.1", service, hints, result) == 0 && name ? 0 : EAI_FAIL;
}

int always_loopback(const char*, const char* service, const addrinfo* hints, addrinfo** result)
{
    return ::getaddrinfo("127.0.0.1", service, hints, result);
}

// Each case runs twice. With OnWsError set, its code goes only to the handler. With OnWsError
// cleared, it is raised as EPkSocketException. Either way the port stays closed.
TEST_F(WinsockPortTest, AFailedOpenGoesToOnWsErrorOrIsRaisedAndLeavesThePortClosed)
{
    struct Case {
        const char* address;
        const char* service;
        void* lookup; // replaces the name look-up when set
        int32_t code;
    };
    const Case cases[] = {
        {"", "23", nullptr, 10039},
        {"127.0.0.1", "0", nullptr, 9005},
        {"127.0.0.1", "65536", nullptr, 9005},
        {"127.0.0.1", "no-such-service", nullptr, 9005},
        {"device.invalid", "23", reinterpret_cast<void*>(&no_such_host), 9007},
        {"300.1.1.1", "23", reinterpret_cast<void*>(&no_such_host), 9007},
        {"slow.device", "23", reinterpret_cast<void*>(&slow_answer), 9007},
    };
    // Only with the limit at 100 ms does the 400 ms answer count as a failure.
    PkWnsock::DeviceSocket().ResolveLimitMs = 100;
    for (const Case& c : cases) {
        for (const bool handled : {true, false}) {
            SCOPED_TRACE(std::string(c.address) + ":" + c.service + (handled ? " handled" : " raised"));
            // The look-up entry is replaced only for cases that set one, and it is put back when
            // the optional is destroyed at the end of the iteration.
            std::optional<ScopedEntry> entry;
            if (c.lookup)
                entry.emplace("getaddrinfo", c.lookup);
            errors.clear();
            // The handler is restored right after the attempt, so later iterations and the final
            // open still record errors.
            auto handler = port.OnWsError;
            if (!handled)
                port.OnWsError = nullptr;
            port.SetWsAddress(c.address);
            port.SetWsPort(c.service);
            int32_t raised = 0;
            try {
                port.SetOpen(true);
            } catch (const EPkSocketException& e) {
                raised = e.ErrorCode;
            }
            port.OnWsError = handler;
            EXPECT_FALSE(port.Open());
            EXPECT_EQ(raised, handled ? 0 : c.code);
            EXPECT_EQ(errors, handled ? std::vector<int32_t>{c.code} : std::vector<int32_t>{});
        }
    }
    PkWnsock::DeviceSocket().ResolveLimitMs = 3000;
    // A late answer of the slow look-up finds nothing to touch; the port opens again.
    platform::pause_with_events(500);
    LoopbackPeer peer;
    port.SetWsAddress("127.0.0.1");
    open_to(peer.port());
    EXPECT_TRUE(wait_connected());
}

TEST_F(WinsockPortTest, AHostNameIsResolvedAndAServiceNameLookedUp)
{
    ScopedEntry entry("getaddrinfo", reinterpret_cast<void*>(&always_loopback));
    LoopbackPeer peer(LoopbackPeer::Mode::echo);
    // The name resolves through always_loopback, and the echo peer's returned "x" proves data
    // flows.
    port.SetWsAddress("quordeck-device");
    open_to(peer.port());
    ASSERT_TRUE(wait_connected());
    port.PutString("x");
    EXPECT_TRUE(wait_received(1));
    // Service names map to port numbers, and an unknown one gives 0.
    EXPECT_EQ(PkWnsock::DeviceSocket().LookupPort("telnet"), 23);
    EXPECT_EQ(PkWnsock::DeviceSocket().LookupPort("no-such-service"), 0);
}

TEST(WinsockAddressTest, OnlyStrictDottedDecimalIsANumericAddress)
{
    struct Case {
        const char* text;
        const char* expected; // nullptr: not an address
    };
    // Only four dot-separated decimal parts of 0 to 255 qualify, with at most three digits each.
    // "001" passes, but "0400", "0001", hex parts, empty parts and spaces fail.
    const Case cases[] = {
        {"192.168.001.010", "192.168.1.10"}, {"10.0.0.255", "10.0.0.255"}, {"0.0.0.0", "0.0.0.0"},
        {"1.2.3", nullptr}, {"1.2.3.4.5", nullptr}, {"256.1.1.1", nullptr}, {"1.2.3.0400", nullptr},
        {"0x7f.0.0.1", nullptr}, {"1..2.3", nullptr}, {"1.2.3.4.", nullptr}, {" 1.2.3.4", nullptr},
        {"", nullptr}, {"device.local", nullptr}, {"0001.2.3.4", nullptr},
    };
    PkSocket::TPkSocket sock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const uint32_t a = sock.String2NetAddr(c.text);
        if (!c.expected) {
            EXPECT_EQ(a, PkSocket::kNoAddress);
            continue;
        }
        char text[INET_ADDRSTRLEN];
        // The result is placed straight into in_addr, so it is in network byte order for
        // inet_ntop.
        in_addr in{a};
        EXPECT_STREQ(inet_ntop(AF_INET, &in, text, sizeof text), c.expected);
    }
}

TEST(WinsockEntryTableTest, AMissingEntryMakesEverySocketCallFailWithTheStartupError)
{
    PkWUtil::TWinsockEntries table;
    auto without_listen = [](const char* n) { return std::strcmp(n, "listen") == 0 ? nullptr : PkWUtil::SystemEntry(n); };
    // A loader lacking "listen" fails with 9002 and leaves no entry filled. The system loader then
    // succeeds on the same table.
    EXPECT_EQ(PkWUtil::LoadEntries(table, without_listen), 9002);
    EXPECT_EQ(table.socket, nullptr) << "a failed load leaves no half table";
    EXPECT_EQ(PkWUtil::LoadEntries(table, PkWUtil::SystemEntry), 0);

    // A socket built from the incomplete loader keeps 9002 as its startup error, and creating a
    // socket raises 9004.
    PkSocket::TPkSocket sock(without_listen);
    EXPECT_EQ(sock.StartupError(), 9002);
    try {
        sock.CreateSocket();
        ADD_FAILURE() << "no exception";
    } catch (const EPkSocketException& e) {
        EXPECT_EQ(e.ErrorCode, 9004);
        EXPECT_STREQ(e.what(), "Winsock not initialized - Error loading Winsock DLL");
    }
}

TEST_F(WinsockPortTest, AnUnusableSocketLayerReportsOnTheFirstOpen)
{
    // With "getifaddrs" missing, the first open reports 9004 through OnWsError and the port stays
    // closed.
    PkWnsock::DeviceSocket().LoadEntries([](const char* n) {
        return std::strcmp(n, "getifaddrs") == 0 ? nullptr : PkWUtil::SystemEntry(n);
    });
    port.SetWsPort("23");
    port.SetOpen(true);
    // The system table is restored before the checks, so a failed expectation cannot leave it
    // broken for later tests.
    PkWnsock::DeviceSocket().LoadEntries(PkWUtil::SystemEntry);
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(errors, std::vector<int32_t>{9004});
}

TEST(WinsockErrorTableTest, SystemErrorsMapToSocketCodesOneWayAndBack)
{
    struct Case {
        int err;
        int32_t code;
    };
    // EAGAIN and EWOULDBLOCK both map to 10035, and ECONNRESET and EPIPE both map to 10054. The
    // reverse of 10054 therefore picks ECONNRESET.
    const Case cases[] = {{EAGAIN, 10035}, {EWOULDBLOCK, 10035}, {EINPROGRESS, 10036}, {ECONNRESET, 10054},
                          {EPIPE, 10054},  {ECONNREFUSED, 10061}, {ETIMEDOUT, 10060}, {ENETRESET, 10052},
                          {ECONNABORTED, 10053}, {EHOSTUNREACH, 10065}};
    for (const Case& c : cases)
        EXPECT_EQ(PkWUtil::SocketCodeFromErrno(c.err), c.code) << c.err;
    EXPECT_EQ(PkWUtil::ErrnoFromSocketCode(10054), ECONNRESET);
    EXPECT_EQ(PkSocket::SocketErrorText(10061), "The attempt to connect was forcibly refused");
    EXPECT_EQ(PkSocket::SocketErrorText(10060), std::strerror(ETIMEDOUT)) << "no table text: the system's";
    // An errno without a socket code of its own never reads as a listed one.
    EXPECT_GT(PkWUtil::SocketCodeFromErrno(EDEADLK), 11004);
    // The code an unlisted errno maps to leads back to that same errno.
    EXPECT_EQ(PkWUtil::ErrnoFromSocketCode(PkWUtil::SocketCodeFromErrno(EDEADLK)), EDEADLK);
}

TEST_F(WinsockPortTest, TheLocalAddressesAreTheInterfacesDottedAddresses)
{
    // Each local address parses as dotted IPv4, and none of them is a 127.x loopback address.
    for (const std::string& a : port.WsLocalAddresses()) {
        in_addr in{};
        EXPECT_EQ(inet_pton(AF_INET, a.c_str(), &in), 1) << a;
        EXPECT_NE(a.rfind("127.", 0), 0u) << "the loopback interface is no address of the machine";
    }
}

TEST_F(WinsockPortTest, TalksToTheSimulatedDeviceAsOverASerialLine)
{
    simdevice::SimDevice device;
    const uint16_t tcp_port = device.listen_tcp();
    open_to(tcp_port);
    ASSERT_TRUE(wait_connected());
    // A ping frame: mark, kind bytes, sequence 7, command 0, no payload, checksums.
    std::string frame(32, '\0');
    const uint8_t head[] = {0x9A, 0x45, 0x7A, 0x1B, 0x11, 0x43, 0x45, 0x70, 0, 0, 0, 7};
    std::memcpy(frame.data(), head, sizeof head);
    uint32_t sum = 0;
    for (int i = 0; i < 28; ++i)
        sum += uint8_t(frame[size_t(i)]);
    const uint32_t check = 0u - sum;
    for (int i = 0; i < 4; ++i)
        frame[size_t(28 + i)] = char(check >> (24 - 8 * i));
    port.PutString(frame);
    ASSERT_TRUE(wait_received(32));
    // The reply must open with the same four bytes and carry the sequence at offsets 8 to 11.
    EXPECT_EQ(received.substr(0, 4), frame.substr(0, 4));
    EXPECT_EQ(received.substr(8, 4), frame.substr(8, 4)) << "the reply echoes the sequence";
    EXPECT_EQ(device.model().requests().size(), 1u);
    // Closing a connected port reports exactly one disconnect.
    port.SetOpen(false);
    EXPECT_EQ(count("disconnect"), 1);
}

} // namespace
} // namespace porttest
