// Memory dumps through the running application: its own dump command, and the
// network board's 32-bit read.

#include "support/simdevice/device_model.h"

namespace simdevice {

namespace {

Reply dump(DeviceState& s, const Request& r)
{
    if (r.payload.size() < 6)
        return Reply::error(-2);
    const uint32_t length = get_be(r.payload, 0, 2), address = get_be(r.payload, 3, 3);
    return Reply::ok(s.memory.read(address, length));
}

Reply read32(DeviceState& s, const Request& r)
{
    if (r.payload.size() < 8)
        return Reply::error(-2);
    const uint32_t address = get_be(r.payload, 0, 4), length = get_be(r.payload, 6, 2);
    if (length < 1 || length > 4096)
        return Reply::error(-2);
    return Reply::ok(s.memory.read(address, length));
}

} // namespace

void add_memory_dump_rows(DeviceModel& m)
{
    m.add(CommandRow{0x30010, CommandRow::Access::open, Mode::application, dump});
    m.add(CommandRow{0xC0005, CommandRow::Access::open, Mode::application, read32});
}

} // namespace simdevice
