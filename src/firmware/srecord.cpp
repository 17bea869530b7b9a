/*
 * Parses and builds S-record text lines. The record type digit sets the address width: types 2, 6
 * and 8 use 6 hex digits, 3 and 7 use 8, and all others use 4. parse checks that the count byte
 * matches the line and that the last byte is the ones' complement of the low byte of the sum of
 * all bytes before it. make_line computes both the count and the checksum the same way.
 */
#include "firmware/srecord.h"

#include "util/quor_utils_text.h"

namespace srecord {
namespace {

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
    // An odd length could not be split into byte pairs.
    if (!looks_like_record(line) || line.size() % 2 != 0)
        return std::nullopt;
    const auto decoded = QuorUtils::hex_bytes(line.substr(2));
    if (!decoded)
        return std::nullopt;
    const std::vector<uint8_t>& pairs = *decoded; // count, address, data, checksum
    Record r;
    r.type = line[1] - '0';
    const size_t address_bytes = size_t(address_digits(r.type)) / 2;
    // The count byte counts the address, data and checksum bytes, which is every byte after
    // itself.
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
    // The address must fit its digits: a type 2 address must be below 0x1000000.
    if (type < 0 || type > 9 || count > kMaxCount || (digits < 8 && address >> (4 * digits) != 0))
        return {};
    std::string line = "S";
    line += char('0' + type);
    line += QuorUtils::int_to_hex(uint32_t(count), 2);
    line += QuorUtils::int_to_hex(address, digits);
    uint32_t sum = uint32_t(count);
    // Each address byte is added separately, as the checksum covers bytes rather than the whole
    // word.
    for (int i = 0; i < digits / 2; ++i)
        sum += address >> (8 * i) & 0xFF;
    for (uint8_t b : data) {
        line += QuorUtils::int_to_hex(b, 2);
        sum += b;
    }
    line += QuorUtils::int_to_hex(uint8_t(255 - sum), 2);
    return line;
}

} // namespace srecord
