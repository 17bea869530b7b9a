/*
 * Builds the SOCKS 4, 4a and 5 request bytes and turns each proxy reply into the port's result
 * code, 0 meaning success. SocksNegotiation drives one exchange through its port. Start picks the
 * version from the port's proxy settings. Expect arms a single data packet for the size of the
 * next reply, and Send puts the request out. Each complete reply reaches Reply, which uses step_
 * to either send the next request or call Finish. finished_ makes the port hear the outcome only
 * once.
 */
#include "ports/pk_ws_socks.h"

#include "ports/pk_wn_port.h"

#include <QtDebug>
#include <algorithm>
#include <arpa/inet.h>
#include <cstring>

namespace PkWnPort {

namespace Socks {

namespace {
// Both values stay in network order: their bytes go out as they lie in memory.
void put_bytes(Bytes& b, const void* value, size_t n)
{
    // Copies n bytes in the order they lie in memory, with no byte swapping.
    for (size_t i = 0; i < n; ++i)
        b.push_back(static_cast<const uint8_t*>(value)[i]);
}
// Code for any reply status that has no code of its own below.
constexpr int32_t kGeneralFailure = 9011;
} // namespace

Bytes Request4(uint32_t address, uint16_t port, const std::string& user, const std::string* host)
{
    // Version 4, then command 1 (connect).
    Bytes b{4, 1};
    const uint32_t a = host ? htonl(1) : address; // 0.0.0.1: the proxy resolves the name
    // The port goes before the address, and both are copied as the caller passed them.
    put_bytes(b, &port, 2);
    put_bytes(b, &a, 4);
    b.insert(b.end(), user.begin(), user.end());
    // NUL ends the user id; an empty user sends only this byte.
    b.push_back(0);
    if (host) {
        b.insert(b.end(), host->begin(), host->end());
        b.push_back(0);
    }
    return b;
}

int32_t Reply4Code(const uint8_t* reply)
{
    // Only the status byte is read: 90 gives 0, 91 to 93 each get their own code, and anything
    // else gets the general failure.
    switch (reply[1]) {
    case 90: return 0;
    case 91: return 9008;
    case 92: return 9009;
    case 93: return 9010;
    default: return kGeneralFailure;
    }
}

Bytes Greeting5(bool with_password)
{
    // Version 5, then a method count. With a password, methods 0 and 2 are offered; otherwise only
    // method 0.
    return with_password ? Bytes{5, 2, 0, 2} : Bytes{5, 1, 0};
}

int Method5(const uint8_t* reply, bool with_password, int32_t& code)
{
    const int method = reply[1];
    // Rejects a wrong version or a method that was not offered: method 2 passes only when
    // with_password is set.
    if (reply[0] != 5 || !(method == 0 || (method == 2 && with_password))) {
        code = kGeneralFailure;
        return -1;
    }
    code = 0;
    return method;
}

Bytes Auth5(const std::string& user, const std::string& password)
{
    Bytes b;
    b.reserve(3 + user.size() + password.size());
    b.push_back(1);
    for (const std::string* field : {&user, &password}) {
        // Each length goes in one byte, so a field is cut to 255 bytes; a 300-byte password sends
        // length 255 and its first 255 bytes.
        const size_t n = std::min<size_t>(field->size(), 255);
        b.push_back(uint8_t(n));
        put_bytes(b, field->data(), n);
    }
    return b;
}

int32_t Auth5Code(const uint8_t* reply) { return reply[1] == 0 ? 0 : kGeneralFailure; }

Bytes Connect5(uint32_t address, uint16_t port)
{
    // Version 5, connect, reserved 0, address type 1; the address comes before the port, the
    // reverse of SOCKS 4.
    Bytes b{5, 1, 0, 1};
    put_bytes(b, &address, 4);
    put_bytes(b, &port, 2);
    return b;
}

int32_t Reply5Code(const uint8_t* reply)
{
    const uint8_t rep = reply[1];
    // Statuses 1 to 8 map one-to-one onto 9012 to 9019; for example, 5 gives 9016.
    if (rep >= 1 && rep <= 8)
        return 9011 + rep;
    if (rep != 0)
        return kGeneralFailure;
    // After success, byte 3 is the bound address type. Only type 1 passes, and 4 and all other
    // types get separate codes.
    if (reply[3] == 4)
        return 9020; // an IPv6 bound address
    if (reply[3] != 1)
        return 9021;
    return 0;
}

} // namespace Socks

using namespace PkPacket;

SocksNegotiation::SocksNegotiation(TPkCustomWinsockPort& port) : port_(port) {}

SocksNegotiation::~SocksNegotiation() = default;

void SocksNegotiation::Start()
{
    const TPkSocksServerInfo& info = port_.WsSocksServerInfo();
    // Converted once to network order; the requests copy these bytes as they are.
    const uint16_t net_port = htons(port_.socks_target_port_);
    switch (info.SocksVersion()) {
    case svSocks4:
        // Expect comes before Send, so the packet is armed before the request goes out.
        Expect(Step::reply4, Socks::kReply4Size);
        Send(Socks::Request4(port_.socks_target_, net_port, info.UserCode(), nullptr));
        break;
    case svSocks4a:
        Expect(Step::reply4, Socks::kReply4Size);
        Send(Socks::Request4(0, net_port, info.UserCode(), &port_.WsAddress()));
        break;
    default:
        Expect(Step::method5, Socks::kMethodReplySize);
        // Covers version 5 and any other setting; the password method is offered whenever a user
        // code is set.
        Send(Socks::Greeting5(!info.UserCode().empty()));
        break;
    }
}

void SocksNegotiation::Expect(Step step, size_t size)
{
    step_ = step;
    if (!packet_) {
        packet_ = std::make_unique<TPkDataPacket>();
        packet_->SetStartCond(scAnyData);
        packet_->SetEndCond(ecPacketSize);
        packet_->SetAutoEnable(false);
        // The limit is rounded up to whole ticks: a limit one millisecond past a multiple of the
        // tick takes one more tick.
        packet_->SetTimeOut(int32_t((port_.SocksLimitMs + PkMisc::kMsPerTick - 1) / PkMisc::kMsPerTick));
        packet_->SetPacketSize(int32_t(size));
        packet_->OnPacket = [this](TPkDataPacket&, const uint8_t* data, int n) { Reply(data, n); };
        packet_->OnTimeout = [this](TPkDataPacket&) { Finish(10060); }; // the proxy never answered
        packet_->SetComPort(&port_);
        packet_->SetEnabled(true);
        return;
    }
    // A new size arms the packet afresh.
    packet_->SetPacketSize(int32_t(size));
    // Later steps reuse the same packet and handlers; only the awaited size changes.
    packet_->SetEnabled(true);
}

void SocksNegotiation::Send(const Socks::Bytes& bytes)
{
    port_.PutString(std::string(bytes.begin(), bytes.end()));
}

void SocksNegotiation::Reply(const uint8_t* data, int size)
{
    // Replies after Finish, or shorter than two bytes, are ignored.
    if (finished_ || size < 2)
        return;
    const TPkSocksServerInfo& info = port_.WsSocksServerInfo();
    int32_t code = 0;
    switch (step_) {
    case Step::reply4:
        Finish(Socks::Reply4Code(data));
        return;
    case Step::method5: {
        // The same test as in Start, so the method accepted matches what the greeting offered.
        const int method = Socks::Method5(data, !info.UserCode().empty(), code);
        if (method < 0) {
            Finish(code);
        } else if (method == 2) {
            Expect(Step::auth5, Socks::kAuthReplySize);
            Send(Socks::Auth5(info.UserCode(), info.Password()));
        } else {
            Expect(Step::connect5, Socks::kReply5Size);
            Send(Socks::Connect5(port_.socks_target_, htons(port_.socks_target_port_)));
        }
        return;
    }
    case Step::auth5:
        if ((code = Socks::Auth5Code(data)) != 0) {
            Finish(code);
        } else {
            Expect(Step::connect5, Socks::kReply5Size);
            Send(Socks::Connect5(port_.socks_target_, htons(port_.socks_target_port_)));
        }
        return;
    case Step::connect5:
        Finish(Socks::Reply5Code(data));
        return;
    }
}

void SocksNegotiation::Finish(int32_t code)
{
    if (finished_)
        return;
    finished_ = true;
    // Stops later data or a time-out from reaching Reply or Finish again.
    if (packet_)
        packet_->SetEnabled(false);
    // Last: the port's handlers may close it, and this goes with it.
    if (code == 0)
        port_.SocksSucceeded();
    else
        port_.SocksFailed(code);
}

} // namespace PkWnPort
