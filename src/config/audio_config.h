#pragma once
// The device's audio routing, levels and its four receiver slots.

#include "config/qcall_config_file.h"
#include "config/record_unit.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#pragma pack(push, 1)
struct tReceiverEntry {
    uint8_t installed; // 0 none, 1 baseband audio input board, 2 radio receiver board
    uint8_t band;      // 0 AM, 1 FM, 2 weather
    uint8_t channel;   // index within the band
    uint8_t fixed;     // always 4
    uint8_t reserved[4];
};

struct tAudioConfig {
    uint8_t speaker_source; // 0..5 channels, 7 telephone, 15 DSP
    uint8_t output_source;  // 0..5 channels, 6 microphone, 7 telephone, 15 DSP
    uint8_t speaker_volume;
    uint8_t output_volume;
    uint8_t level_853;
    uint8_t level_960;
    uint8_t level_1562;
    uint8_t level_2083;
    uint8_t prompt_volume;
    uint8_t phone_volume;
    uint8_t level;
    uint8_t reserved[21];
    tReceiverEntry receivers[4];
};
#pragma pack(pop)
static_assert(sizeof(tReceiverEntry) == 8);
static_assert(sizeof(tAudioConfig) == 64);
static_assert(offsetof(tAudioConfig, level) == 10);
static_assert(offsetof(tAudioConfig, reserved) == 11);
static_assert(offsetof(tAudioConfig, receivers) == 32);

namespace audio_config {

inline constexpr SectionId kSection{0x6F634647, 0x41754449, 64, 64, 1}; // "ocFG" "AuDI"
inline constexpr uint8_t kKeepUnchanged = 255; // tells the device to leave a part as it is

void set_defaults(tAudioConfig& rec);
void validate(tAudioConfig& rec);

void load_from_site_file(tAudioConfig& rec, bool& changed, const qcall_config_file::tConfigFileContext& ctx);
qcall_config_file::WriteResult save_to_site_file(tAudioConfig& rec, bool& changed,
                                                 const qcall_config_file::tConfigFileContext& ctx,
                                                 const std::string& file_name, bool update);

// The program payload; empty when both parts are kept (nothing to send).
std::vector<uint8_t> to_device(tAudioConfig& rec, bool keep_audio, bool keep_receivers);
// A reply of at least 64 bytes replaces the record; a shorter one changes nothing.
bool from_device(tAudioConfig& rec, std::span<const uint8_t> reply);
// Older firmware answers in two parts: audio (18 bytes) and receivers (16 bytes).
bool from_device_legacy(tAudioConfig& rec, std::span<const uint8_t> first, std::span<const uint8_t> second);
// The older database's "AUDIODAT" (18 bytes) and "EXPAUDIO" (16 bytes); an
// empty span stands for a missing section. The record keeps its defaults
// unless both are there.
void load_legacy(tAudioConfig& rec, bool& changed, std::span<const uint8_t> audiodat,
                 std::span<const uint8_t> expaudio);

const RecordUnit& record_unit();

} // namespace audio_config
