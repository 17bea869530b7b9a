#pragma once
// The head-end servers the network board delivers alerts to: EAC servers,
// middleware servers and DCM splicers share one table of 16 slots; each kind
// travels to and from the board as a paged block of its own.

#include "config/qcall_config_file.h"
#include "config/record_unit.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Every field sits at its natural alignment, so the layout needs no packing
// (the asserts below prove there is no padding) and the code lists can be
// handed around as spans.
struct tDvs168Entry {
    uint32_t flags;
    uint32_t address; // IPv4 value, network order
    uint32_t port;
    uint32_t field12; // middleware: message token 1..9; other kinds: a copy of the address
    uint32_t fixed;   // always 8000
    uint32_t location_count;
    uint32_t locations[32]; // county codes; 0xFFFFFFFF marks an empty place
    uint8_t ftp_user[128];     // length-prefixed, 127
    uint8_t ftp_password[64];  // length-prefixed, 63
    uint8_t reserved_text1[32]; // length-prefixed, 31; kept only with kKeepReserved
    uint8_t name[32];          // length-prefixed, 31
    uint8_t reserved_text2[128]; // length-prefixed, 127; kept only with kKeepReserved
};

struct tDvs168List {
    uint32_t enabled; // 1 when at least one slot is used
    uint32_t count;   // used slots
    tDvs168Entry entries[16];
};
static_assert(sizeof(tDvs168Entry) == 536);
static_assert(offsetof(tDvs168Entry, field12) == 12);
static_assert(offsetof(tDvs168Entry, location_count) == 20);
static_assert(offsetof(tDvs168Entry, locations) == 24);
static_assert(offsetof(tDvs168Entry, ftp_user) == 152);
static_assert(offsetof(tDvs168Entry, ftp_password) == 280);
static_assert(offsetof(tDvs168Entry, reserved_text1) == 344);
static_assert(offsetof(tDvs168Entry, name) == 376);
static_assert(offsetof(tDvs168Entry, reserved_text2) == 408);
static_assert(sizeof(tDvs168List) == 8584);
static_assert(offsetof(tDvs168List, entries) == 8);

