#pragma once
// One Motorola S-record line: "S", the type digit, the count of the hex pairs
// that follow, the address (4, 6 or 8 digits by type), the data and the
// checksum (255 minus the sum of every pair from the count on).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace srecord {

struct Record {
    int type = 0;
    uint32_t address = 0;
    std::vector<uint8_t> data;
};

// Address digits of a record type: 4 for S0, S1, S4, S5 and S9, 6 for S2, S6
// and S8, 8 for S3 and S7.
int address_digits(int type);
inline bool is_data(int type) { return type >= 1 && type <= 3; }
inline bool is_end(int type) { return type >= 7; }

// Whether the line reads as a record at all: more than 5 characters, "S" and a digit.
bool looks_like_record(std::string_view line);
// The record of a line that is one exactly: hex digits of either case only, a
// whole number of pairs, the count of the pairs and the checksum right, and
// room for the type's address. Nothing otherwise.
std::optional<Record> parse(std::string_view line);

// The line of a record (upper-case digits); empty when the data do not fit a
// record of that type.
std::string make_line(int type, uint32_t address, std::span<const uint8_t> data);

// The address of the last data byte; the start for a record without data.
// Wide, as an S3 record's data can run past the last 32-bit address.
inline uint64_t last_address(const Record& r)
{
    return r.data.empty() ? r.address : uint64_t(r.address) + r.data.size() - 1;
}

} // namespace srecord
