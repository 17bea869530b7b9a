#pragma once
// The SCTE-18 recipients the network board sends cable emergency alert
// messages to: 64 entries, each with its transport, channel references,
// exception channels, serviced locations and up to four private descriptors.

#include "config/qcall_config_file.h"
#include "config/record_unit.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Every field sits at its natural alignment, so the layout needs no packing
// (the asserts below prove there is no padding).
struct tScte18Exception {
    uint16_t kind;   // 1 in-band reference, 2 out-of-band
    uint16_t first;  // in-band: major channel; out-of-band: OOB source ID
    uint16_t second; // in-band: minor channel; out-of-band: 0
};

// Descriptor slot: the kind follows from identifier and length.
struct tScte18Descriptor {
    uint16_t identifier;
    uint16_t length;
    uint8_t data[268];
};

struct tScte18Entry {
    uint8_t flags; // bit 5 vendor descriptor first, bit 6 "Disable Abort Messages"
    uint8_t reserved[3];
    uint32_t address; // IPv4 value, network order
    uint16_t port;
    uint16_t pid;
    uint16_t packet_size;
    uint8_t transport; // 0 "UDP MPEG Packets", 1 "TCP Raw MPEG Table", 2 "DOCSIS Set-top Gateway"
    uint8_t repeat_rate;
    uint16_t details_source_id;
    uint16_t details_major;
    uint16_t details_minor;
    uint16_t audio_source_id;
    uint8_t discontinuity;      // "Use Discontinuity Indicator"
    uint8_t send_twice;         // "Send message twice"
    uint8_t exclude_start_time; // "Exclude Event start time"
    uint8_t exclude_crawl_text; // "Exclude crawl text"
    uint8_t audio_duration;     // "Determine duration from the audio"
    uint8_t initial_repeats;    // repeats of a new message, 0..7
    uint8_t group;              // settings group 1..31, 0 none
    uint8_t location_count;
    uint32_t locations[32];
    uint16_t exception_count;
    tScte18Exception exceptions[48];
    uint16_t descriptor_count;
    tScte18Descriptor descriptors[4];
    uint8_t name[32]; // length-prefixed, 31
};

struct tScte18List {
    uint32_t enabled;
    uint32_t count;
    tScte18Entry entries[64];
};
static_assert(sizeof(tScte18Exception) == 6);
static_assert(sizeof(tScte18Descriptor) == 272);
static_assert(sizeof(tScte18Entry) == 1572);
static_assert(offsetof(tScte18Entry, address) == 4);
static_assert(offsetof(tScte18Entry, transport) == 14);
static_assert(offsetof(tScte18Entry, details_source_id) == 16);
static_assert(offsetof(tScte18Entry, audio_source_id) == 22);
static_assert(offsetof(tScte18Entry, discontinuity) == 24);
static_assert(offsetof(tScte18Entry, location_count) == 31);
static_assert(offsetof(tScte18Entry, locations) == 32);
static_assert(offsetof(tScte18Entry, exception_count) == 160);
static_assert(offsetof(tScte18Entry, exceptions) == 162);
static_assert(offsetof(tScte18Entry, descriptor_count) == 450);
static_assert(offsetof(tScte18Entry, descriptors) == 452);
static_assert(offsetof(tScte18Entry, name) == 1540);
static_assert(sizeof(tScte18List) == 100616);

