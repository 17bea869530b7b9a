#pragma once
// How many bytes an exchange still waits for on a port. The port announces
// them together once they have all come, instead of byte by byte, and its
// reader may sleep while they are on the way; the trigger length the port had
// comes back when the exchange ends.

#include <cstddef>
#include <cstdint>

namespace PkPort {
class TPkCustomComPort;
}

namespace qdeck {

class ReceiveDemand {
public:
    explicit ReceiveDemand(PkPort::TPkCustomComPort& port);
    ~ReceiveDemand();
    ReceiveDemand(const ReceiveDemand&) = delete;
    ReceiveDemand& operator=(const ReceiveDemand&) = delete;

    // At least one byte, at most kMostAtOnce: the bytes announced together are
    // taken one by one, and the last of a long reply must not wait for many.
    void want(size_t bytes);

    static constexpr size_t kMostAtOnce = 256;

private:
    void set(uint16_t length);
    PkPort::TPkCustomComPort& port_;
    const uint16_t before_;
    uint16_t wanted_;
};

} // namespace qdeck
