// The network board's tests of a listed device: the general device test and
// the IP switch test. Both want a session; the request is recorded with every
// other one, and the result is what the test chose (1 unless set).

#include "support/simdevice/device_model.h"

namespace simdevice {

namespace {
constexpr uint32_t ipgpo_test = 0xB0001, nic_test = 0xB0002;
}

void set_device_test_result(DeviceModel& m, int32_t result)
{
    for (const uint32_t command : {ipgpo_test, nic_test})
        m.add(CommandRow{command, CommandRow::Access::session, Mode::application,
                         [result](DeviceState&, const Request&) { return Reply::error(result); }});
}

void add_device_test_rows(DeviceModel& m) { set_device_test_result(m, 1); }

} // namespace simdevice
