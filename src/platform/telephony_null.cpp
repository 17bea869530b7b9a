/*
 * Makes initialize and get_comm_handle fail with kLoadFailed, first reporting no devices and no
 * descriptor.
 */
#include "platform/telephony_null.h"

namespace platform::tapi {

int32_t NullTelephony::initialize(LineCallback, uint32_t& app, uint32_t& device_count)
{
    app = 0;
    device_count = 0;
    return kLoadFailed;
}

int32_t NullTelephony::get_comm_handle(uint32_t, int& fd)
{
    fd = -1;
    return kLoadFailed;
}

} // namespace platform::tapi
