// The socket port through a SOCKS proxy.
#include "winsock_fixture.h"

#include "support/socks_proxy.h"

#include <arpa/inet.h>

namespace porttest {
namespace {

using testsupport::LoopbackPeer;
using testsupport::SocksProxy;
using PkWnPort::TPkSocksVersion;

// Adds a helper that points the port's SOCKS settings at a local proxy, with the version and an
// optional user and password.
class WinsockSocksTest : public WinsockPortTest {
protected:
    void through(const SocksProxy& proxy, TPkSocksVersion version, const std::string& user = "",
                 const std::string& password = "")
    {
        auto& info = port.WsSocksServerInfo();
        info.SetAddress("127.0.0.1");
        info.SetPort(proxy.port());
        info.SetSocksVersion(version);
        info.SetUserCode(user);
        info.SetPassword(password);
    }
};

TEST_F(WinsockSocksTest, ConnectsThroughTheProxyOnceItGrants)
{
    struct Case {
        TPkSocksVersion version;
        const char* address;
        const char* user;
        const char* password;
    };
    // The cases cover SOCKS4 with a user id, SOCKS4a with a host name, and SOCKS5 both without and
    // with a user and password.
    const Case cases[] = {
        {PkWnPort::svSocks4, "127.0.0.1", "quor", ""},
        {PkWnPort::svSocks4a, "device.example", "", ""},
        {PkWnPort::svSocks5, "127.0.0.1", "", ""},
        {PkWnPort::svSocks5, "127.0.0.1", "operator", "secret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.user);
        LoopbackPeer target(LoopbackPeer::Mode::echo);
        SocksProxy proxy;
        events.clear();
        received.clear();
        through(proxy, c.version, c.user, c.password);
        port.SetWsAddress(c.address);
        open_to(target.port());
        ASSERT_TRUE(wait_connected());
        EXPECT_EQ(events, std::vector<std::string>{"connect"}) << "the proxy's answers are no data";
        ASSERT_TRUE(proxy.wait_request());
        const SocksProxy::Request r = proxy.request();
        EXPECT_EQ(r.port, target.port());
        // With 4a the name reaches the proxy as text. The other versions send the numeric loopback
        // address, in network byte order.
        if (c.version == PkWnPort::svSocks4a)
            EXPECT_EQ(r.host, c.address);
        else
            EXPECT_EQ(r.address, htonl(INADDR_LOOPBACK));
        EXPECT_EQ(r.user, c.user);
        EXPECT_EQ(r.password, c.password);
        port.PutString("through");
        ASSERT_TRUE(wait_received(7));
        EXPECT_EQ(received, "through");
        port.SetOpen(false);
    }
}

TEST_F(WinsockSocksTest, ProxyRefusalOrSilenceFailsTheConnection)
{
    struct Case {
        SocksProxy::Behaviour behaviour;
        TPkSocksVersion version;
        const char* user;
        int32_t code;
    };
    // Each proxy behaviour must fail the open with its own error code. Neither a connect nor a
    // disconnect may be reported, since no link was ever made.
    const Case cases[] = {
        {SocksProxy::Behaviour::refuse, PkWnPort::svSocks4, "", 9008},
        {SocksProxy::Behaviour::refuse, PkWnPort::svSocks5, "", 9016},
        {SocksProxy::Behaviour::bad_auth, PkWnPort::svSocks5, "operator", 9011},
        {SocksProxy::Behaviour::ipv6_reply, PkWnPort::svSocks5, "", 9020},
        {SocksProxy::Behaviour::silent, PkWnPort::svSocks5, "", 10060},
        {SocksProxy::Behaviour::silent, PkWnPort::svSocks4, "", 10060},
    };
    // The 300 ms limit makes the silent-proxy cases give up quickly, well within the 5000 ms that
    // wait_for allows.
    port.SocksLimitMs = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.behaviour)) + " v" + std::to_string(c.version));
        LoopbackPeer target;
        SocksProxy proxy(c.behaviour);
        events.clear();
        errors.clear();
        through(proxy, c.version, c.user, "pw");
        open_to(target.port());
        ASSERT_TRUE(wait_for([&] { return !errors.empty() && !port.Open(); }, 5000));
        EXPECT_EQ(errors, std::vector<int32_t>{c.code});
        EXPECT_EQ(count("connect"), 0);
        EXPECT_EQ(count("disconnect"), 0);
    }
}

} // namespace
} // namespace porttest