namespace scte18_config {

inline constexpr SectionId kSection{0x652D3138, 0x69534374, 100616, 61704, 2}; // "e-18" "iSCt"
inline constexpr int kEntries = 64;
inline constexpr int kExceptions = 48;
inline constexpr int kDescriptorSlots = 4;
// The device block's descriptor field; the descriptors of an entry never take more.
inline constexpr size_t kMaxDescriptorBytes = 512;

inline constexpr uint8_t kFlagVendorDescriptor = 1u << 5;
inline constexpr uint8_t kFlagDisableAbort = 1u << 6;
inline constexpr uint8_t kFlagMask = 0x7F;

inline constexpr uint16_t kExceptionInBand = 1;
inline constexpr uint16_t kExceptionOutOfBand = 2;

// Descriptor kinds and their identifiers.
enum DescriptorKind { kEmpty = 0, kRaw = 1, kInBand = 2, kNds = 3, kVendor = 4 };
inline constexpr uint16_t kRawId = 17237;    // 0x4355
inline constexpr uint16_t kInBandId = 1;
inline constexpr uint16_t kNdsId = 59624;    // 0xE8E8
inline constexpr uint16_t kVendorId = 57826; // 0xE1E2
inline constexpr int kMaxInBandExceptions = 64;
inline constexpr int kMaxNdsExceptions = 39;

// Record ---------------------------------------------------------------------

void set_entry_defaults(tScte18Entry& entry);
void set_defaults(tScte18List& rec);
void validate_entry(tScte18Entry& entry);
void validate(tScte18List& rec);

// Version 2 is validated; version 1 (the older entry layout) is converted and
// marks the record changed; anything else gives the defaults.
void load_from_site_file(tScte18List& rec, bool& changed, const qcall_config_file::tConfigFileContext& ctx);
qcall_config_file::WriteResult save_to_site_file(tScte18List& rec, bool& changed,
                                                 const qcall_config_file::tConfigFileContext& ctx,
                                                 const std::string& file_name, bool update);
// The version-1 section (8-byte head, 64 entries of 964 bytes) into `rec`.
inline constexpr size_t kVersion1Size = 61704;
void convert_version1(tScte18List& rec, std::span<const uint8_t> stored);

// The older database's "SCTE-18" section (64 entries in the current layout);
// a shorter or empty span stands for a missing section and leaves the defaults.
inline constexpr size_t kLegacySectionSize = 100608;
void load_legacy(tScte18List& rec, std::span<const uint8_t> section);

// List operations ------------------------------------------------------------

bool is_used(const tScte18Entry& entry); // valid address and a port
// -1 for an invalid address or port 0; else the first entry other than
// `skip` with the same address and port.
int find_duplicate_address(const tScte18List& rec, int skip, uint32_t address, uint16_t port);
int store_entry(tScte18List& rec, const tScte18Entry& entry, int index);
// Copies the settings of `source` into every entry of the group (1..31);
// returns the number of entries updated.
int apply_to_group(tScte18List& rec, const tScte18Entry& source, int group);
void compact(tScte18List& rec);
int delete_entry(tScte18List& rec, uint32_t address, uint16_t port, int index);
// Items of kind 1 or 2 to the front in order, the rest zeroed.
void pack_exceptions(tScte18Entry& entry);

// Descriptors ----------------------------------------------------------------

DescriptorKind descriptor_kind(const tScte18Descriptor& slot);
// Sum of 4 + length over the first `count` slots, stopping at an empty one.
size_t descriptors_length(int count, std::span<const tScte18Descriptor, 4> slots);
// Validates every slot by its kind, empties those past kMaxDescriptorBytes,
// packs them; returns the number kept.
int validate_descriptors(std::span<tScte18Descriptor, 4> slots);
int pack_descriptors(std::span<tScte18Descriptor, 4> slots);
// Sets bit 5 of the flags when the first descriptor is a vendor one, clears it otherwise.
void flag_vendor_descriptor(tScte18Entry& entry);

void clear_raw_descriptor(tScte18Descriptor& slot);
void clear_inband_descriptor(tScte18Descriptor& slot);
void clear_nds_descriptor(tScte18Descriptor& slot);
void clear_vendor_descriptor(tScte18Descriptor& slot, int32_t selector);

// Exception channels of an in-band (kind 2) or NDS (kind 3) descriptor.
struct InBandException {
    uint16_t rf_channel;
    uint16_t program_number;
    bool operator==(const InBandException&) const = default;
};
struct NdsException {
    uint16_t network_id;
    uint16_t transport_stream_id;
    uint16_t service_id;
    bool operator==(const NdsException&) const = default;
};
int inband_exception_count(const tScte18Descriptor& slot);
InBandException inband_exception(const tScte18Descriptor& slot, int index);
int nds_exception_count(const tScte18Descriptor& slot);
NdsException nds_exception(const tScte18Descriptor& slot, int index);
// Removes the item at `index` (below the count) and closes the gap.
void delete_inband_exception(tScte18Descriptor& slot, int index);
void delete_nds_exception(tScte18Descriptor& slot, int index);
// Adds or edits (index inside the list) an item; an equal item already listed
// is kept and the item being edited goes. Returns the row of the item, -1 when
// the list is full.
int add_inband_exception(tScte18Descriptor& slot, const InBandException& item, int index);
int add_nds_exception(tScte18Descriptor& slot, const NdsException& item, int index);

// Device ---------------------------------------------------------------------

inline constexpr uint32_t kEntrySize = 972;

// Entries first .. first + entries - 1 of a packed copy of the record.
std::vector<uint8_t> to_device(int first, int entries, const tScte18List& rec);
std::vector<uint8_t> request(int first, int entries);
// false for a reply shorter than the page; entries are placed by slot number.
bool from_device(int first, int entries, std::span<const uint8_t> reply, tScte18List& rec);

// The descriptor bytes of one device entry and their byte count.
void descriptors_to_device(const tScte18Entry& entry, std::span<uint8_t, kMaxDescriptorBytes> out,
                           uint32_t& byte_count);
void descriptors_from_device(uint32_t byte_count, std::span<const uint8_t> bytes, tScte18Entry& entry);

const RecordUnit& record_unit();

} // namespace scte18_config
