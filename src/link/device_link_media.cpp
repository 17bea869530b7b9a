// Opening and closing each medium with bounded waits, and writing to a port.
#include "link/device_link.h"

#include "platform/event_wait.h"
#include "ports/pk_except.h"
#include "util/quor_utils_ticks.h"

#include <algorithm>

namespace qdeck {

namespace {

uint32_t clamped(int32_t v, uint32_t lo, uint32_t hi)
{
    return v < int32_t(lo) ? lo : uint32_t(v) > hi ? hi : uint32_t(v);
}

// Components raise on failure; here a failure is an answer.
template <class F>
bool attempt(F&& f)
{
    try {
        f();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

bool DeviceLink::open_com_tcp(const std::string& address, uint16_t port, int32_t timeout_ms)
{
    if (tcp_open() && com_tcp.Tag == 2)
        return true;
    if (address.empty() || port == 0)
        return false;
    if (com_tcp.PortState() != PkPort::psClosed)
        close_com_tcp(kTcpCloseMs);
    uint32_t limit = clamped(timeout_ms, 200, 90000);
    const WaitMark mark = wait_mark();
    com_tcp.Tag = 0;
    const uint32_t start = QuorUtils::ticks_elapsed(0);
    const bool opened = attempt([&] {
        com_tcp.SetWsAddress(address);
        com_tcp.SetWsPort(std::to_string(port));
        com_tcp.SetOpen(true);
    });
    if (!opened) {
        close_com_tcp(kTcpCloseMs);
        return false;
    }
    const uint32_t took = QuorUtils::ticks_elapsed(start);
    if (took + 200 > limit)
        limit = took + 200;
    int no_retries = 0;
    // A refusal or an error ends the wait as a connection does.
    platform::wait_until([&] { return com_tcp.Tag != 0 || state.user_cancel || cancelled_since(mark); },
                         reply_limit(limit - took, no_retries));
    const bool connected = tcp_open() && com_tcp.Tag > 0;
    note_abort(mark, connected);
    if (!connected)
        close_com_tcp(kTcpCloseMs);
    return connected;
}

void DeviceLink::close_com_tcp(int32_t timeout_ms)
{
    const uint32_t limit = clamped(timeout_ms, 10, 90000);
    if (com_tcp.PortState() == PkPort::psOpen) {
        // What was written goes before the close, as long as the device takes it.
        attempt([&] {
            if (com_tcp.OutBuffUsed() > 0)
                wait_output_drained(com_tcp, kTcpCloseDrainMs);
        });
    }
    if (com_tcp.PortState() == PkPort::psOpen)
        if (!attempt([&] { com_tcp.SetOpen(false); }))
            attempt([&] { com_tcp.SetOpen(false); });
    platform::wait_until([&] { return com_tcp.Tag < 1; }, limit);
    if (tmrGUI.isActive())
        tmrGUI.stop();
}

bool DeviceLink::open_com232()
{
    open_refusal.clear();
    try {
        com232.SetOpen(true);
    } catch (const PkExcept::EPkException& e) {
        // Only the operator can mend a refused permission: the reason is theirs to see.
        if (e.ErrorCode == PkExcept::ecPermissionDenied)
            open_refusal = e.what();
        return false;
    } catch (...) {
        return false;
    }
    platform::wait_until([&] { return com232.Tag == 1; }, kPortStateWaitMs);
    return serial_open() && com232.Tag == 1;
}

void DeviceLink::close_com232()
{
    if (view_.wait_dialog_showing())
        state.board_checked = false;
    attempt([&] { com232.SetOpen(false); });
    platform::wait_until([&] { return com232.PortState() == PkPort::psClosed; }, kPortStateWaitMs);
}

// ---- writing ----

void DeviceLink::arm_output_room(PkPort::TPkCustomComPort& port, uint32_t bytes)
{
    // The trigger's event wakes the waiting GUI thread as soon as the room is there.
    PkUser::TPkBaseDispatcher* d = port.Dispatcher();
    if (!d)
        return;
    OutputTrigger& t = &port == &com232 ? serial_room_ : tcp_room_;
    const uint16_t value = uint16_t(std::min<uint32_t>(bytes, 0xFFFF));
    if (t.dispatcher == d && d->SetStatusTrigger(t.handle, value, true) == 0)
        return;
    const int32_t handle = d->AddStatusTrigger(PkUser::stOutBuffFree);
    if (handle < 0)
        return;
    t = {d, handle};
    d->SetStatusTrigger(handle, value, true);
}

bool DeviceLink::put_bytes(PkPort::TPkCustomComPort& port, std::span<const uint8_t> data, uint32_t limit_ms)
{
    size_t at = 0;
    while (at < data.size()) {
        const size_t left = data.size() - at;
        const uint32_t want = uint32_t(std::min<size_t>(left, port.OutSize()));
        // Room only grows while this thread does not write: the buffer is asked once.
        uint32_t room = port.OutBuffFree();
        if (room < want) {
            arm_output_room(port, want);
            const bool came = platform::wait_until(
                [&] {
                    if (port.PortState() != PkPort::psOpen)
                        return true;
                    room = port.OutBuffFree();
                    return room >= want;
                },
                limit_ms);
            if (!came || port.PortState() != PkPort::psOpen)
                return false;
        }
        const size_t n = std::min<size_t>(left, room);
        port.PutString(std::string(reinterpret_cast<const char*>(data.data() + at), n));
        at += n;
    }
    return true;
}

bool DeviceLink::write_serial(std::span<const uint8_t> data, uint32_t limit_ms)
{
    const auto put = [&] {
        bool ok = false;
        attempt([&] { ok = put_bytes(com232, data, limit_ms); });
        return ok;
    };
    if (put())
        return true;
    if (state.modem_link) {
        // A modem whose line refuses the write has lost its call.
        click_disconnect();
        return false;
    }
    close_com232();
    platform::pause_with_events(kWritePauseMs);
    if (!open_com232() && !open_com232())
        return false;
    return put();
}

void DeviceLink::wait_output_drained(PkPort::TPkCustomComPort& port, uint32_t limit_ms)
{
    // The port announces the moment its output has gone, which ends this wait.
    const WaitMark cancel = wait_mark();
    platform::wait_until(
        [&] { return port.PortState() != PkPort::psOpen || port.OutBuffUsed() == 0 || cancelled_since(cancel); },
        limit_ms);
}

} // namespace qdeck
