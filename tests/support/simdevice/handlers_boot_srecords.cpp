// The serial boot loader's S-record forms of all three generations: the
// older loaders' ERASE and their S204 sector records, PROGRAM and PROGDSP in
// both forms, S0 to S9 records, the DSP's place in FLASH and the SRAM window.

#include "support/simdevice/device_model.h"

namespace simdevice {

namespace {

constexpr uint32_t first_writable = 0x2000;

Reply ack() { return Reply::raw_text(std::string(1, char(ACK))); }
Reply nak() { return Reply::raw_text(std::string(1, char(NAK))); }

int address_bytes(char type)
{
    switch (type) {
    case '2':
    case '6':
    case '8': return 3;
    case '3':
    case '7': return 4;
    default: return 2;
    }
}

// The oldest loader names no sector: an ERASE ended without one erases
// everything above the loader itself.
void end_erase(DeviceState& s)
{
    if (!s.srecords.erased_any)
        s.memory.erase(first_writable, Memory::flash_size - first_writable - 1);
    s.srecords.erasing = false;
}

bool write_data(DeviceState& s, uint32_t address, const Bytes& data)
{
    const uint64_t last = uint64_t(address) + data.size() - 1;
    if (address >= sram_first && last <= sram_last) {
        std::copy(data.begin(), data.end(), s.sram.begin() + std::ptrdiff_t(address - sram_start));
        return true;
    }
    // The DSP's words are two bytes apart from the DSP's base in FLASH.
    if (s.srecords.dsp)
        address = address * 2 + 0x10000;
    if (address < first_writable || uint64_t(address) + data.size() > Memory::flash_size)
        return false;
    s.memory.program(address, data);
    return true;
}

Reply srecord(DeviceState& s, const Request& r)
{
    if (!r.problem.empty() || r.payload.size() < 2)
        return nak();
    const char type = r.text[1];
    const size_t head = 1 + size_t(address_bytes(type));
    if (r.payload.size() < head + 1)
        return nak();
    const uint32_t address = get_be(r.payload, 1, head - 1);
    const Bytes data(r.payload.begin() + std::ptrdiff_t(head), r.payload.end() - 1);
    switch (type) {
    case '1':
    case '2':
    case '3':
        if (type == '2' && data.empty()) { // a sector erase record
            if (address < first_writable || address >= Memory::flash_size)
                return nak();
            s.memory.erase_sector(address);
            s.srecords.erased_any = true;
            return ack();
        }
        if (!s.boot_programming || data.empty())
            return nak();
        return write_data(s, address, data) ? ack() : nak();
    case '7':
    case '8':
    case '9':
        if (s.srecords.erasing)
            end_erase(s);
        s.boot_programming = false;
        s.srecords.dsp = false;
        return ack();
    default: return ack(); // a header, a count
    }
}

Handler start(bool dsp)
{
    return [dsp](DeviceState& s, const Request&) {
        if (s.srecords.erasing)
            return nak();
        s.boot_programming = true;
        s.srecords.dsp = dsp;
        return ack();
    };
}

} // namespace

void add_boot_srecord_rows(DeviceModel& m)
{
    const Mode boot = Mode::boot_loader;
    const LineRow lines[] = {
        {"ERASE", boot,
         [](DeviceState& s, const Request&) {
             s.srecords.erasing = true;
             s.srecords.erased_any = false;
             return ack();
         }},
        {"QDK+|PROGRAM|", boot, start(false)},
        {"PROGRAM", boot, start(false)},
        {"QDK+|PROGDSP|", boot, start(true)},
        {"PROGDSP", boot, start(true)},
        {"S", boot, srecord},
        {"\x1b", boot,
         [](DeviceState& s, const Request&) {
             s.boot_programming = false;
             s.srecords = {};
             return Reply::none();
         }},
    };
    for (const auto& line : lines)
        m.add(line);
}

} // namespace simdevice
