/*
 * Builds the 64-byte logon block: random filler, the slot in byte 0, and the password's characters
 * placed at the positions the slot's table row lists.
 */
#include "util/crypto_tables.h"
#include "util/quor_utils_filler.h"
#include "link/coms.h"
#include "platform/clock.h"

#include <algorithm>

namespace coms {

Bytes build_login_block(int slot, const std::string& filler_file, std::string_view password)
{
    if (password.empty() || slot < 0 || slot > 3)
        return {};
    // A password longer than the row is cut to the row's length.
    const size_t n = std::min<size_t>(password.size(), crypto_tables::logon_row_size);
    Bytes block = QuorUtils::read_random_bytes(platform::program_clock().now_ms(), logon_block_size, filler_file);
    // A short or failed filler read falls back to all zeros.
    if (block.size() != logon_block_size)
        block.assign(logon_block_size, 0);
    const auto& row = crypto_tables::logon_positions()[size_t(slot)];
    block[0] = uint8_t(slot);
    for (size_t i = 0; i < n; ++i)
        block[row[i]] = uint8_t(password[i]);
    // Marks the password's end only when it is shorter than the row.
    if (n < row.size())
        block[row[n]] = 0;
    return block;
}

} // namespace coms
