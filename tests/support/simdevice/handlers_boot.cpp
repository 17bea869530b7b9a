// The boot loader: binary commands of class 0xC over any link, and ASCII
// lines and S-records over the serial port.

#include "support/simdevice/device_model.h"

#include <algorithm>
#include <cstdio>

namespace simdevice {

namespace {
constexpr uint32_t small_sectors_end = 0x10000; // eight sectors of 8 KB below it, 64 KB ones above
constexpr uint32_t small_sector = 0x2000;
constexpr uint32_t large_sector = 0x10000;
} // namespace

uint32_t Memory::sector_size(uint32_t address) { return address < small_sectors_end ? small_sector : large_sector; }

// Rounds down to the sector's size: 0x3456 lies in the 8 KB sector at 0x2000, and 0x12345 lies in
// the 64 KB sector at 0x10000.
uint32_t Memory::sector_start(uint32_t address) { return address / sector_size(address) * sector_size(address); }

Bytes Memory::read(uint32_t address, uint32_t length) const
{
    Bytes out(length);
    for (uint32_t i = 0; i < length; ++i)
        out[i] = at(address + i);
    return out;
}

void Memory::program(uint32_t address, const Bytes& data)
{
    // The logged length is the data's full length, even when bytes past the FLASH's end are
    // dropped.
    FlashOp op{FlashOp::Kind::program, address, uint32_t(data.size()), false};
    for (size_t i = 0; i < data.size() && address + i < flash_size; ++i) {
        uint8_t& cell = flash[address + i];
        // Any byte that was not 0xFF marks the program as over unerased; AND-ing lets programming
        // only clear bits, so 0x0F programmed over 0xF0 leaves 0x00.
        op.over_unerased = op.over_unerased || cell != 0xFF;
        cell &= data[i];
    }
    log.push_back(op);
}

void Memory::erase(uint32_t address, uint32_t length)
{
    // The end is computed in 64 bits, so address + length cannot wrap, and it is clamped to the
    // FLASH size.
    const uint64_t end = std::min<uint64_t>(uint64_t(address) + length, flash_size);
    // An address past the FLASH is logged as it stands, with length 0, and erases nothing.
    FlashOp op{FlashOp::Kind::erase, address < flash_size ? sector_start(address) : address, 0, false};
    // Works whole sectors from the first sector's start: erase(0x3000, 0x2000) clears
    // 0x2000..0x5FFF and logs length 0x4000; a zero length erases nothing but is still logged.
    for (uint64_t at = op.address; length > 0 && at < end; at += sector_size(uint32_t(at))) {
        const auto first = flash.begin() + std::ptrdiff_t(at);
        std::fill(first, first + sector_size(uint32_t(at)), 0xFF);
        op.length = uint32_t(at) + sector_size(uint32_t(at)) - op.address;
    }
    log.push_back(op);
}

void Memory::erase_sector(uint32_t address)
{
    // A length of 1 erases exactly the sector that holds the address.
    if (address < flash_size)
        erase(sector_start(address), 1);
}

size_t Memory::write_errors() const
{
    return size_t(std::count_if(log.begin(), log.end(), [](const FlashOp& op) { return op.over_unerased; }));
}

namespace {

using Access = CommandRow::Access;
constexpr uint32_t first_writable = 0x2000; // below it lies what the boot loader never touches

// Accepts uppercase hex only; a bad digit or a short string clears ok, which is never set back to
// true, so one flag shared by several calls reports any failure. "01A0" gives 0x1A0.
uint32_t hex_number(const std::string& s, size_t from, size_t digits, bool& ok)
{
    uint32_t v = 0;
    if (s.size() < from + digits) {
        ok = false;
        return 0;
    }
    for (size_t i = from; i < from + digits; ++i) {
        const char c = s[i];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0)
            ok = false;
        v = v << 4 | uint32_t(d < 0 ? 0 : d);
    }
    return v;
}

Reply control(DeviceState& s, const Request& r)
{
    const uint32_t word = get_be(r.payload, 0, 4);
    // Either accepted word holds the boot loader; only the first one also answers boot_ping_word
    // as two bytes.
    if (r.payload.size() >= 4 && word == 0x5049) {
        s.hold_boot_loader();
        Bytes v;
        put_be(v, 0, 2, s.boot_ping_word);
        return Reply::ok(v);
    }
    if (r.payload.size() >= 4 && word == 0x55AA) {
        s.hold_boot_loader();
        return Reply::ok();
    }
    return Reply::error(-2);
}

Reply boot_read(DeviceState& s, const Request& r)
{
    // VR answers the version text with a terminating zero; MR takes its length from bytes 2..3 and
    // its address from bytes 5..7, with 2..4096 bytes starting at 0x2000..0x1FFFFF.
    if (r.payload.size() >= 8 && r.payload[0] == 'V' && r.payload[1] == 'R') {
        Bytes text(s.boot_version_text.begin(), s.boot_version_text.end());
        text.push_back(0);
        return Reply::ok(text);
    }
    if (r.payload.size() >= 8 && r.payload[0] == 'M' && r.payload[1] == 'R') {
        const uint32_t length = get_be(r.payload, 2, 2), address = get_be(r.payload, 5, 3);
        if (length < 2 || length > 4096 || address < 0x2000 || address > 0x1FFFFF)
            return Reply::error(-2);
        return Reply::ok(s.memory.read(address, length));
    }
    return Reply::error(-2);
}

Reply boot_erase(DeviceState& s, const Request& r)
{
    if (r.payload.size() < 8)
        return Reply::error(-2);
    // The address is in bytes 1..3 and the length in bytes 5..7; the erase rounds out to whole
    // sectors, so more than the named range may be cleared.
    const uint32_t address = get_be(r.payload, 1, 3), length = get_be(r.payload, 5, 3);
    if (address < first_writable || address + length >= 0x200000)
        return Reply::error(-2);
    s.memory.erase(address, length);
    return Reply::ok();
}

Reply boot_program(DeviceState& s, const Request& r)
{
    if (r.payload.size() < 6)
        return Reply::error(-2);
    // The address is in bytes 1..3, the length in bytes 4..5, and the data starts at byte 6; only
    // `length` data bytes are programmed.
    const uint32_t address = get_be(r.payload, 1, 3), length = get_be(r.payload, 4, 2);
    if (address < first_writable || address > 0x1FFFFF || length < 1 || length > 4096 ||
        r.payload.size() < 6 + length)
        return Reply::error(-2);
    s.memory.program(address, Bytes(r.payload.begin() + 6, r.payload.begin() + 6 + length));
    return Reply::ok();
}

Reply boot_read32(DeviceState& s, const Request& r)
{
    if (r.payload.size() < 8)
        return Reply::error(-2);
    const uint32_t address = get_be(r.payload, 0, 4), length = get_be(r.payload, 6, 2);
    // The limit of 0x4000000 lies beyond the 2 MB FLASH, and Memory::at returns zeros for those
    // addresses.
    if (length < 1 || length > 4096 || uint64_t(address) + length >= 0x4000000)
        return Reply::error(-2);
    return Reply::ok(s.memory.read(address, length));
}

// These are the loader's one-byte text answers, sent raw.
Reply ack() { return Reply::raw_text(std::string(1, char(ACK))); }
Reply nak() { return Reply::raw_text(std::string(1, char(NAK))); }

Reply start_programming(DeviceState& s, const Request&)
{
    s.boot_programming = true;
    return ack();
}

Reply erase_sector_line(DeviceState& s, const Request& r)
{
    bool ok = true;
    // The six hex digits after the prefix name an address, and the whole sector holding it is
    // erased: QDK+|ERASE|004000 clears 0x4000..0x5FFF.
    const uint32_t address = hex_number(r.text, std::string("QDK+|ERASE|").size(), 6, ok);
    if (!ok || address < first_writable || address >= Memory::flash_size)
        return nak();
    s.memory.erase_sector(address);
    return ack();
}

Reply dump_line(DeviceState& s, const Request& r)
{
    bool ok = true;
    const size_t at = std::string("QDK+|DUMPMEM|").size();
    // Six address digits are followed by four length digits, both hex; there is no range check,
    // and the reply carries only the bytes, with no ACK.
    const uint32_t address = hex_number(r.text, at, 6, ok), length = hex_number(r.text, at + 6, 4, ok);
    if (!ok)
        return nak();
    Reply reply;
    reply.payload = s.memory.read(address, length);
    return reply;
}

// S2 with data programs; S2 without data (older loaders) erases a sector;
// S9 ends the sequence.
Reply srecord_line(DeviceState& s, const Request& r)
{
    // r.payload holds the record's decoded bytes and r.text its characters; a parse problem or
    // fewer than two bytes answers NAK.
    if (!r.problem.empty() || r.payload.size() < 2)
        return nak();
    if (r.text[1] == '9') {
        s.boot_programming = false;
        return ack();
    }
    if (r.text[1] != '2' || r.payload.size() < 5)
        return nak();
    const uint32_t address = get_be(r.payload, 1, 3);
    // Byte 0 is the count, bytes 1..3 the address, and the last byte the checksum, so the data
    // excludes them; a five-byte payload has no data and erases a sector.
    const Bytes data(r.payload.begin() + 4, r.payload.end() - 1);
    if (address < first_writable || address >= Memory::flash_size)
        return nak();
    if (data.empty())
        s.memory.erase_sector(address);
    else
        s.memory.program(address, data);
    return ack();
}

} // namespace

