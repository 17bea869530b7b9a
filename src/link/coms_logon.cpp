#include "config/crypto_tables.h"
#include "link/coms.h"
#include "platform/clock.h"

#include <fstream>

namespace coms {
namespace {

// 64 bytes of the given file at an offset taken from the tick count; empty when
// the file is missing or too short there.
Bytes read_filler(const std::string& file, uint32_t seed)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    Bytes b(logon_block_size);
    in.seekg(std::streamoff(seed & 0x3FFFF));
    in.read(reinterpret_cast<char*>(b.data()), std::streamsize(b.size()));
    if (!in || size_t(in.gcount()) != b.size())
        return {};
    return b;
}

} // namespace

Bytes build_login_block(int slot, const std::string& filler_file, std::string_view password)
{
    if (password.empty() || slot < 0 || slot > 3)
        return {};
    const size_t n = std::min<size_t>(password.size(), crypto_tables::logon_row_size);
    Bytes block = read_filler(filler_file, platform::program_clock().now_ms());
    if (block.size() != logon_block_size)
        block.assign(logon_block_size, 0);
    const auto& row = crypto_tables::logon_positions()[size_t(slot)];
    block[0] = uint8_t(slot);
    for (size_t i = 0; i < n; ++i)
        block[row[i]] = uint8_t(password[i]);
    if (n < row.size())
        block[row[n]] = 0;
    return block;
}

} // namespace coms
