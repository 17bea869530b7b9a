#include "firmware/srecord.h"

namespace srecord {
namespace {

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

void append_hex(std::string& out, uint32_t value, int digits)
{
    static const char hex[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i)
        out += hex[(value >> (4 * i)) & 0xF];
}

constexpr size_t kMaxCount = 255;

} // namespace

int address_digits(int type)
{
    switch (type) {
    case 2:
    case 6:
    case 8: return 6;
    case 3:
    case 7: return 8;
    default: return 4;
    }
}

bool looks_like_record(std::string_view line)
{
    return line.size() > 5 && line[0] == 'S' && line[1] >= '0' && line[1] <= '9';
}

std::optional<Record> parse(std::string_view line)
{
    if (!looks_like_record(line) || line.size() % 2 != 0)
        return std::nullopt;
    std::vector<uint8_t> pairs; // count, address, data, checksum
    pairs.reserve((line.size() - 2) / 2);
    for (size_t i = 2; i < line.size(); i += 2) {
        const int high = hex_digit(line[i]), low = hex_digit(line[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        pairs.push_back(uint8_t(high << 4 | low));
    }
    Record r;
    r.type = line[1] - '0';
    const size_t address_bytes = size_t(address_digits(r.type)) / 2;
    if (pairs[0] != pairs.size() - 1 || pairs.size() < 2 + address_bytes)
        return std::nullopt;
    uint8_t sum = 0;
    for (size_t i = 0; i + 1 < pairs.size(); ++i)
        sum = uint8_t(sum + pairs[i]);
    if (uint8_t(255 - sum) != pairs.back())
        return std::nullopt;
    for (size_t i = 0; i < address_bytes; ++i)
        r.address = r.address << 8 | pairs[1 + i];
    r.data.assign(pairs.begin() + std::ptrdiff_t(1 + address_bytes), pairs.end() - 1);
    return r;
}

std::string make_line(int type, uint32_t address, std::span<const uint8_t> data)
{
    const int digits = address_digits(type);
    const size_t count = size_t(digits) / 2 + data.size() + 1;
    if (type < 0 || type > 9 || count > kMaxCount || (digits < 8 && address >> (4 * digits) != 0))
        return {};
    std::string line = "S";
    line += char('0' + type);
    append_hex(line, uint32_t(count), 2);
    append_hex(line, address, digits);
    uint32_t sum = uint32_t(count);
    for (int i = 0; i < digits / 2; ++i)
        sum += address >> (8 * i) & 0xFF;
    for (uint8_t b : data) {
        append_hex(line, b, 2);
        sum += b;
    }
    append_hex(line, uint8_t(255 - sum), 2);
    return line;
}

} // namespace srecord
