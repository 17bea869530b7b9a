// Older firmware (6.95 and below) reads its configuration in smaller pieces:
// the system and audio blocks in two parts, the device block by its character
// generator and telephone parts, events, counties and telephone users one
// entry at a time, and older network boards their settings in one short
// reply. All of it comes from the same image the current queries answer from.
// Four command words mean one thing to current firmware and another to older.

#include "support/simdevice/device_model.h"

#include <string>

namespace simdevice {
namespace {

using Access = CommandRow::Access;

constexpr uint32_t set_system = 0x4000a, set_audio = 0x40009, set_device = 0x4000b, set_events = 0x4000c,
                   set_counties = 0x4000d, set_users = 0x4000f, set_comm = 0xd000d, set_network = 0xd0009,
                   set_snmp = 0xd0007;
constexpr uint32_t first_current_nic = 0x10043;

const Bytes& image(DeviceState& s, uint32_t set) { return s.blocks[set]; }

uint8_t at(const Bytes& b, size_t i) { return i < b.size() ? b[i] : 0; }

void copy(const Bytes& from, size_t off, size_t n, Bytes& to, size_t to_off)
{
    for (size_t i = 0; i < n; ++i)
        to[to_off + i] = at(from, off + i);
}

bool older(const DeviceState& s) { return s.profile != Profile::current; }

// Index of a per-entry request, or -1 when out of range.
int entry_index(const Request& r, int entries)
{
    if (r.payload.size() < 2)
        return -1;
    const int i = int(get_be(r.payload, 0, 2));
    return i < entries ? i : -1;
}

// Tune-to channel number, time zone and clock correction.
Reply system_first(DeviceState& s, const Request&)
{
    const Bytes& m = image(s, set_system);
    uint32_t channel = 0;
    for (size_t i = 59; i < 67 && at(m, i) >= '0' && at(m, i) <= '9'; ++i)
        channel = channel * 10 + uint32_t(at(m, i) - '0');
    Bytes b(20, 0);
    put_be(b, 5, 2, channel);
    b[16] = at(m, 7);
    copy(m, 8, 2, b, 17);
    return Reply::ok(b);
}

// Originator, station identifier and the weekly test window.
Reply system_second(DeviceState& s, const Request&)
{
    const Bytes& m = image(s, set_system);
    Bytes b(32, 0);
    b[0] = at(m, 1);
    b[6] = at(m, 25);
    b[7] = at(m, 24);
    copy(m, 68, 3, b, 8);
    copy(m, 72, 8, b, 12);
    b[27] = at(m, 19);
    b[28] = at(m, 20), b[29] = at(m, 22), b[30] = at(m, 21), b[31] = at(m, 23);
    return Reply::ok(b);
}

Reply audio_first(DeviceState& s, const Request&)
{
    Bytes b(18, 0);
    copy(image(s, set_audio), 0, 18, b, 0);
    return Reply::ok(b);
}

// The first four bytes of each receiver slot.
Reply audio_receivers(DeviceState& s, const Request&)
{
    Bytes b(16, 0);
    for (size_t k = 0; k < 4; ++k)
        copy(image(s, set_audio), 32 + 8 * k, 4, b, 4 * k);
    return Reply::ok(b);
}

Reply character_generator(DeviceState& s, const Request&)
{
    Bytes b(5, 0);
    copy(image(s, set_device), 64, 5, b, 0);
    return Reply::ok(b);
}

Reply telephone(DeviceState& s, const Request&)
{
    const Bytes& m = image(s, set_device);
    constexpr size_t telco = 88;
    Bytes b(10, 0);
    b[0] = at(m, telco + 1), b[1] = at(m, telco); // modem first, then telephone access
    b[2] = at(m, telco + 2), b[3] = at(m, telco + 3);
    b[5] = at(m, telco + 4);
    return Reply::ok(b);
}

Reply event_entry(DeviceState& s, const Request& r)
{
    const int i = entry_index(r, 62);
    if (i < 0)
        return Reply::error(-2);
    const Bytes& m = image(s, set_events);
    const size_t e = 24 * size_t(i);
    Bytes b(84, 0);
    copy(m, e, 3, b, 0);
    b[46] = at(m, e + 4);
    put_be(b, 50, 2, at(m, e + 6));
    b[55] = at(m, e + 11);
    return Reply::ok(b);
}

// The first county's reply starts with seven bytes of its own.
Reply county_entry(DeviceState& s, const Request& r)
{
    const int i = entry_index(r, 64);
    if (i < 0)
        return Reply::error(-2);
    const Bytes& m = image(s, set_counties);
    const size_t e = 4 + 24 * size_t(i), d = i == 0 ? 7 : 0;
    Bytes b(d + 96, 0);
    copy(m, e, 4, b, d);      // FIPS code
    copy(m, e + 6, 2, b, d + 8); // county parts
    b[d + 52] = at(m, e + 16);
    copy(m, e + 10, 2, b, d + 54); // value, low half first
    copy(m, e + 8, 2, b, d + 56);
    return Reply::ok(b);
}

// Telephone user k is account k + 1: PIN, first location, name.
Reply telephone_user(DeviceState& s, const Request& r)
{
    const int i = entry_index(r, 24);
    if (i < 0)
        return Reply::error(-2);
    const Bytes& m = image(s, set_users);
    const size_t slot = 4 + 128 * size_t(i + 1);
    Bytes b(72, 0);
    copy(m, slot + 8, 4, b, 0);
    copy(m, slot + 82, 4, b, 8);
    copy(m, slot + 50, 31, b, 40);
    return Reply::ok(b);
}

// Address, control port, mask, gateway and the two time-to-live values.
Reply older_network(DeviceState& s, const Request&)
{
    const Bytes& net = image(s, set_network);
    const Bytes& comm = image(s, set_comm);
    Bytes b(26, 0);
    copy(net, 0, 4, b, 0);
    copy(comm, 10, 2, b, 6);
    copy(net, 4, 4, b, 8);
    copy(net, 8, 4, b, 12);
    b[24] = at(comm, 31);
    b[25] = at(comm, 35);
    return Reply::ok(b);
}

Reply only_older(DeviceState& s, const Request& r, Reply (*f)(DeviceState&, const Request&))
{
    return older(s) ? f(s, r) : Reply::error(-1);
}

} // namespace

void add_older_rows(DeviceModel& m)
{
    const Mode app = Mode::application;
    struct OlderOnly {
        uint32_t command;
        Reply (*answer)(DeviceState&, const Request&);
    };
    const OlderOnly older_only[] = {
        {0x5000b, system_first}, {0x5000a, system_second}, {0x50009, county_entry}, {0x50013, telephone_user},
    };
    for (const auto& o : older_only)
        m.add(CommandRow{o.command, Access::open, app,
                         [f = o.answer](DeviceState& s, const Request& r) { return only_older(s, r, f); }});

    struct Shared {
        uint32_t command;
        Reply (*older_answer)(DeviceState&, const Request&);
        Reply (*current_answer)(DeviceState&, const Request&);
    };
    const Shared shared[] = {
        {0x5000c, audio_first, [](DeviceState& s, const Request& r) { return read_block(s, set_audio, r); }},
        {0x5000d, audio_receivers, [](DeviceState& s, const Request& r) { return read_block(s, set_system, r); }},
        {0x5000f, character_generator, [](DeviceState& s, const Request& r) { return read_block(s, set_events, r); }},
        {0x50011, telephone, read_user_page},
    };
    for (const auto& c : shared)
        m.add(CommandRow{c.command, Access::session, app,
                         [c](DeviceState& s, const Request& r) {
                             return older(s) ? c.older_answer(s, r) : c.current_answer(s, r);
                         }});

    // Current firmware reads a record of its event log with this word.
    m.add(CommandRow{0x50008, Access::open, app, [](DeviceState& s, const Request& r) {
                         return older(s) ? event_entry(s, r) : read_log_text(s, r);
                     }});

    // Older network boards answer this word with their settings, later ones with SNMP.
    m.add(CommandRow{0xe0004, Access::open, app, [](DeviceState& s, const Request& r) {
                         return s.board.nic_version < first_current_nic ? older_network(s, r)
                                                                        : read_block(s, set_snmp, r);
                     }});
}

} // namespace simdevice
