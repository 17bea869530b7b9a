/*
 * A Telephony whose every method returns kLoadFailed; most are inline and leave their
 * out-parameters untouched, so callers must check the code before reading them.
 */
#pragma once
// The telephony layer of a system without modems: every operation answers the
// load-failure code.

#include "platform/telephony.h"

namespace platform::tapi {

class NullTelephony final : public Telephony {
public:
    // Defined out of line because it also zeroes app and device_count, so a caller that reads them
    // anyway finds no devices.
    int32_t initialize(LineCallback, uint32_t& app, uint32_t& device_count) override;
    int32_t shutdown(uint32_t) override { return kLoadFailed; }
    int32_t negotiate_api_version(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t&) override { return kLoadFailed; }
    int32_t get_dev_caps(uint32_t, uint32_t, uint32_t, LineDevCaps&) override { return kLoadFailed; }
    int32_t open(uint32_t, uint32_t, uint32_t&, uint32_t, uintptr_t, uint32_t, uint32_t) override
    {
        return kLoadFailed;
    }
    int32_t make_call(uint32_t, uint32_t&, const std::string&, uint32_t) override { return kLoadFailed; }
    int32_t drop(uint32_t) override { return kLoadFailed; }
    int32_t deallocate_call(uint32_t) override { return kLoadFailed; }
    int32_t close(uint32_t) override { return kLoadFailed; }
    // Also defined out of line; it sets fd to -1 so no leftover descriptor is mistaken for a
    // usable port.
    int32_t get_comm_handle(uint32_t, int& fd) override;
    int32_t get_call_info(uint32_t, CallInfo&) override { return kLoadFailed; }
    int32_t get_call_status(uint32_t, uint32_t&) override { return kLoadFailed; }
};

} // namespace platform::tapi
