#pragma once
// Hides bytes from casual reading: each byte is combined with two key-table
// bytes chosen by a 16-bit key (only its low 10 bits pick the start). The
// operation is its own inverse; the scramble and unscramble names only say
// what the caller means.

#include <cstdint>
#include <span>
#include <string>

namespace simple_crypto {

void scramble_string(uint16_t key, std::string& text);
void unscramble_string(uint16_t key, std::string& text);

// A length below 1 does nothing.
void scramble_buffer(uint16_t key, int length, uint8_t* buffer);
void unscramble_buffer(uint16_t key, int length, uint8_t* buffer);

void scramble(uint16_t key, std::span<uint8_t> data);

} // namespace simple_crypto