void add_boot_rows(DeviceModel& m)
{
    const Mode boot = Mode::boot_loader;
    // Every row is in boot-loader mode and open on any link.
    const CommandRow rows[] = {
        {0xC0001, Access::open, boot, control},
        {0xC0002, Access::open, boot, boot_read},
        {0xC0003, Access::open, boot, boot_erase},
        {0xC0004, Access::open, boot, boot_program},
        {0xC0005, Access::open, boot, boot_read32},
        {0x10001, Access::open, boot,
         [](DeviceState& s, const Request&) {
             s.hold_boot_loader();
             return Reply::ok();
         }},
        {0x10003, Access::open, boot,
         [](DeviceState& s, const Request& r) {
             // The reset line holds the boot loader; a binary reset restarts the device.
             if (r.form == Request::Form::binary)
                 s.restart();
             else
                 s.hold_boot_loader();
             return Reply::ok();
         }},
        // The boot loader knows the ASCII ping only.
        {0x00000, Access::open, boot,
         [](DeviceState& s, const Request& r) {
             // A binary ping gets no answer.
             if (r.form != Request::Form::ascii)
                 return Reply::none();
             s.hold_boot_loader();
             return Reply::ok();
         }},
    };
    for (const auto& row : rows)
        m.add(row);

    const LineRow lines[] = {
        {"QDK+|ERASE|", boot, erase_sector_line},
        {"ERASE", boot, [](DeviceState&, const Request&) { return ack(); }},
        {"QDK+|PROGRAM|", boot, start_programming},
        {"PROGRAM", boot, start_programming},
        {"QDK+|PROGDSP|", boot, start_programming},
        {"PROGDSP", boot, start_programming},
        {"VERSION", boot,
         [](DeviceState& s, const Request&) { return Reply::raw_text(s.boot_version_text + char(ACK)); }},
        {"QDK+|DUMPMEM|", boot, dump_line},
        {"S", boot, srecord_line},
        {" ", boot,
         [](DeviceState& s, const Request&) {
             // A space holds the loader and sends nothing back.
             s.hold_boot_loader();
             return Reply::none();
         }},
        {"\x1b", boot,
         [](DeviceState& s, const Request&) {
             // ESC leaves programming silently.
             s.boot_programming = false;
             return Reply::none();
         }},
    };
    for (const auto& line : lines)
        m.add(line);
}

} // namespace simdevice
