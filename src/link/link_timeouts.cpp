/*
 * Turns a requested time-out into the one a transaction waits. A request above `kMaxTimeoutMs` is
 * refused, 0 or below takes the default, and a positive value under the floor is raised: TCP
 * `transact` 300 ms becomes 5000, serial 30 ms becomes 50.
 */
#include "link/link_timeouts.h"

namespace qdeck {

std::optional<uint32_t> transaction_timeout(int32_t requested_ms, Medium medium, TimeoutEntry entry)
{
    struct Rule {
        uint32_t default_ms; // for 0 and below
        int32_t floor_ms;    // a positive time-out below it ...
        uint32_t raised_ms;  // ... becomes this
    };
    static constexpr Rule serial_rule{5000, 50, 50};
    static constexpr Rule tcp_transact{20000, 500, 5000};
    static constexpr Rule tcp_frame{20000, 1000, 5000};
    if (requested_ms > kMaxTimeoutMs)
        return std::nullopt;
    // The modem uses the serial rule; only TCP tells the two entries apart.
    const Rule& r = medium != Medium::tcp ? serial_rule : entry == TimeoutEntry::transact ? tcp_transact : tcp_frame;
    if (requested_ms <= 0)
        return r.default_ms;
    if (requested_ms < r.floor_ms)
        return r.raised_ms;
    return uint32_t(requested_ms);
}

} // namespace qdeck
