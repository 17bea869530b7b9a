// Ping, device information, versions, logon and logoff, and the single
// commands of the application firmware.

#include "util/crypto_tables.h"
#include "support/simdevice/device_model.h"

namespace simdevice {

// Lays out the 60-byte device information reply as big-endian fields: four 4-byte versions, then
// the unique id and options up to byte 23, four single bytes at 24–27 (the last is the clock's
// time zone), and the current device seconds at 28. The NIC version, address (36), reserved bytes
// (40), port (48), MAC (52) and model code (58–59) follow, so the three copied arrays fill gaps of
// 4, 8 and 6 bytes.
Bytes BoardInfo::encode(const DeviceClock& clock) const
{
    Bytes b(60, 0);
    put_be(b, 0, 4, bootloader_version);
    put_be(b, 4, 4, dsp_version);
    put_be(b, 8, 4, main_version);
    put_be(b, 12, 4, fips_version);
    put_be(b, 16, 4, unique_id);
    put_be(b, 20, 4, options);
    b[24] = model_type;
    b[25] = flag;
    b[26] = expansion_board;
    b[27] = clock.time_zone;
    put_be(b, 28, 4, clock.now());
    put_be(b, 32, 4, nic_version);
    std::copy(nic_address.begin(), nic_address.end(), b.begin() + 36);
    std::copy(reserved.begin(), reserved.end(), b.begin() + 40);
    put_be(b, 48, 4, nic_port);
    std::copy(mac.begin(), mac.end(), b.begin() + 52);
    put_be(b, 58, 2, model_code);
    return b;
}

namespace {

using Access = CommandRow::Access;

// The version record of older firmware, built from the device information
// unless the test gave one.
Bytes version_record(const DeviceState& s)
{
    // A record supplied by the test is returned as it is, at whatever length it has.
    if (!s.version_record.empty())
        return s.version_record;
    Bytes v(12, 0);
    const auto& b = s.board;
    // Keeps the low byte of the upper half and the lowest byte of the version, so main_version
    // 0x6005B becomes 0x065B at offset 0; bytes 2–3 stay zero.
    put_be(v, 0, 2, (b.main_version >> 16) << 8 | (b.main_version & 0xFF));
    put_be(v, 4, 2, (b.dsp_version >> 16) << 8 | (b.dsp_version & 0xFF));
    // Bit 0 is set when the model type is 4 and bit 15 when the expansion board is 2; the result
    // goes at offset 6.
    const uint32_t flags = (b.model_type == 4 ? 1u : 0u) | (b.expansion_board == 2 ? 0x8000u : 0u);
    put_be(v, 6, 2, flags);
    put_be(v, 8, 4, b.unique_id);
    return v;
}

Reply logon(DeviceState& s, const Request& r)
{
    // Only the current profile accepts a logon; every older profile gets -1.
    if (s.profile != Profile::current)
        return Reply::error(-1);
    // The first payload byte picks one of four position rows, 0 to 3.
    if (r.payload.size() < 64 || r.payload[0] > 3)
        return Reply::error(-2);
    const auto& row = crypto_tables::logon_positions()[r.payload[0]];
    std::string password;
    // The password is gathered from the payload positions in the order the row lists them, and
    // stops at the first zero byte.
    for (uint8_t pos : row) {
        if (r.payload[pos] == 0)
            break;
        password += char(r.payload[pos]);
    }
    const auto passwords = logon_passwords(s);
    // Empty stored passwords never match, so a blank account cannot be entered with an empty
    // password.
    const bool known = std::any_of(passwords.begin(), passwords.end(),
                                   [&](const std::string& p) { return !p.empty() && p == password; });
    if (!known)
        return Reply::error(-6);
    // The session limit is checked after the password, so a wrong password gives -6 even when
    // every session is taken.
    if (s.sessions.size() >= s.max_sessions)
        return Reply::error(-10);
    // Session ids rise by one for each logon and are returned as the reply's result; an id freed
    // by logoff is not handed out again.
    const int32_t session = s.next_session++;
    s.sessions.insert(session);
    Reply reply;
    reply.result = session;
    return reply;
}

Reply logoff(DeviceState& s, const Request& r)
{
    if (s.profile != Profile::current)
        return Reply::error(-1);
    if (r.payload.size() < 4)
        return Reply::error(-2);
    // Erasing a session that is not open is ignored, so logoff answers 0 whenever the payload has
    // 4 bytes.
    s.sessions.erase(int32_t(get_be(r.payload, 0, 4)));
    Reply reply;
    reply.result = 0;
    return reply;
}

// Device seconds, the time zone (an index into the 17 zones) and a value the device ignores.
Reply set_time(DeviceState& s, const Request& r)
{
    constexpr uint32_t zones = 17;
    // The time zone is the 2-byte field at offset 4 and must be below 17, so 00 10 is accepted and
    // 00 11 gives -2; bytes 6–7 are never read.
    if (r.payload.size() < 8 || get_be(r.payload, 4, 2) >= zones)
        return Reply::error(-2);
    s.clock.set(get_be(r.payload, 0, 4), uint8_t(get_be(r.payload, 4, 2)));
    return Reply::ok();
}

Reply memory_dump(DeviceState& s, const Request& r)
{
    if (r.payload.size() < 6)
        return Reply::error(-2);
    // The length is in bytes 0–1, byte 2 is skipped, and the address is the 24-bit field at 3–5.
    // For example, 00 10 00 01 23 45 reads 16 bytes from 0x012345.
    const uint32_t length = get_be(r.payload, 0, 2), address = get_be(r.payload, 3, 3);
    return Reply::ok(s.memory.read(address, length));
}

} // namespace

void add_core_rows(DeviceModel& m)
{
    const Mode app = Mode::application;
    const CommandRow rows[] = {
        {0x00000, Access::open, app, [](DeviceState&, const Request&) { return Reply::ok(); }},
        {0x50002, Access::open, app,
         [](DeviceState& s, const Request&) {
             // Firmware before 6.91 has no device information command.
             return s.board.main_version >= 0x6005B ? Reply::ok(s.board.encode(s.clock)) : Reply::error(-1);
         }},
        {0x50004, Access::open, app, [](DeviceState& s, const Request&) { return Reply::ok(version_record(s)); }},
        {0x30001, Access::open, app, logon},
        {0x30002, Access::open, app, logoff},
        {0x30010, Access::open, app, memory_dump},
        {0xE0006, Access::open, app,
         [](DeviceState& s, const Request&) {
             // Only expansion boards 2 and 3 report a NIC version. Bits 16–23 go to byte 1 and the
             // low byte to byte 3, so 0x00010043 gives 00 01 00 43.
             if (s.board.expansion_board != 2 && s.board.expansion_board != 3)
                 return Reply::error(-1);
             Bytes v(4, 0);
             v[1] = uint8_t(s.board.nic_version >> 16);
             v[3] = uint8_t(s.board.nic_version);
             return Reply::ok(v);
         }},
        {0xE0001, Access::open, app,
         [](DeviceState& s, const Request&) { return Reply::ok(Bytes(s.board.mac.begin(), s.board.mac.end())); }},
        {0x40001, Access::open, app,
         [](DeviceState& s, const Request& r) {
             // Binary: one byte; ASCII: "SCFG|BAUD|7" carries the code as a digit.
             s.baud_code = !r.payload.empty() ? r.payload[0] : uint32_t(r.text.empty() ? 0 : r.text.back() - '0');
             return Reply::ok();
         }},
        {0x40006, Access::session, app, set_time},
        {0x10013, Access::session, app,
         [](DeviceState& s, const Request& r) {
             constexpr uint8_t enable = 165;
             // Any first byte other than 165, or an empty payload, gives -2 and leaves the flag as
             // it was.
             if (r.payload.empty() || r.payload[0] != enable)
                 return Reply::error(-2);
             s.ean_test_message = true;
             return Reply::ok();
         }},
        // The service menu sends it without a logon.
        {0x40011, Access::open, app, [](DeviceState&, const Request&) { return Reply::ok(); }},
        // The restart takes the network link down with it.
        {0x10001, Access::open, app,
         [](DeviceState& s, const Request&) {
             // The boot loader is held and every session is dropped before the reply, so any
             // request after the restart needs a fresh logon.
             s.hold_boot_loader();
             s.sessions.clear();
             return Reply::ok_then_drop(s.restart_drop_ms);
         }},
        {0x10003, Access::open, app,
         [](DeviceState& s, const Request&) {
             // This restart clears no sessions in the handler itself, unlike the one above.
             s.restart();
             return Reply::ok();
         }},
    };
    for (const auto& row : rows)
        m.add(row);
}

} // namespace simdevice
