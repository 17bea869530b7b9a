/*
 * Builds the byte payloads of boot-loader frames, the serial command lines framed by SOH and EOT,
 * and S2 records. Multi-byte fields are big-endian, and addresses are 24-bit except in the 32-bit
 * read. Most builders accept only addresses in 0x2000..0x1FFFFF and transfers of up to 4096 bytes,
 * returning an empty result otherwise. The functions share no state. The two that read from a file
 * take data from its current position, so calls must follow the file's order.
 */
#include "firmware/boot_commands.h"

#include "util/byte_order.h"

namespace boot_commands {
namespace {

constexpr uint32_t flash_first = 0x2000;
constexpr uint32_t flash_end = 0x200000;
constexpr int max_transfer = 4096;
constexpr size_t max_s2_data = 251;

// The top byte of the 32-bit value is dropped.
void put_u24(Bytes& b, size_t off, uint32_t v)
{
    b[off] = uint8_t(v >> 16);
    b[off + 1] = uint8_t(v >> 8);
    b[off + 2] = uint8_t(v);
}

bool in_flash(uint32_t address) { return address >= flash_first && address < flash_end; }

void append_hex(std::string& out, uint32_t v, int digits)
{
    static const char hex[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i)
        out += hex[(v >> (4 * i)) & 0xF];
}

std::string framed(std::string_view body)
{
    std::string s(1, char(coms::SOH));
    s += body;
    s += char(coms::EOT);
    return s;
}

} // namespace

Bytes build_ping() { return {0x00, 0x00, 'P', 'I'}; }
Bytes build_hold() { return {0x00, 0x00, 0x55, 0xAA}; }
Bytes build_version_read() { return {'V', 'R', 0, 0, 0, 0, 0, 0}; }

// Layout: 'M' 'R', the length, a zero byte, then the address. Example: address 0x12345 with length
// 256 gives 4D 52 01 00 00 01 23 45.
Bytes build_memory_read(uint32_t address, int length)
{
    if (!in_flash(address) || length < 2 || length > max_transfer)
        return {};
    Bytes b{'M', 'R', 0, 0, 0, 0, 0, 0};
    bytes::put_be16(b, 2, uint16_t(length));
    put_u24(b, 5, address);
    return b;
}

// This builder does no range check, and byte 2 stays zero.
Bytes build_dump_request(uint32_t address, uint32_t length)
{
    Bytes b(6, 0);
    bytes::put_be16(b, 0, uint16_t(length));
    put_u24(b, 3, address);
    return b;
}

// The sum is done in 64 bits, so it cannot wrap, and the end must stay below 0x200000. A length of
// 0 is accepted. Example: 0x2000 with length 0x1000 gives 00 00 20 00 00 00 10 00.
Bytes build_flash_erase(uint32_t address, int64_t length)
{
    if (address < flash_first || length < 0 || int64_t(address) + length >= flash_end)
        return {};
    Bytes b(8, 0);
    put_u24(b, 1, address);
    put_u24(b, 5, uint32_t(length));
    return b;
}

// The header is a zero byte, the 24-bit address and the 16-bit length, followed by the data.
Bytes build_flash_program(uint32_t address, int length, std::span<const uint8_t> data)
{
    if (!in_flash(address) || length < 2 || length > max_transfer || data.size() < size_t(length))
        return {};
    Bytes b(6, 0);
    put_u24(b, 1, address);
    bytes::put_be16(b, 4, uint16_t(length));
    b.insert(b.end(), data.begin(), data.begin() + length);
    return b;
}

// The length field holds the bytes actually read, so a short read near the end of the file sends
// fewer bytes. A failed read still writes the header with a length of 0.
int read_flash_program(uint32_t address, int length, QuorUtils::FileHandle file, std::span<uint8_t> buffer)
{
    if (!in_flash(address) || length < 2 || length > max_transfer || buffer.size() < size_t(length) + 6)
        return 0;
    buffer[0] = 0;
    buffer[1] = uint8_t(address >> 16);
    buffer[2] = uint8_t(address >> 8);
    buffer[3] = uint8_t(address);
    const int64_t got = QuorUtils::file_read(file, buffer.subspan(6, size_t(length)), 0, QuorUtils::from_current);
    const int count = got > 0 ? int(got) : 0;
    bytes::put_be16(buffer, 4, uint16_t(count));
    return count;
}

// The end, address + length, must stay below 0x4000000. Bytes 4..5 stay zero.
Bytes build_memory_read32(uint32_t address, int length)
{
    if (length < 1 || length > max_transfer || uint64_t(address) + uint64_t(length) >= 0x4000000)
        return {};
    Bytes b(8, 0);
    bytes::put_be32(b, 0, address);
    bytes::put_be16(b, 6, uint16_t(length));
    return b;
}

// `count` only gates the result; the value comes from the reply bytes.
int word_from_text(int count, std::span<const uint8_t> reply)
{
    if (count < 2 || reply.size() < 2)
        return -1;
    return reply[0] << 8 | reply[1];
}

// The byte count is the data plus 3 address bytes plus 1 checksum byte. The checksum is the ones'
// complement of the low byte of the sum of the count, the address bytes and the data. Example:
// data {0x01} at 0x002000 gives a count of 5 and a sum of 0x26, so the record is "S20500200001D9".
std::string build_s2_line(uint32_t address, std::span<const uint8_t> data)
{
    if (data.empty() || data.size() > max_s2_data || !in_flash(address))
        return {};
    const uint32_t length = uint32_t(data.size()) + 4;
    uint32_t sum = length + (address >> 16 & 0xFF) + (address >> 8 & 0xFF) + (address & 0xFF);
    std::string line = "S2";
    append_hex(line, length, 2);
    append_hex(line, address, 6);
    for (uint8_t b : data) {
        append_hex(line, b, 2);
        sum += b;
    }
    append_hex(line, uint8_t(255 - sum), 2);
    return line;
}

// A short read gives a shorter record, and `bytes_out` tells the caller how far the address moves.
bool build_s2_record(int count, uint32_t address, QuorUtils::FileHandle file, std::string& line, int& bytes_out)
{
    line.clear();
    bytes_out = 0;
    if (count < 1 || count > int(max_s2_data) || !in_flash(address))
        return false;
    Bytes data(static_cast<size_t>(count), 0);
    const int64_t got = QuorUtils::file_read(file, data, 0, QuorUtils::from_current);
    if (got <= 0)
        return false;
    data.resize(size_t(got));
    line = build_s2_line(address, data);
    bytes_out = int(got);
    return true;
}

// The count is fixed at 4: three address bytes plus the checksum, with no data. The address is not
// range-checked. Example: 0x010000 has a sum of 5, giving "S204010000FA".
std::string build_s2_erase_record(uint32_t sector_address)
{
    const uint32_t sum = 4 + (sector_address >> 16 & 0xFF) + (sector_address >> 8 & 0xFF) + (sector_address & 0xFF);
    std::string line = "S204";
    append_hex(line, sector_address & 0xFFFFFF, 6);
    append_hex(line, uint8_t(255 - sum), 2);
    return line;
}

// The "QDK+|" forms serve newer boot loaders, and the plain words serve the older ones.
std::string line_btldr() { return framed("QDK+|BTLDR|"); }
std::string line_reset() { return framed("QDK+|RESET|"); }
std::string line_erase_old() { return framed("ERASE"); }
std::string line_program() { return framed("QDK+|PROGRAM|"); }
std::string line_program_old() { return framed("PROGRAM"); }
std::string line_progdsp() { return framed("QDK+|PROGDSP|"); }
std::string line_progdsp_old() { return framed("PROGDSP"); }
std::string line_version() { return framed("VERSION"); }

// Example: 0x4000 gives "QDK+|ERASE|004000" between SOH and EOT.
std::string line_erase_sector(uint32_t sector_address)
{
    std::string body = "QDK+|ERASE|";
    append_hex(body, sector_address & 0xFFFFFF, 6);
    return framed(body);
}

// The address and length run on with no separator: 0x1000 with length 256 gives
// "QDK+|DUMPMEM|0010000100".
std::string line_dump(uint32_t address, uint32_t length)
{
    std::string body = "QDK+|DUMPMEM|";
    append_hex(body, address & 0xFFFFFF, 6);
    append_hex(body, length & 0xFFFF, 4);
    return framed(body);
}

// An ACK anywhere in the reply counts, whatever else the reply holds.
bool line_accepted(std::string_view reply) { return reply.find(char(coms::ACK)) != std::string_view::npos; }

// A reply with neither a NAK nor an ESC, including an empty one, does not count as failed.
bool dump_reply_failed(std::string_view reply)
{
    return reply.find(char(coms::NAK)) != std::string_view::npos ||
           reply.find(char(coms::ESC)) != std::string_view::npos;
}

} // namespace boot_commands
