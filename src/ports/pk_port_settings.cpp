// The property setters of the serial port component: stored at once, applied
// to an open port at once.
#include "ports/pk_port.h"

#include "ports/pk_except.h"

namespace PkPort {

using namespace PkUser;

void TPkCustomComPort::ApplyLine()
{
    // Line settings reach the dispatcher only while the port is open; on a closed port the new
    // value is only stored.
    if (port_state_ == psOpen)
        Raise(dispatcher_->SetLine(uint32_t(baud_), parity_, uint8_t(data_bits_), uint8_t(stop_bits_)));
}

void TPkCustomComPort::SetBaud(int32_t v)
{
    if (v == baud_)
        return;
    baud_ = v;
    ApplyLine();
}

void TPkCustomComPort::SetParity(TParity v)
{
    if (v == parity_)
        return;
    parity_ = v;
    ApplyLine();
}

void TPkCustomComPort::SetDataBits(uint16_t v)
{
    if (v == data_bits_)
        return;
    data_bits_ = v;
    ApplyLine();
}

void TPkCustomComPort::SetStopBits(uint16_t v)
{
    if (v == stop_bits_)
        return;
    stop_bits_ = v;
    ApplyLine();
}

void TPkCustomComPort::SetInSize(uint16_t v)
{
    if (v == in_size_)
        return;
    in_size_ = v;
    // Buffer sizes always go to an open port as a pair, in and out, whichever of them changed.
    if (port_state_ == psOpen)
        dispatcher_->SetupBuffers(in_size_, out_size_);
}

void TPkCustomComPort::SetOutSize(uint16_t v)
{
    if (v == out_size_)
        return;
    out_size_ = v;
    if (port_state_ == psOpen)
        dispatcher_->SetupBuffers(in_size_, out_size_);
}

void TPkCustomComPort::SetDTR(bool v)
{
    // Applies is given whether the value changed; dtr_ is updated only after an open port has
    // accepted the change.
    if (!Applies(v != dtr_))
        return;
    // A result of 1 means the dispatcher refused the change, so dtr_ keeps its old value.
    if (port_state_ == psOpen && Raise(dispatcher_->SetDTR(v)) == 1)
        return; // under hardware flow control
    dtr_ = v;
}

void TPkCustomComPort::SetRTS(bool v)
{
    if (!Applies(v != rts_))
        return;
    if (port_state_ == psOpen && Raise(dispatcher_->SetRTS(v)) == 1)
        return;
    rts_ = v;
}

void TPkCustomComPort::SetXOnChar(char v)
{
    if (!Applies(v != xon_))
        return;
    xon_ = v;
    // Both characters are sent together, so changing one resends the other as well.
    if (port_state_ == psOpen)
        Raise(dispatcher_->SetXOnXOffChars(uint8_t(xon_), uint8_t(xoff_)));
}

void TPkCustomComPort::SetXOffChar(char v)
{
    if (!Applies(v != xoff_))
        return;
    xoff_ = v;
    if (port_state_ == psOpen)
        Raise(dispatcher_->SetXOnXOffChars(uint8_t(xon_), uint8_t(xoff_)));
}

void TPkCustomComPort::ApplyFlowLimits(double full_ratio, double resume_ratio)
{
    // A limit is recomputed only when unset or out of range: with in_size_ 4096 and ratios 0.9 and
    // 0.1, full becomes 3686 and resume 409; ratios 0.75 and 0.25 give 3072 and 1024. A valid
    // limit set earlier is kept.
    if (buffer_full_ == 0 || buffer_full_ > in_size_)
        buffer_full_ = uint16_t(in_size_ * full_ratio);
    if (buffer_resume_ == 0 || buffer_resume_ > buffer_full_)
        buffer_resume_ = uint16_t(in_size_ * resume_ratio);
}

void TPkCustomComPort::SetHWFlowOptions(THWFlowOptionSet v)
{
    if (!Applies(v != hw_flow_))
        return;
    // Only the low four bits go to the dispatcher, and limits are fixed only when one of them is
    // set; the whole set is stored in hw_flow_ after the call.
    const uint32_t options = v & 0x0F;
    if (options != 0)
        ApplyFlowLimits(0.9, 0.1);
    if (port_state_ == psOpen)
        Raise(dispatcher_->SetHWFlowOptions(buffer_full_, buffer_resume_, options));
    hw_flow_ = v;
    // RTS or CTS handshaking turns RS-485 mode off here only in the stored flag; nothing is sent
    // to the dispatcher.
    if (v & (hwfUseRTS | hwfRequireCTS))
        rs485_ = false;
}

void TPkCustomComPort::SetSWFlowOptions(TSWFlowOptions v)
{
    if (!Applies(v != sw_flow_))
        return;
    // The low two bits of the option are mapped to the dispatcher's code: 0 stays 0, 1 becomes 2,
    // 2 becomes 1, 3 stays 3. Code 0 disables software flow instead of sending limits.
    static constexpr uint32_t kOption[] = {0, 2, 1, 3};
    const uint32_t option = kOption[v & 3];
    if (option != 0)
        ApplyFlowLimits(0.75, 0.25);
    if (port_state_ == psOpen)
        Raise(option ? dispatcher_->SetSWFlowOptions(buffer_full_, buffer_resume_, option)
                     : dispatcher_->SWFlowDisable());
    sw_flow_ = v;
}

void TPkCustomComPort::SetBufferFull(uint16_t v)
{
    // A value above in_size_ falls back to 90% of it, e.g. 3686 for 4096. force_ is set for the
    // two setter calls, which pass their current values, and restored afterwards so a caller that
    // was already forcing keeps it.
    buffer_full_ = v > in_size_ ? uint16_t(in_size_ * 0.9) : v;
    const bool was = force_;
    force_ = true;
    SetHWFlowOptions(hw_flow_);
    SetSWFlowOptions(sw_flow_);
    force_ = was;
}

void TPkCustomComPort::SetBufferResume(uint16_t v)
{
    // The fallback here is 10% of buffer_full_, not of in_size_: with buffer_full_ 3686 an
    // oversize value becomes 368.
    buffer_resume_ = v > buffer_full_ ? uint16_t(buffer_full_ * 0.1) : v;
    const bool was = force_;
    force_ = true;
    SetHWFlowOptions(hw_flow_);
    SetSWFlowOptions(sw_flow_);
    force_ = was;
}

void TPkCustomComPort::SetUseEventWord(bool v)
{
    if (!Applies(v != use_event_word_))
        return;
    use_event_word_ = v;
    // Dispatcher flag 4 is set or cleared to follow use_event_word_ on an open port.
    if (port_state_ == psOpen) {
        if (v)
            dispatcher_->SetDispatcherFlag(4);
        else
            dispatcher_->ClearDispatcherFlag(4);
    }
}

void TPkCustomComPort::SetRS485Mode(bool v)
{
    if (!Applies(v != rs485_))
        return;
    rs485_ = v;
    if (port_state_ == psOpen)
        dispatcher_->SetRS485Mode(v);
    if (v) {
        // RS-485 drops RTS and CTS handshaking from the flow options and drives RTS low; rs485_
        // and rts_ are set again after the nested setters so they end as true and false.
        SetHWFlowOptions(THWFlowOptionSet(hw_flow_ & ~(hwfUseRTS | hwfRequireCTS)));
        rs485_ = true;
        SetRTS(false);
        rts_ = false; // RTS now follows the transmitter
    }
}

void TPkCustomComPort::SetTriggerLength(uint16_t v)
{
    if (!Applies(v != trigger_length_))
        return;
    trigger_length_ = v;
    if (port_state_ == psOpen)
        Raise(dispatcher_->SetTriggerLength(v));
}

void TPkCustomComPort::SetThreadBoost(uint8_t v)
{
    if (!Applies(v != thread_boost_))
        return;
    thread_boost_ = v;
    if (port_state_ == psOpen)
        dispatcher_->SetThreadBoost(v);
}

void TPkCustomComPort::SetDeviceLayer(TDeviceLayer v)
{
    // The device layer changes only on a closed port, to a supported and different value.
    if (port_state_ != psClosed || !SupportsDeviceLayer(v) || v == device_layer_)
        return;
    device_layer_ = v;
    DeviceLayerChanged();
}

void TPkCustomComPort::SetComNumber(uint16_t v)
{
    if (v == com_number_)
        return;
    const bool was_open = port_state_ == psOpen;
    // The trace and log states and the dispatcher's triggers are captured before ClosePort and put
    // back only if the port really closed; SetOpen then reopens on the new number, with
    // saved_triggers_flag_ marking saved_triggers_ as holding values.
    TTraceLogState tracing = trace_.state, logging = log_.state;
    PkUser::SavedTriggers saved;
    if (was_open) {
        dispatcher_->SaveTriggers(saved);
        ClosePort();
    }
    com_number_ = v;
    if (was_open && port_state_ == psClosed) {
        trace_.state = tracing;
        log_.state = logging;
        saved_triggers_ = saved;
        saved_triggers_flag_ = true;
        SetOpen(true);
    }
}

} // namespace PkPort
