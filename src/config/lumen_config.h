#pragma once
// The video overlay configuration: up to 8 overlay devices the network board
// sends alerts to, and one set of display settings shared by all of them.
// Devices and display settings are 864-byte blocks of one common layout.

#include "config/qcall_config_file.h"
#include "config/record_unit.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Every field sits at its natural alignment, so the layout needs no packing
// (the asserts below prove there is no padding).
struct tLumenBlock {
    uint32_t flags; // device: bit 0 streaming audio; display: bit 1 bold text, bit 3 image on top
    uint32_t address; // IPv4 value, network order
    uint32_t port;
    uint8_t name[32]; // length-prefixed, 31
    uint32_t stream_port;
    uint32_t address_copy;
    uint32_t fixed_8000;
    uint32_t location_count;
    uint32_t locations[32];
    uint8_t text_188[128]; // always "velkorn"
    uint8_t text_316[128]; // always "velkorn"
    uint8_t text_444[128]; // always empty
    uint32_t fixed_572;    // 1
    uint32_t input_trigger; // "Use Input Trigger (GPI-2)"
    uint32_t holdoff_input; // "Use Hold-off Input (GPI-4)"
    uint32_t full_screen;   // "Full screen replacement"
    uint32_t screen_colour; // colour << 8, low byte 255 with full screen
    uint32_t resolution;    // 1 "525", 2 "720", 3 "1080"
    uint32_t fixed_596;     // 0
    uint32_t display_600;   // display: 0
    uint32_t show_static_text; // display: "Show EAS Event Static Text"
    uint8_t text_608[128];  // always empty
    uint32_t fixed_736;     // 1
    uint32_t display_740;   // display: 1
    uint32_t static_position;
    uint32_t crawl_position;
    uint32_t crawl_speed;
    uint32_t display_756; // display: 0
    uint32_t crawl_repeats;
    uint32_t static_font;
    uint32_t static_size;
    uint32_t static_colours[3]; // text, background, edge
    uint32_t crawl_font;
    uint32_t crawl_size;
    uint32_t crawl_colours[4][3]; // watches, warnings, tests, emergencies
    uint32_t show_alert_image;    // "Show EAS Alert Image"
    uint32_t image_x;
    uint32_t image_y;
    uint32_t show_logo; // "Show Station ID Logo"
    uint32_t logo_x;
    uint32_t logo_y;
};
using tLumenDevice = tLumenBlock;
using tLumenDisplay = tLumenBlock;

struct tLumenConfig {
    uint32_t enabled;
    uint32_t count;
    tLumenDevice devices[15]; // only the first 8 are used
    tLumenDisplay display;
};
static_assert(sizeof(tLumenBlock) == 864);
static_assert(offsetof(tLumenBlock, name) == 12);
static_assert(offsetof(tLumenBlock, stream_port) == 44);
static_assert(offsetof(tLumenBlock, location_count) == 56);
static_assert(offsetof(tLumenBlock, locations) == 60);
static_assert(offsetof(tLumenBlock, text_188) == 188);
static_assert(offsetof(tLumenBlock, text_316) == 316);
static_assert(offsetof(tLumenBlock, text_444) == 444);
static_assert(offsetof(tLumenBlock, fixed_572) == 572);
static_assert(offsetof(tLumenBlock, screen_colour) == 588);
static_assert(offsetof(tLumenBlock, display_600) == 600);
static_assert(offsetof(tLumenBlock, text_608) == 608);
static_assert(offsetof(tLumenBlock, fixed_736) == 736);
static_assert(offsetof(tLumenBlock, crawl_speed) == 752);
static_assert(offsetof(tLumenBlock, static_colours) == 772);
static_assert(offsetof(tLumenBlock, crawl_font) == 784);
static_assert(offsetof(tLumenBlock, crawl_colours) == 792);
static_assert(offsetof(tLumenBlock, show_alert_image) == 840);
static_assert(offsetof(tLumenBlock, logo_y) == 860);
static_assert(sizeof(tLumenConfig) == 13832);
static_assert(offsetof(tLumenConfig, display) == 8 + 15 * 864);

namespace lumen_config {

inline constexpr SectionId kSection{0x4F6E4367, 0x4C754D6E, 13832, 13832, 1}; // "OnCg" "LuMn"
inline constexpr int kDevices = 8;
inline constexpr int kDeviceSlots = 15;
inline constexpr uint32_t kBlockSize = 864;
inline constexpr uint32_t kDeviceFlagMask = 0x0F;
inline constexpr uint32_t kDisplayFlagMask = 0x0E;
inline constexpr uint32_t kFlagStreamAudio = 1u << 0;
inline constexpr uint32_t kFlagBoldText = 1u << 1;
inline constexpr uint32_t kFlagImageOnTop = 1u << 3;

// The empty device and the default display settings.
const tLumenBlock& block_template();

void set_defaults(tLumenConfig& rec);
void validate_device(tLumenDevice& device);
void validate_display(tLumenDisplay& display);
void validate(tLumenConfig& rec);

void load_from_site_file(tLumenConfig& rec, bool& changed, const qcall_config_file::tConfigFileContext& ctx);
qcall_config_file::WriteResult save_to_site_file(tLumenConfig& rec, bool& changed,
                                                 const qcall_config_file::tConfigFileContext& ctx,
                                                 const std::string& file_name, bool update);

bool is_used(const tLumenDevice& device); // valid address and a port
// The first of the 8 slots other than `skip` with the address (ports are not compared).
int find_duplicate_address(uint32_t address, const tLumenConfig& rec, int skip);
int store_device(tLumenConfig& rec, const tLumenDevice& device, int slot);
void compact(tLumenConfig& rec);
// Address 255.255.255.255 resets every block, the display settings included.
int delete_device(tLumenConfig& rec, uint32_t address, int slot);

// Device payloads: devices first .. first + devices - 1 of a validated,
// packed copy, each carrying the display settings.
std::vector<uint8_t> to_device(int first, int devices, const tLumenConfig& rec);
std::vector<uint8_t> request(int first, int devices);
// false for a reply shorter than the page. A valid device in slot 0 also
// brings the display settings; an empty slot 0 leaves them as they are.
bool from_device(int first, int devices, std::span<const uint8_t> reply, tLumenConfig& rec);

// The older database's "LUMN DSP" (268 bytes) and "LMN DEVS" (8 rows of 564
// bytes); unless both are there the record keeps its defaults.
inline constexpr size_t kLegacyDisplaySize = 268;
inline constexpr size_t kLegacyDevicesSize = 4512;
void load_legacy(tLumenConfig& rec, std::span<const uint8_t> display, std::span<const uint8_t> devices);

const RecordUnit& record_unit();

} // namespace lumen_config
