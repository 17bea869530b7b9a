// The line settings, flow control, modem status and line errors of the dispatcher.
#include "ports/pk_user.h"

#include "platform/clock.h"
#include "ports/pk_except.h"

#include <cmath>

namespace PkUser {

using namespace PkExcept;

namespace {
// Counts bits per character on the wire: data bits, plus 2 for the start bit and one stop bit,
// plus 1 with any parity, plus 1 more for two stop bits. 1.5 stop bits add nothing. Example: 8
// data bits with parity and one stop bit gives 11.
uint32_t bits_per_char(const LineState& s)
{
    return s.ByteSize + 2 + (s.Parity != 0 ? 1 : 0) + (s.StopBits == LineState::TwoStopBits ? 1 : 0);
}
} // namespace

// Polls every 2 ms, at most 5000 times (about 10 s), until the output buffer is empty or the
// device is lost. It then sleeps for a time built from two character times, t, in 100 ns units: if
// 90% of t is under 1 ms the wait is 180% of t, otherwise 90%. Example: 9600 baud at 10 bits gives
// t = 20833 and a wait of 18750, so 2 ms. 115200 baud gives t = 1736 and a wait of 3125, so 1 ms.
void TPkBaseDispatcher::WaitForOutputDrain()
{
    auto& clock = platform::program_clock();
    for (int i = 0; i < 5000 && OutBufUsed() != 0 && !device_lost_; ++i)
        clock.sleep_ms(2);
    LineState s;
    GetComState(s);
    const double baud = s.BaudRate ? double(s.BaudRate) : 9600.0;
    const double t = (10000000.0 / baud) * bits_per_char(s) * 2; // 100 ns units
    const double wait = (t * 0.9 < 10000.0) ? t * 1.8 : t * 0.9;
    clock.sleep_ms(uint32_t(std::ceil(wait / 10000.0)));
}

// Where DTR or RTS is not under handshaking, the level stored in dtr_state_ or rts_state_
// overrides the control mode the caller put in state. Only a successful SetComState caches state
// in line_ and last_baud_, but the lines are driven to the stored levels either way.
int32_t TPkBaseDispatcher::SetCommStateFix(LineState& state)
{
    std::lock_guard l(data_lock_);
    if (!dtr_flow_)
        state.SetDtrControl(dtr_state_ ? LineState::ControlEnable : LineState::ControlDisable);
    if (!rts_flow_)
        state.SetRtsControl(rts_state_ ? LineState::ControlEnable : LineState::ControlDisable);
    const int32_t r = SetComState(state);
    if (r == 0) {
        line_ = state;
        last_baud_ = state.BaudRate;
    }
    if (!dtr_flow_)
        EscapeComFunction(dtr_state_ ? SETDTR : CLRDTR);
    // In RS-485 mode RTS is left to the toggle mode that SetHWFlowOptions sets.
    if (!rs485_ && !rts_flow_)
        EscapeComFunction(rts_state_ ? SETRTS : CLRRTS);
    return r;
}

// Sentinel values keep the current setting: baud 0, parity 5, data_bits 9, stop_bits 3. Stop bits
// 0 becomes 1 and anything above 2 becomes 2. Five data bits always force 1.5 stop bits. If the
// device state can't be read, the cached line_ is the base.
int32_t TPkBaseDispatcher::SetLine(uint32_t baud, uint8_t parity, uint8_t data_bits, uint8_t stop_bits)
{
    LineState current, wanted;
    {
        std::lock_guard l(data_lock_);
        if (GetComState(current) != 0)
            current = line_;
        wanted = current;
        // Every change also clears parity checking, DSR sensitivity and null stripping, and sets
        // binary mode and transmit-while-XOFF.
        wanted.Flags &= ~(LineState::fParity | LineState::fDsrSensitivity | LineState::fNull);
        wanted.Flags |= LineState::fBinary | LineState::fTXContinueOnXoff;
        if (baud != 0)
            wanted.BaudRate = baud;
        if (parity != 5)
            wanted.Parity = parity;
        if (data_bits != 9)
            wanted.ByteSize = data_bits;
        if (stop_bits != 3) {
            const uint8_t sb = stop_bits == 0 ? 1 : stop_bits > 2 ? 2 : stop_bits;
            wanted.StopBits = sb == 1 ? LineState::OneStopBit : LineState::TwoStopBits;
        }
        if (wanted.ByteSize == 5)
            wanted.StopBits = LineState::One5StopBits;
        // An unchanged line returns at once, without draining output.
        if (wanted == current)
            return 0;
    }
    // Draining runs outside data_lock_, so the lock isn't held through its sleeps.
    WaitForOutputDrain();
    return SetCommStateFix(wanted);
}

// Uses the cached line_, not the device. Example: 9600 baud at 10 bits per character gives 10 *
// 1e9 / 9600 = 1041666 ns.
uint64_t TPkBaseDispatcher::CharTimeNs()
{
    std::lock_guard l(data_lock_);
    const uint64_t baud = line_.BaudRate ? line_.BaudRate : 9600;
    return uint64_t(bits_per_char(line_)) * 1000000000u / baud;
}

int32_t TPkBaseDispatcher::GetLine(uint32_t& baud, uint8_t& parity, uint8_t& data_bits, uint8_t& stop_bits)
{
    std::lock_guard l(data_lock_);
    LineState s;
    if (GetComState(s) != 0)
        s = line_;
    baud = s.BaudRate;
    parity = s.Parity;
    data_bits = s.ByteSize;
    // 1.5 stop bits is reported as 1. The result is 0 even when the values come from the cache.
    stop_bits = s.StopBits == LineState::TwoStopBits ? 2 : 1;
    return 0;
}

int32_t TPkBaseDispatcher::SetDTR(bool on)
{
    std::lock_guard l(data_lock_);
    // Returns 1 and changes nothing while DTR is under handshaking. The level is kept in
    // dtr_state_ so SetCommStateFix reapplies it on later line changes.
    if (dtr_flow_)
        return 1;
    dtr_state_ = on;
    line_.SetDtrControl(on ? LineState::ControlEnable : LineState::ControlDisable);
    return EscapeComFunction(on ? SETDTR : CLRDTR) < 0 ? ecBadArgument : 0;
}

int32_t TPkBaseDispatcher::SetRTS(bool on)
{
    std::lock_guard l(data_lock_);
    if (rts_flow_)
        return 1;
    rts_state_ = on;
    line_.SetRtsControl(on ? LineState::ControlEnable : LineState::ControlDisable);
    return EscapeComFunction(on ? SETRTS : CLRRTS) < 0 ? ecBadArgument : 0;
}

int32_t TPkBaseDispatcher::SetHWFlowOptions(uint32_t buffer_full, uint32_t buffer_resume, uint32_t options)
{
    // Resume above full, or full beyond the input buffer size, is rejected before anything
    // changes.
    if (buffer_full < buffer_resume || buffer_full > in_size_)
        return ecBadArgument;
    std::lock_guard l(data_lock_);
    LineState s = line_;
    s.Flags &= ~(LineState::fOutxCtsFlow | LineState::fOutxDsrFlow);
    dtr_flow_ = rts_flow_ = false;
    // Option bits: 1 DTR handshaking, 2 RTS handshaking, 4 DSR output flow, 8 CTS output flow.
    // Both handshake flags were cleared first, so an omitted bit turns that handshaking off.
    if (options & 1) {
        s.SetDtrControl(LineState::ControlHandshake);
        dtr_flow_ = true;
    }
    if (options & 2) {
        s.SetRtsControl(LineState::ControlHandshake);
        rts_flow_ = true;
    }
    // RS-485 mode overrides option bit 2 with RTS toggling, still marking RTS as not manually
    // driven.
    if (rs485_) {
        s.SetRtsControl(LineState::RtsToggle);
        rts_flow_ = true;
    }
    // The limit counts free space: in_size_ 4096 with buffer_full 3072 gives XoffLim 1024.
    s.XoffLim = uint16_t(in_size_ - buffer_full);
    s.XonLim = uint16_t(buffer_resume);
    if (options & 4)
        s.Flags |= LineState::fOutxDsrFlow;
    if (options & 8)
        s.Flags |= LineState::fOutxCtsFlow;
    return SetCommStateFix(s);
}

int32_t TPkBaseDispatcher::SetSWFlowOptions(uint32_t buffer_full, uint32_t buffer_resume, uint32_t options)
{
    if (buffer_full < buffer_resume || buffer_full > in_size_)
        return ecBadArgument;
    std::lock_guard l(data_lock_);
    LineState s = line_;
    s.Flags &= ~(LineState::fInX | LineState::fOutX);
    // Bit 2 enables receive-side XON/XOFF together with the limits, and bit 1 the transmit side.
    // Either bit resets both characters, replacing those given to SetXOnXOffChars.
    if (options & 2) {
        s.Flags |= LineState::fInX;
        s.XoffLim = uint16_t(in_size_ - buffer_full);
        s.XonLim = uint16_t(buffer_resume);
    }
    if (options & 1)
        s.Flags |= LineState::fOutX;
    if (options & 3) {
        s.XonChar = 0x11;
        s.XoffChar = 0x13;
    }
    return SetCommStateFix(s);
}

int32_t TPkBaseDispatcher::SWFlowDisable()
{
    std::lock_guard l(data_lock_);
    LineState s = line_;
    s.Flags &= ~(LineState::fInX | LineState::fOutX);
    return SetCommStateFix(s);
}

int32_t TPkBaseDispatcher::SetXOnXOffChars(uint8_t xon, uint8_t xoff)
{
    std::lock_guard l(data_lock_);
    LineState s = line_;
    s.XonChar = xon;
    s.XoffChar = xoff;
    return SetCommStateFix(s);
}

void TPkBaseDispatcher::GetFlowOptions(uint32_t& hw, uint32_t& sw, uint8_t& xon, uint8_t& xoff)
{
    std::lock_guard l(data_lock_);
    const LineState& s = line_;
    // Uses the same bit layout as the setters, read from the cached line_. RTS toggling in RS-485
    // mode does not report bit 2.
    hw = (s.DtrControl() == LineState::ControlHandshake ? 1 : 0) |
         (s.RtsControl() == LineState::ControlHandshake ? 2 : 0) | ((s.Flags & LineState::fOutxDsrFlow) ? 4 : 0) |
         ((s.Flags & LineState::fOutxCtsFlow) ? 8 : 0);
    sw = ((s.Flags & LineState::fInX) ? 2 : 0) | ((s.Flags & LineState::fOutX) ? 1 : 0);
    xon = s.XonChar;
    xoff = s.XoffChar;
}

void TPkBaseDispatcher::SetRS485Mode(bool on)
{
    std::lock_guard l(data_lock_);
    rs485_ = on;
}

// The upper nibble is reread from the lines. The lower nibble keeps the change bits gathered by
// UpdateModemStatus, plus 0x04 after a ring. The value returned is the one before masking; bits
// outside mask are then cleared, so ProcessInput's 0xF0 drops the gathered lower nibble.
uint8_t TPkBaseDispatcher::GetModemStatus(uint8_t mask)
{
    std::lock_guard l(data_lock_);
    modem_status_ = uint8_t((ReadModemLines() & 0xF0) | (modem_status_ & 0x0F));
    if (ring_flag_.exchange(false))
        modem_status_ |= 0x04;
    const uint8_t value = modem_status_;
    modem_status_ &= mask;
    return value;
}

void TPkBaseDispatcher::UpdateModemStatus()
{
    std::lock_guard l(data_lock_);
    const uint8_t lines = ReadModemLines() & 0xF0;
    const uint8_t changed = uint8_t((lines ^ modem_status_) & 0xF0);
    modem_status_ = uint8_t(lines | (modem_status_ & 0x0F) | (changed >> 4));
}

int32_t TPkBaseDispatcher::GetLineError()
{
    RefreshStatus(); // the steps ask the line only for an armed line trigger
    std::lock_guard l(data_lock_);
    const int32_t e = line_errors_;
    // kDeviceLost is a whole value, not a bit. It is reported once as 10 and then cleared.
    if (e == kDeviceLost) {
        line_errors_ = 0;
        return 10;
    }
    struct Bit {
        int32_t bit, code;
    };
    // Reports one code per call, in this priority. Finding any of them clears all of the low four
    // bits at once.
    static constexpr Bit order[] = {{leOverflow, 1}, {leOverrun, 2}, {leParity, 3}, {leFraming, 4}, {leBreak, 9}};
    for (const Bit& b : order)
        if (e & b.bit) {
            line_errors_ = e & ~0xF;
            return b.code;
        }
    return 0;
}

bool TPkBaseDispatcher::GetLineBreak()
{
    RefreshStatus();
    std::lock_guard l(data_lock_);
    const int32_t e = line_errors_;
    // Only the break bit is cleared here.
    if (e == kDeviceLost || !(e & leBreak))
        return false;
    line_errors_ = e & ~leBreak;
    return true;
}

void TPkBaseDispatcher::SetDispatcherFlag(uint32_t flag)
{
    std::lock_guard l(data_lock_);
    option_flags_ |= flag;
}

void TPkBaseDispatcher::ClearDispatcherFlag(uint32_t flag)
{
    std::lock_guard l(data_lock_);
    option_flags_ &= ~flag;
}

void TPkBaseDispatcher::RefreshStatus()
{
    std::lock_guard l(data_lock_);
    // New error bits are ORed in, so they gather until GetLineError or GetLineBreak clears them.
    // kDeviceLost is never mixed with bits.
    const int32_t bits = GetComError(status_);
    if (line_errors_ != kDeviceLost)
        line_errors_ = line_errors_ | bits;
}

} // namespace PkUser
