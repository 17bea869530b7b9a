#pragma once
// The device's user accounts: up to 32 users, entry 0 always a usable account.

#include "config/qcall_config_file.h"
#include "config/record_unit.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t kUserLocations = 4;

#pragma pack(push, 1)
struct tUserEntry {
    uint16_t id;          // 500..999
    uint16_t interfaces;  // bits: onboard menu, serial, modem, telephone, Ethernet
    uint16_t permissions; // bits 0-3 configuration, 4 system tests, 5-6 EAS alerts, 7 messaging
    uint16_t options;     // 0..31
    uint8_t pin[10];      // length-prefixed, capacity 9; digits
    uint8_t password[32]; // length-prefixed, capacity 31
    uint8_t name[32];     // length-prefixed, capacity 31
    uint32_t locations[kUserLocations]; // FIPS codes
    uint8_t device_data[16];
    uint8_t reserved[10];
    uint32_t key; // scramble key of the entry (site file only)
};

struct tUserTable {
    uint8_t count; // usable users: entry 0 plus the usable entries 1..31
    uint8_t reserved;
    uint8_t pin_length;  // 4..8
    uint8_t text_length; // name and password length, 4..31
    tUserEntry entries[32];
};
#pragma pack(pop)
static_assert(sizeof(tUserEntry) == 128);
static_assert(offsetof(tUserEntry, pin) == 8);
static_assert(offsetof(tUserEntry, password) == 18);
static_assert(offsetof(tUserEntry, name) == 50);
static_assert(offsetof(tUserEntry, locations) == 82);
static_assert(offsetof(tUserEntry, device_data) == 98);
static_assert(offsetof(tUserEntry, reserved) == 114);
static_assert(offsetof(tUserEntry, key) == 124);
static_assert(sizeof(tUserTable) == 4100);
static_assert(offsetof(tUserTable, entries) == 4);

namespace user_config {

inline constexpr SectionId kSection{0x61635453, 0x70704C45, 4100, 4100, 1}; // "acTS" "ppLE"
inline constexpr int kEntries = 32;
inline constexpr uint16_t kFirstId = 500, kLastId = 999;
inline constexpr size_t kMinText = 4;     // fewest valid characters of a PIN, password or name
inline constexpr size_t kPinChecked = 8;  // characters of a PIN that are looked at
inline constexpr size_t kTextChecked = 31;
inline constexpr size_t kScrambledSize = offsetof(tUserEntry, key);
inline constexpr size_t kLegacyRecordSize = 72;
inline constexpr int kLegacyRecords = 24;
inline constexpr char kAllUsers[] = "All Users";

void set_defaults(tUserTable& table);
void default_user(tUserEntry& entry);
// Cuts the PIN, password and name to their valid prefix; an entry that is not
// usable is cleared whole.
bool validate_entry(tUserEntry& entry);
void validate(tUserTable& table);
bool entry_usable(const tUserEntry& entry);
size_t check_pin(std::string_view text);
size_t check_text(std::string_view text);
uint16_t next_free_id(const tUserTable& table);

// The site file keeps each entry scrambled under its own key; the changed
// flag is left to the users page and the users query.
void load_from_site_file(tUserTable& table, const qcall_config_file::tConfigFileContext& ctx);
qcall_config_file::WriteResult save_to_site_file(tUserTable& table, const qcall_config_file::tConfigFileContext& ctx,
                                                 const std::string& file_name, bool update);

// Paged users block: first 0..31, count 1..31; empty / false out of range.
std::vector<uint8_t> to_device_page(int first, int count, tUserTable& table);
bool from_device_page(int first, int count, tUserTable& table, std::span<const uint8_t> reply);

std::string user_list_text(int count, std::span<const uint32_t> ids, const tUserTable& table);
int find_user(uint32_t id, std::string_view name, std::string_view pin, const tUserTable& table,
              std::string_view password);
int find_duplicate(uint32_t id, std::string_view name, std::string_view pin, int skip, const tUserTable& table,
                   std::string_view password);
int put_user(tUserEntry entry, tUserTable& table, int index);
// A user that is not found leaves the table unchanged.
void delete_user(int index, uint32_t id, std::string_view pin, tUserTable& table, std::string_view password);
void compact(tUserTable& table);

// An older firmware's telephone user k (0..23) becomes entry k + 1; entry 0
// stays the administrator.
bool entry_from_legacy(int k, tUserTable& table, std::span<const uint8_t> record);
// The older database's "TELUSERS" (24 records of 72 bytes; an empty span
// stands for a missing section). `ids[k]` gets the id given to record k, 0
// when the record was not taken.
void load_legacy(tUserTable& table, std::array<uint32_t, kEntries>& ids, std::span<const uint8_t> telusers);

const RecordUnit& record_unit();

} // namespace user_config
