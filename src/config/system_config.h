#pragma once
// The device's system settings: time zone and clock correction, logging and
// printer switches, the automatic weekly test window, language, EAN handling,
// originator code, station identifier and tune-to text.

#include "config/endec_log_time.h"
#include "config/record_unit.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#pragma pack(push, 1)
struct tSystemConfig {
    uint16_t reserved0;         // always 0
    uint32_t reserved2;         // always 0
    uint16_t time_zone;         // index into the time-zone table
    int16_t clock_correction;   // seconds of drift per week
    uint16_t reserved10;
    uint16_t log_flags;         // bit 0 user activity, bit 1 network devices
    uint8_t printer_mode;       // 0 off, 1 on, 60..120 lines
    uint8_t fixed15;
    uint8_t fixed16;
    uint8_t short_rwt_text;
    uint8_t rwt_all_counties;
    uint8_t rwt_mode;           // 0 disabled, 1 county of license, 2 selected counties
    uint8_t rwt_first_day;      // 1 = Sunday
    uint8_t rwt_last_day;
    uint8_t rwt_first_hour;
    uint8_t rwt_last_hour;
    uint8_t older_firmware_value;
    uint8_t playback_delay;
    uint8_t custom_messages;
    uint8_t reserved27;
    uint8_t language;           // 1 English, 2 Spanish, 3 both
    uint8_t cap_alerts;
    uint8_t ean_united_states;
    uint8_t ean_audio_channel;  // 1..6
    uint16_t fixed32;
    uint8_t fixed34;
    uint8_t fixed35;
    uint8_t national_code;
    uint8_t ean_filter_ignores;
    uint8_t ean_all_equipment;
    uint8_t reserved39[20];
    uint8_t tune_to[9];         // length-prefixed, at most 8
    uint8_t originator[4];      // length-prefixed, 3
    uint8_t station_id[9];      // length-prefixed, 8
    uint8_t text81[63];         // length-prefixed, at most 62; always emptied
    uint8_t text144[32];        // length-prefixed, at most 31
};
#pragma pack(pop)
static_assert(sizeof(tSystemConfig) == 176);
static_assert(offsetof(tSystemConfig, time_zone) == 6);
static_assert(offsetof(tSystemConfig, clock_correction) == 8);
static_assert(offsetof(tSystemConfig, log_flags) == 12);
static_assert(offsetof(tSystemConfig, printer_mode) == 14);
static_assert(offsetof(tSystemConfig, short_rwt_text) == 17);
static_assert(offsetof(tSystemConfig, rwt_mode) == 19);
static_assert(offsetof(tSystemConfig, rwt_last_hour) == 23);
static_assert(offsetof(tSystemConfig, older_firmware_value) == 24);
static_assert(offsetof(tSystemConfig, language) == 28);
static_assert(offsetof(tSystemConfig, ean_audio_channel) == 31);
static_assert(offsetof(tSystemConfig, fixed32) == 32);
static_assert(offsetof(tSystemConfig, national_code) == 36);
static_assert(offsetof(tSystemConfig, ean_all_equipment) == 38);
static_assert(offsetof(tSystemConfig, tune_to) == 59);
static_assert(offsetof(tSystemConfig, originator) == 68);
static_assert(offsetof(tSystemConfig, station_id) == 72);
static_assert(offsetof(tSystemConfig, text81) == 81);
static_assert(offsetof(tSystemConfig, text144) == 144);

namespace system_config {

inline constexpr SectionId kSection{0x456D2B49, 0x53597374, 176, 176, 3}; // "Em+I" "SYst"
inline constexpr size_t kPayloadSize = 176;
inline constexpr uint16_t kTimeZoneCount = endec_log::kTimeZoneCount; // zones 0..16

void set_defaults(tSystemConfig& rec);
void validate(tSystemConfig& rec);

// Applies the upgrades of older stored versions (1..2) to a record read from
// a section of that version; 3 and 4 are taken as they are.
void upgrade_stored(tSystemConfig& rec, uint32_t stored_version);

std::vector<uint8_t> to_device(tSystemConfig& rec);
bool from_device(tSystemConfig& rec, std::span<const uint8_t> reply);
// Older firmware answers with two short replies.
bool from_device_legacy(tSystemConfig& rec, std::span<const uint8_t> first, std::span<const uint8_t> second);

// The payload that sets the device clock.
std::vector<uint8_t> clock_to_device(uint32_t device_seconds, uint16_t time_zone, uint16_t value);

// Older database sections "SYSTEMRC" (57 bytes) and "EAS CNFG" (33 bytes); an
// empty or short span is an absent section. `out_flag` tells whether the older
// program had either output switch on.
void load_legacy(tSystemConfig& rec, uint8_t& out_flag, std::span<const uint8_t> systemrc,
                    std::span<const uint8_t> eas_cnfg);

const RecordUnit& record_unit();

} // namespace system_config
