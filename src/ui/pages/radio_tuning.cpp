/*
 * Converts between a receiver's one-byte stored channel code and the values its tuning boxes show,
 * per band. AM codes count 10 kHz steps from 520 kHz, FM codes count tenths of a MHz from 87.5
 * MHz, and NOAA codes are list items. Both directions clamp to the band's range.
 */
#include "ui/pages/radio_tuning.h"

#include <algorithm>

namespace qdeck {

RadioTuning tuning_of(uint8_t band, uint8_t code)
{
    RadioTuning t;
    switch (band) {
    case kBandAM:
        // For example, code 30 gives 820 kHz, and code 255 is held at 1720.
        t.am_khz = std::min(kAmLowKHz + code * kAmStepKHz, kAmHighKHz);
        break;
    case kBandFM: {
        // For example, code 12 gives 887 tenths, which shows as 88 and 7.
        const int tenths = std::min(kFmTenthsBase + code, kFmHighestTenths);
        t.fm_mhz = tenths / 10;
        t.fm_tenth = tenths % 10;
        break;
    }
    default:
        // Any band other than AM or FM is read as NOAA.
        t.noaa_item = std::min<int>(code, kNoaaChannels - 1);
        break;
    }
    return t;
}

uint8_t code_of(uint8_t band, const RadioTuning& t)
{
    switch (band) {
    case kBandAM:
        return uint8_t((std::clamp(t.am_khz, kAmLowKHz, kAmHighKHz) - kAmLowKHz) / kAmStepKHz);
    case kBandFM:
        return uint8_t(std::clamp(t.fm_mhz * 10 + t.fm_tenth, kFmTenthsBase, kFmHighestTenths) - kFmTenthsBase);
    default:
        return uint8_t(std::clamp(t.noaa_item, 0, kNoaaChannels - 1));
    }
}

// At 87 MHz the tenths start at 5, because the band begins at 87.5.
int lowest_fm_tenth(int fm_mhz) { return fm_mhz <= kFmLowMHz ? kFmTenthsBase % 10 : 0; }

} // namespace qdeck
