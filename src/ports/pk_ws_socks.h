#pragma once
// SOCKS 4, 4a and 5 through a proxy: the messages, and a negotiation driven by a
// data packet that waits for each reply, so nothing waits inside an event.

#include "ports/pk_packet.h"

#include <QObject>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace PkWnPort {

class TPkCustomWinsockPort;

namespace Socks {
using Bytes = std::vector<uint8_t>;
constexpr size_t kReply4Size = 8, kMethodReplySize = 2, kAuthReplySize = 2, kReply5Size = 10;
// `address` and `port` in network order; SOCKS 4a sends `host` instead of the address.
Bytes Request4(uint32_t address, uint16_t port, const std::string& user, const std::string* host);
// 0 when granted, else the failure code.
int32_t Reply4Code(const uint8_t* reply);
Bytes Greeting5(bool with_password);
// The chosen method (0 none, 2 user/password) or -1 with `code` set.
int Method5(const uint8_t* reply, bool with_password, int32_t& code);
Bytes Auth5(const std::string& user, const std::string& password);
int32_t Auth5Code(const uint8_t* reply);
Bytes Connect5(uint32_t address, uint16_t port);
int32_t Reply5Code(const uint8_t* reply);
} // namespace Socks

class SocksNegotiation : public QObject {
public:
    explicit SocksNegotiation(TPkCustomWinsockPort& port);
    ~SocksNegotiation() override;
    void Start();

private:
    enum class Step { reply4, method5, auth5, connect5 };
    void Expect(Step step, size_t size);
    void Reply(const uint8_t* data, int size);
    void Send(const Socks::Bytes& bytes);
    void Finish(int32_t code);

    TPkCustomWinsockPort& port_;
    std::unique_ptr<PkPacket::TPkDataPacket> packet_;
    Step step_ = Step::reply4;
    bool finished_ = false;
};

} // namespace PkWnPort
