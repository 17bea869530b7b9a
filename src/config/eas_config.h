#pragma once
// The event table: one setting per EAS event code the device knows (62 codes,
// the last two replaceable by user-defined codes), and the built-in table that
// names every code and gives its default settings.

#include "config/record_unit.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#pragma pack(push, 1)
struct tEventEntry {
    uint8_t code[4];           // length-prefixed, 3 characters
    uint8_t mode;              // bit 0 enabled; bit 1 set whenever the byte is not 0
    uint8_t event_class;       // fixed per event
    uint8_t reserved_setting;  // 1 after validation
    uint8_t alert_type;        // 0 Watch, 1 Warning, 2 Statement, 3 Emergency
    uint8_t display_mode;      // 0 All Channels, 1 Tune-To Message
    uint8_t option;            // low four bits
    uint8_t reserved10;
    uint8_t priority;          // 0..15
    uint8_t custom;            // 1: user-defined code (events 60 and 61 only)
    uint8_t reserved_text[11]; // length-prefixed, at most 10; always empty
};

struct tEventTable {
    tEventEntry entries[64];
};
#pragma pack(pop)
static_assert(sizeof(tEventEntry) == 24);
static_assert(offsetof(tEventEntry, mode) == 4);
static_assert(offsetof(tEventEntry, alert_type) == 7);
static_assert(offsetof(tEventEntry, priority) == 11);
static_assert(offsetof(tEventEntry, custom) == 12);
static_assert(offsetof(tEventEntry, reserved_text) == 13);
static_assert(sizeof(tEventTable) == 1536);

// One row of the built-in event table.
struct tEventDefault {
    std::string_view code;
    uint8_t event_class;
    uint8_t alert_type;
    uint8_t priority;
    std::string_view article; // "a" or "an"
    std::string_view name;
};

namespace eas_config {

inline constexpr int kEventCount = 62;     // events 0..61
inline constexpr int kEntryCount = 64;     // entries 62 and 63 carry no event
inline constexpr int kFirstLocalAccess = 53;
inline constexpr int kFirstCustom = 60;    // events 60 and 61 may carry user-defined codes
inline constexpr int kAll = -1;            // index: every event
inline constexpr SectionId kSection{0x56656E54, 0x65417345, 1536, 1488, 1}; // "VenT" "eAsE"
inline constexpr size_t kPayloadSize = 1536;
inline constexpr size_t kOlderReplySize = 84;      // per-event reply of older firmware
inline constexpr size_t kLegacyRowSize = 98;
inline constexpr size_t kLegacySectionSize = 6076; // "EVENTSDB": 62 rows

extern const std::array<tEventDefault, kEventCount> EventDefaults;

// With an index 0..63 only that entry, otherwise events 0..61.
void set_defaults(tEventTable& rec, int index = kAll);
void validate(tEventTable& rec, int index = kAll);
// Every entry: events 0..61 to their defaults, entries 62 and 63 zero.
void set_all_defaults(tEventTable& rec);

// Index of a three-character code: the built-in table first, then the
// user-defined codes of entries 60 and 61; -1 when none.
int find_event_code(const tEventTable& rec, std::string_view code);
// Display name of an event (a user-defined code names itself); empty when unknown.
std::string event_name(const tEventTable& rec, std::string_view code, int index);

std::vector<uint8_t> to_device(tEventTable& rec);
bool from_device(tEventTable& rec, std::span<const uint8_t> reply);
// Older firmware answers one event per query.
bool event_from_device(int index, std::span<const uint8_t> reply, tEventTable& rec);

// Older database: the rows of "EVENTSDB" into the table; false (table untouched)
// when fewer than 62 rows are there.
bool convert_legacy_entries(std::span<const uint8_t> rows, tEventTable& rec);
// Defaults, then the rows when the section is there.
void load_legacy(tEventTable& rec, std::span<const uint8_t> eventsdb);

// The event editor's work buffer.
void clear_work_buffer(tEventTable& work);

const RecordUnit& record_unit();

} // namespace eas_config
