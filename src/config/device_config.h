#pragma once
// The device record (general-purpose I/O, internal character generator,
// telephone/modem board and second serial port, sent as one block) and the
// station identification message settings.

#include "config/qcall_config_file.h"
#include "config/record_unit.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#pragma pack(push, 1)
struct tGpioConfig {
    uint16_t reserved0;
    uint16_t reserved2;
    uint8_t line_options[14]; // 0..7 each
    uint16_t reserved18;
    uint8_t virtual_controller; // AFSK data to hub-site virtual controllers, 0/1
    uint8_t zone_routing_a;     // 0..2, through the expansion TTL32 card
    uint8_t zone_routing_b;     // 0..2
    uint8_t reserved23;
    uint32_t reserved24;
    uint8_t reserved28[4];
    uint32_t reserved32;
    uint8_t options[4]; // 0..7 each
    uint8_t text[24];   // length-prefixed, capacity 23
};

struct tScgConfig {
    uint8_t enable;       // bit 0 internal, bit 1 external character generator
    uint8_t mode;         // 0..2
    uint8_t colour;       // 0..4
    uint8_t text_line;    // 1..11
    uint8_t repeat;       // 1..9
    uint8_t tune_line;    // 1..11
    uint8_t tune_repeat;  // 1..9
    uint8_t option;       // 1..9
    uint8_t reserved8;
    uint8_t text[15]; // length-prefixed, capacity 14
};

struct tTelcoConfig {
    uint8_t phone_enabled;
    uint8_t modem_enabled;
    uint8_t phone_timeout; // 30..240, a multiple of 5
    uint8_t modem_timeout; // 1..30
    uint8_t rings;         // 1..9
    uint8_t text[19];      // length-prefixed, capacity 18
};

struct tComConfig {
    uint16_t protocol; // 0..8
    uint8_t fixed;     // always 5
    uint8_t baud;      // 2 = 1200 .. 7 = 38400
    uint8_t begin_tag[24]; // length-prefixed, capacity 23 (protocols 6 and 7)
    uint8_t end_tag[24];
    uint8_t reserved[12];
};

struct tDeviceConfig {
    tGpioConfig gpio;
    tScgConfig scg;
    tTelcoConfig telco;
    tComConfig com;
};

struct tMessageSettings {
    uint8_t mode; // 0 not displayed, 1 hourly static caption, 2 hourly crawl
    uint8_t reserved1;
    uint8_t setting2; // 1..12
    uint8_t setting3; // 0..2
    uint8_t setting4; // 1..240
    uint8_t reserved5[7];
    uint8_t text[244]; // length-prefixed
};
#pragma pack(pop)
static_assert(sizeof(tGpioConfig) == 64);
static_assert(offsetof(tGpioConfig, line_options) == 4);
static_assert(offsetof(tGpioConfig, virtual_controller) == 20);
static_assert(offsetof(tGpioConfig, reserved24) == 24);
static_assert(offsetof(tGpioConfig, options) == 36);
static_assert(offsetof(tGpioConfig, text) == 40);
static_assert(sizeof(tScgConfig) == 24);
static_assert(offsetof(tScgConfig, text) == 9);
static_assert(sizeof(tTelcoConfig) == 24);
static_assert(offsetof(tTelcoConfig, text) == 5);
static_assert(sizeof(tComConfig) == 64);
static_assert(offsetof(tComConfig, begin_tag) == 4);
static_assert(offsetof(tComConfig, end_tag) == 28);
static_assert(offsetof(tComConfig, reserved) == 52);
static_assert(sizeof(tDeviceConfig) == 176);
static_assert(offsetof(tDeviceConfig, scg) == 64);
static_assert(offsetof(tDeviceConfig, telco) == 88);
static_assert(offsetof(tDeviceConfig, com) == 112);
static_assert(sizeof(tMessageSettings) == 256);
static_assert(offsetof(tMessageSettings, text) == 12);

namespace device_config {

inline constexpr SectionId kSection{0x56496365, 0x512B6465, 176, 176, 2};        // "VIce" "Q+de"
inline constexpr SectionId kMessageSection{0x74744964, 0x4D736753, 256, 256, 1}; // "ttId" "MsgS"

inline constexpr uint16_t kProtocolLogText = 6;
inline constexpr uint16_t kProtocolNewsFeed = 7;
inline constexpr size_t kCaptionLength = 25; // most characters of a static caption

void set_defaults(tDeviceConfig& rec);
void gpio_set_defaults(tGpioConfig& rec);
void scg_set_defaults(tScgConfig& rec);
void telco_set_defaults(tTelcoConfig& rec);
void com_set_defaults(tComConfig& rec);

void validate(tDeviceConfig& rec);
void gpio_validate(tGpioConfig& rec);
void scg_validate(tScgConfig& rec);
void telco_validate(tTelcoConfig& rec);
void com_validate(tComConfig& rec);

// The record at program start: defaults with a zero COM sub-record.
tDeviceConfig initial_record();

void load_from_site_file(tDeviceConfig& rec, bool& changed, const qcall_config_file::tConfigFileContext& ctx);
qcall_config_file::WriteResult save_to_site_file(tDeviceConfig& rec, bool& changed,
                                                 const qcall_config_file::tConfigFileContext& ctx,
                                                 const std::string& file_name, bool update);

// The 176-byte program payload (each sub-record validated first).
std::vector<uint8_t> to_device(tDeviceConfig& rec);
// A reply of at least 176 bytes; a shorter one changes nothing.
bool from_device(tDeviceConfig& rec, std::span<const uint8_t> reply);
// Older firmware: separate character generator (5 bytes) and telephone (10 bytes) replies.
bool scg_from_device(tDeviceConfig& rec, std::span<const uint8_t> reply);
bool telco_from_device(tDeviceConfig& rec, std::span<const uint8_t> reply);
// The older database's "CHARGENR" (5 bytes) and "Quor TEL" (10 bytes); an
// empty span stands for a missing section. `returned` gets byte 8 of the
// telephone section (0 when it is missing).
void load_legacy(tDeviceConfig& rec, uint8_t& returned, std::span<const uint8_t> chargenr,
                 std::span<const uint8_t> quor_tel);

void message_set_defaults(tMessageSettings& rec);
void message_validate(tMessageSettings& rec);
qcall_config_file::WriteResult message_save_to_site_file(tMessageSettings& rec, bool& changed,
                                                         const qcall_config_file::tConfigFileContext& ctx,
                                                         const std::string& file_name, bool update);

const RecordUnit& record_unit();
// Not part of a full save; written only by the save of changed sections.
const RecordUnit& message_record_unit();

} // namespace device_config
