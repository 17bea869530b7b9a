// Unframed writes to the TCP link: the network board's audio port takes a
// stream of raw bytes with no reply.
#include "link/device_link.h"

#include "platform/event_wait.h"

#include <algorithm>

namespace qdeck {

bool DeviceLink::write_tcp_raw(std::span<const uint8_t> data, uint32_t limit_ms, const std::function<bool()>& stop)
{
    tmrGUI.stop(); // no idle close between the blocks of a stream
    size_t at = 0;
    try {
        while (at < data.size()) {
            if (!tcp_link_up() || (stop && stop()))
                return false;
            const size_t left = data.size() - at;
            const uint32_t want = uint32_t(std::min<size_t>(left, com_tcp.OutSize()));
            if (com_tcp.OutBuffFree() < want) {
                arm_output_room(com_tcp, want);
                const bool room = platform::wait_until(
                    [&] { return !tcp_link_up() || com_tcp.OutBuffFree() >= want || (stop && stop()); }, limit_ms);
                if (!room || !tcp_link_up() || com_tcp.OutBuffFree() < want)
                    return false;
            }
            const size_t n = std::min<size_t>(left, com_tcp.OutBuffFree());
            com_tcp.PutString(std::string(reinterpret_cast<const char*>(data.data() + at), n));
            at += n;
        }
    } catch (...) {
        return false; // a port that failed the write ends the stream
    }
    return true;
}

bool DeviceLink::end_tcp_raw(uint32_t drain_ms, uint32_t answer_ms, const std::function<bool()>& stop)
{
    try {
        if (!tcp_link_up())
            return false;
        wait_output_drained(com_tcp, drain_ms);
        turn_event_loop_once(); // a close that came with the last bytes is seen now
        if (!tcp_link_up() || com_tcp.OutBuffUsed() != 0)
            return false;
        // A write the system took is not yet a write the device took: it
        // reads to our end and closes, or resets what it left unread.
        const uint64_t errors = tcp_errors_;
        if (!com_tcp.WsEndOutput())
            return false;
        const auto stopped = [&] { return stop && stop(); };
        platform::wait_until([&] { return tcp_errors_ != errors || !tcp_link_up() || stopped(); }, answer_ms);
        return tcp_errors_ == errors && !stopped();
    } catch (...) {
        return false;
    }
}

} // namespace qdeck
