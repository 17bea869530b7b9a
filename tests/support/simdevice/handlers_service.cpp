// Abort, the output tests, the status queries, the test commands and the
// audio-FLASH initialisation of the Utilities and Debug pages. The device
// keeps nothing of them: tests read the requests back.

#include "support/simdevice/device_model.h"

namespace simdevice {

namespace {

using Access = CommandRow::Access;

Reply ok(DeviceState&, const Request&) { return Reply::ok(); }

Reply text_reply(const std::string& text) { return Reply::ok(Bytes(text.begin(), text.end())); }

// A test command whose payload must have at least `min` bytes.
Handler sized(size_t min)
{
    return [min](DeviceState&, const Request& r) { return r.payload.size() >= min ? Reply::ok() : Reply::error(-2); };
}

} // namespace

void add_service_rows(DeviceModel& m)
{
    const Mode app = Mode::application;
    const CommandRow rows[] = {
        {0x10004, Access::open, app, ok},    // abort the active alert
        {0x2001F, Access::open, app, ok},    // audio FLASH initialisation
        {0x20020, Access::open, app, ok},    // its first initialisation
        {0x3000C, Access::session, app, sized(4)}, // audio test
        {0x3000D, Access::session, app, sized(7)}, // character-generator test
        {0x30003, Access::session, app, sized(6)}, // output test
        {0x30009, Access::session, app, sized(1)}, // hub-site calibration
        {0x50005, Access::open, app, [](DeviceState&, const Request&) { return text_reply("CG V1.00"); }},
        {0x60001, Access::open, app, ok},
        {0x60002, Access::open, app, ok},
        {0x60005, Access::open, app,
         [](DeviceState&, const Request& r) {
             return text_reply("SECTION " + std::to_string(get_be(r.payload, 0, 2)) + " EMPTY");
         }},
        {0x30006, Access::open, app,
         [](DeviceState&, const Request& r) {
             return text_reply("GPI " + std::string(r.payload.begin(), r.payload.end()).substr(0, 2) + " OK");
         }},
        {0x00003, Access::open, app, ok},
        {0x00004, Access::open, app, ok},
        {0x60006, Access::open, app, sized(4)},
        {0x60007, Access::open, app, ok},
        {0x30007, Access::session, app, ok},
        {0x30008, Access::session, app, sized(2)},
        {0x6000D, Access::session, app, sized(2)},
    };
    for (const auto& row : rows)
        m.add(row);
}

} // namespace simdevice
