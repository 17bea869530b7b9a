#pragma once
// A receiver's tuning as the Radios page shows it and as its entry stores it.

#include <cstdint>

namespace qdeck {

enum RadioBand : uint8_t { kBandAM = 0, kBandFM = 1, kBandNOAA = 2 };

inline constexpr int kAmLowKHz = 520, kAmHighKHz = 1720, kAmStepKHz = 10;
inline constexpr int kFmLowMHz = 87, kFmHighMHz = 107;
inline constexpr int kFmTenthsBase = 875; // code 0 is 87.5 MHz
inline constexpr int kFmHighestTenths = 1079; // 107.9 MHz
inline constexpr int kNoaaChannels = 7;
inline constexpr uint8_t kBoardRadio = 2; // radio receiver board

struct RadioTuning {
    int am_khz = kAmLowKHz;
    int fm_mhz = kFmLowMHz;
    int fm_tenth = 5;
    int noaa_item = 0;
};

// What the boxes show for a stored band and code.
RadioTuning tuning_of(uint8_t band, uint8_t code);
// The code the boxes give for a band.
uint8_t code_of(uint8_t band, const RadioTuning& t);
// The lowest tenth the FM tenth box offers beside the whole MHz shown.
int lowest_fm_tenth(int fm_mhz);

} // namespace qdeck