namespace dvs168_config {

inline constexpr SectionId kSection{0x73313638, 0x53614476, 8584, 8584, 1}; // "s168" "SaDv"
inline constexpr int kSlots = 16;
inline constexpr int kMaxPerKind = 8; // the board takes at most 8 servers of each kind
inline constexpr uint32_t kDefaultPort = 4098;
inline constexpr uint32_t kFixedValue = 8000;

// Flag bits.
inline constexpr uint32_t kFlagTextProtocol = 1u << 0;
inline constexpr uint32_t kFlagUseEasDuration = 1u << 1;
inline constexpr uint32_t kFlagFtpRecipient = 1u << 2;
inline constexpr uint32_t kFlagTextWithEan = 1u << 3;
inline constexpr uint32_t kFlagDisableEomAbort = 1u << 4;
inline constexpr uint32_t kFlagDcmSplicer = 1u << 29;
inline constexpr uint32_t kFlagMiddleware = 1u << 30;
inline constexpr uint32_t kFlagKeepReserved = 1u << 31;
inline constexpr uint32_t kFlagMask = 0xE000001F;
inline constexpr uint32_t kDeviceFlagMask = 0x1F; // what travels to the board

// The template of every free slot.
const tDvs168Entry& empty_entry();

void set_defaults(tDvs168List& rec);
void validate_entry(tDvs168Entry& entry);
void validate(tDvs168List& rec);

void load_from_site_file(tDvs168List& rec, bool& changed, const qcall_config_file::tConfigFileContext& ctx);
qcall_config_file::WriteResult save_to_site_file(tDvs168List& rec, bool& changed,
                                                 const qcall_config_file::tConfigFileContext& ctx,
                                                 const std::string& file_name, bool update);

// A slot is used when its address is valid and its port not 0.
bool is_used(const tDvs168Entry& entry);
bool is_eac_server(const tDvs168Entry& entry);
bool is_middleware_server(const tDvs168Entry& entry);
bool is_dcm_splicer(const tDvs168Entry& entry);

// The first slot other than `skip` with the address and port (low 16 bits);
// -1 for an invalid address or port, or when there is none.
int find_by_address(const tDvs168List& rec, int skip, uint32_t address, uint32_t port);
// Stores at `index` (0..15), else over the slot with the same address and
// port, else in the first free slot; -1 when invalid or full.
int put_entry(tDvs168List& rec, const tDvs168Entry& entry, int index);
void compact(tDvs168List& rec);
// Address 255.255.255.255 empties every slot (result 0); an index 0..15 empties
// that slot; else every slot with the address and port (result the last, -1
// when none). The list is then compacted and recounted.
int delete_entry(tDvs168List& rec, uint32_t address, uint32_t port, int index);

// Slot numbers of the first 8 used slots of a kind, in slot order.
std::vector<int> list_eac_servers(const tDvs168List& rec);
std::vector<int> list_middleware_servers(const tDvs168List& rec);
std::vector<int> list_dcm_splicers(const tDvs168List& rec);
// The used slots of a kind, 8 at most; 0 when the record counts none.
int count_eac_servers(const tDvs168List& rec);
int count_middleware_servers(const tDvs168List& rec);
int count_dcm_splicers(const tDvs168List& rec);

// Device entry sizes.
inline constexpr uint32_t kEacEntrySize = 568;
inline constexpr uint32_t kMiddlewareEntrySize = 180;
inline constexpr uint32_t kDcmEntrySize = 624;

// Program payloads: entries first .. first + entries - 1 of `list` (the slot
// numbers from the list routine, so the page is always packed); empty when the
// page holds no entry and is not the first.
std::vector<uint8_t> eac_servers_to_device(int first, int entries, const std::vector<int>& list,
                                           const tDvs168List& rec);
std::vector<uint8_t> dcm_splicers_to_device(int first, int entries, const std::vector<int>& list,
                                            const tDvs168List& rec);
// One first page with every (at most 8) middleware server of the list.
std::vector<uint8_t> middleware_servers_to_device(const std::vector<int>& list, const tDvs168List& rec);

std::vector<uint8_t> eac_servers_request(int first, int entries);
std::vector<uint8_t> dcm_splicers_request(int first, int entries);
std::vector<uint8_t> middleware_servers_request();

// Decoders of the query replies. `write_slot` is the slot the next valid
// entry goes to; it advances with every valid entry and is kept by the caller
// across the passes and kinds of one download (start at 0), so no decoded
// server lands on another. An invalid entry (address 0 or 255.255.255.255,
// port outside 1..65535) does not advance it. Decoding stops at slot 16.
//
// EAC servers: -1 for a first entry of 16 or more or a short reply; else the
// device's total count (reply byte 7) on the first page, 0 on later pages.
int eac_servers_from_device(int first, int entries, std::span<const uint8_t> reply, tDvs168List& rec,
                            int& write_slot);
// DCM splicers, the same with 624-byte entries; on the first page at most the
// device's count is decoded.
int dcm_splicers_from_device(int first, int& write_slot, int entries, tDvs168List& rec,
                             std::span<const uint8_t> reply);
// Middleware servers: -1 below 1448 bytes; else the number of entries read
// (the device's count, cut to 8 and to the slots left).
int middleware_servers_from_device(int& write_slot, std::span<const uint8_t> reply, tDvs168List& rec);

// The older database's "DVS-168" section (16 slots of 536 bytes, the same
// layout); a shorter or empty span stands for a missing section and leaves the
// defaults.
inline constexpr size_t kLegacySectionSize = 8576;
void load_legacy(tDvs168List& rec, std::span<const uint8_t> section);

const RecordUnit& record_unit();

} // namespace dvs168_config
