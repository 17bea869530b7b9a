#pragma once
// The socket port: a serial port component whose device layer is a TCP
// connection, as client or server, with connect, disconnect, error and accept
// events, optional telnet and an optional SOCKS proxy.

#include "ports/pk_port.h"
#include "ports/pk_wnsock.h"

#include <memory>
#include <string>
#include <vector>

namespace PkPacket {
class TPkDataPacket;
}

namespace PkWnPort {

enum TWsMode : uint8_t { wsClient, wsServer };
enum TPkSocksVersion : uint8_t { svNone, svSocks4, svSocks4a, svSocks5 };

class TPkSocksServerInfo {
public:
    const std::string& Address() const { return address_; }
    void SetAddress(const std::string& v) { address_ = v; }
    uint16_t Port() const { return port_; }
    void SetPort(uint16_t v) { port_ = v; }
    TPkSocksVersion SocksVersion() const { return version_; }
    void SetSocksVersion(TPkSocksVersion v) { version_ = v; }
    const std::string& UserCode() const { return user_; }
    void SetUserCode(const std::string& v) { user_ = v; }
    const std::string& Password() const { return password_; }
    void SetPassword(const std::string& v) { password_ = v; }

private:
    std::string address_;
    uint16_t port_ = 0;
    TPkSocksVersion version_ = svNone;
    std::string user_, password_;
};

class TPkCustomWinsockPort;
class SocksNegotiation;

// The peer's address in network order; `accept` starts True.
using TWsAcceptEvent = std::function<void(TPkCustomWinsockPort&, uint32_t addr, bool& accept)>;
using TWsNotifyEvent = std::function<void(TPkCustomWinsockPort&)>;
using TWsErrorEvent = std::function<void(TPkCustomWinsockPort&, int32_t code)>;

class TPkCustomWinsockPort : public PkPort::TPkCustomComPort {
public:
    explicit TPkCustomWinsockPort(QObject* owner = nullptr);
    ~TPkCustomWinsockPort() override;

    const std::string& WsAddress() const { return address_; }
    void SetWsAddress(const std::string& v);
    const std::string& WsPort() const { return port_; }
    void SetWsPort(const std::string& v);
    TWsMode WsMode() const { return mode_; }
    void SetWsMode(TWsMode v);
    bool WsTelnet() const { return telnet_; }
    void SetWsTelnet(bool v) { telnet_ = v; }
    // The machine's IPv4 addresses, read afresh on every call.
    const std::vector<std::string>& WsLocalAddresses();
    void SetWsLocalAddresses(const std::vector<std::string>& v) { local_addresses_ = v; }
    int32_t WsLocalAddressIndex() const { return local_index_; }
    void SetWsLocalAddressIndex(int32_t v) { local_index_ = v; }
    TPkSocksServerInfo& WsSocksServerInfo() { return socks_info_; }

    bool WsConnected() const { return connected_; }
    // Ends the sending side in order once what was written has gone (false
    // when it has not, or there is no connection); the peer then answers with
    // its close, or with a reset when it did not take everything.
    bool WsEndOutput();
    PkWnsock::TPkWinsockDispatcher* WsDispatcher() const;

    void SetUseMSRShadow(bool v) override;

    TWsAcceptEvent OnWsAccept;
    TWsNotifyEvent OnWsConnect, OnWsDisconnect;
    TWsErrorEvent OnWsError;

    // How long a close waits for queued output to go.
    uint32_t CloseFlushLimitMs = 2000;
    // How long a SOCKS proxy may take to answer, from the TCP connection on.
    uint32_t SocksLimitMs = 10000;

protected:
    std::unique_ptr<PkUser::TPkBaseDispatcher> CreateDispatcher() override;
    void DeviceLayerChanged() override;
    bool SupportsDeviceLayer(PkPort::TDeviceLayer v) const override;
    int32_t OpenDevice() override;
    void EnsureComNumber() override;
    void InitPort() override;
    void ClosePort() override;
    void NotifyPortClose() override;
    void DoTriggerAvail(uint16_t count) override;

    virtual bool DoWsAccept(uint32_t addr);
    virtual void DoWsConnect();
    virtual void DoWsDisconnect();
    // `ends`: the error ended the connection.
    virtual void DoWsError(int32_t code, bool ends);

private:
    friend class SocksNegotiation;
    bool Winsock() const { return DeviceLayer() == PkPort::dlWinsock; }
    int32_t OpenSocket();
    int32_t SocketMessage(uint32_t wparam, uint32_t lparam);
    void PostClose();
    uint32_t ResolveAddress(const std::string& text);
    uint16_t ResolvePort(const std::string& text);
    void CheckUnchanged(bool changed) const;
    void SocksFailed(int32_t code);
    void SocksSucceeded();

    std::string address_;
    std::string port_ = "telnet";
    TWsMode mode_ = wsClient;
    bool telnet_ = true;
    std::vector<std::string> local_addresses_;
    int32_t local_index_ = 0;
    TPkSocksServerInfo socks_info_;
    bool connected_ = false;
    bool socks_done_ = false;
    std::unique_ptr<SocksNegotiation> socks_;
    uint32_t socks_target_ = 0; // the target behind the proxy, network order
    uint16_t socks_target_port_ = 0;
    void RetireSocks();
    QObject* receiver_ = nullptr; // posted closes; gone with the port
    uint64_t open_serial_ = 0;
};

// The same class with its properties published.
class TPkWinsockPort : public TPkCustomWinsockPort {
public:
    using TPkCustomWinsockPort::TPkCustomWinsockPort;
};

} // namespace PkWnPort
