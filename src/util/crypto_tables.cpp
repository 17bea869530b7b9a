#include "util/crypto_tables.h"

namespace crypto_tables {
namespace {

// A fixed 64-bit mixer (splitmix64) turns a seed into the table contents at
// compile time, so the tables are the same in every build and on both ends of
// the link.
struct Mixer {
    uint64_t state;
    constexpr uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

constexpr KeyTable make_key_table()
{
    KeyTable t{};
    Mixer m{0x51D3C0DE2048ull};
    for (auto& b : t)
        b = uint8_t(m.next() >> 56);
    return t;
}

// Each row: a shuffle of 1..63, of which the first 32 are kept.
constexpr LogonTable make_logon_table()
{
    LogonTable rows{};
    Mixer m{0x10C0B10C4ull};
    for (auto& row : rows) {
        std::array<uint8_t, 63> pool{};
        for (size_t i = 0; i < pool.size(); ++i)
            pool[i] = uint8_t(i + 1);
        for (size_t i = pool.size() - 1; i > 0; --i) {
            const size_t j = size_t(m.next() % (i + 1));
            const uint8_t tmp = pool[i];
            pool[i] = pool[j];
            pool[j] = tmp;
        }
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = pool[i];
    }
    return rows;
}

constexpr KeyTable key_table_data = make_key_table();
constexpr LogonTable logon_table_data = make_logon_table();

} // namespace

const KeyTable& key_table() { return key_table_data; }
const LogonTable& logon_positions() { return logon_table_data; }

} // namespace crypto_tables
