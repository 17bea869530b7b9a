/*
 * Writes a 44-byte PCM WAV header and then repeats one prepared sample frame, so a test gets audio
 * of an exact byte length without shipping a file. The frame count is seconds times rate,
 * truncated.
 */
#pragma once
// WAV files made by the tests themselves.

#include <cstdint>
#include <fstream>
#include <string>

namespace testsupport {

// A PCM WAV of `seconds` at `rate` samples a second; every sample frame holds `sample`.
inline void write_wav(const std::string& path, double seconds, uint32_t rate = 8000, uint16_t channels = 1,
                      uint16_t bits = 8, int16_t sample = 0)
{
    const uint32_t frame = channels * bits / 8u;
    const uint32_t frames = uint32_t(seconds * rate);
    const uint32_t data = frames * frame;
    std::ofstream f(path, std::ios::binary);
    const auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    // The RIFF size counts what follows it: 36 more header bytes plus the data. So 3 s of 8 kHz
    // 8-bit mono gives 24000 data bytes and 24036 here.
    u32(36 + data);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * frame);
    u16(uint16_t(frame));
    u16(bits);
    f.write("data", 4);
    u32(data);
    std::string one(frame, '\0');
    for (uint16_t c = 0; c < channels; ++c) {
        if (bits == 16) {
            one[size_t(c) * 2] = char(sample & 0xFF);
            one[size_t(c) * 2 + 1] = char((sample >> 8) & 0xFF);
        } else {
            // 8-bit PCM samples are unsigned, so 0x80 is the silent midpoint.
            one[c] = char(0x80);
        }
    }
    for (uint32_t i = 0; i < frames; ++i)
        f.write(one.data(), std::streamsize(one.size()));
}

} // namespace testsupport
