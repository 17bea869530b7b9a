#pragma once
// The two fixed tables that the program and the device share: the scrambler's
// 2048-byte key table and the logon block's byte positions (4 rows of 32
// distinct positions in 1..63; position 0 carries the slot).

#include <array>
#include <cstddef>
#include <cstdint>

namespace crypto_tables {

inline constexpr size_t key_table_size = 2048;
inline constexpr size_t logon_rows = 4;
inline constexpr size_t logon_row_size = 32;

using KeyTable = std::array<uint8_t, key_table_size>;
using LogonRow = std::array<uint8_t, logon_row_size>;
using LogonTable = std::array<LogonRow, logon_rows>;

const KeyTable& key_table();
const LogonTable& logon_positions();

} // namespace crypto_tables
