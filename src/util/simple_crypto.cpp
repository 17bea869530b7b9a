/*
 * XORs each byte with the XOR of two key-table entries 1024 apart. The index starts at the key's
 * low 10 bits and wraps within 0..1023. The string and buffer functions only adapt their arguments
 * to scramble, and each unscramble function is the matching scramble function.
 */
#include "util/simple_crypto.h"

#include "util/crypto_tables.h"

namespace simple_crypto {

void scramble(uint16_t key, std::span<uint8_t> data)
{
    const auto& t = crypto_tables::key_table();
    size_t i = key & 0x3FF;
    for (auto& b : data) {
        // As read here, the key table holds at least 2048 entries.
        b ^= uint8_t(t[i] ^ t[1024 + i]);
        i = (i + 1) & 0x3FF;
    }
}

void scramble_string(uint16_t key, std::string& text)
{
    scramble(key, std::span(reinterpret_cast<uint8_t*>(text.data()), text.size()));
}

void unscramble_string(uint16_t key, std::string& text) { scramble_string(key, text); }

void scramble_buffer(uint16_t key, int length, uint8_t* buffer)
{
    // A null buffer is also ignored, like a length below 1.
    if (length < 1 || !buffer)
        return;
    scramble(key, std::span(buffer, size_t(length)));
}

void unscramble_buffer(uint16_t key, int length, uint8_t* buffer) { scramble_buffer(key, length, buffer); }

} // namespace simple_crypto
