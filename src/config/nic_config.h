#pragma once
// The network board's configuration in four parts (communications, network,
// SNTP, digital audio); each part travels to and from the board as a block of
// its own, the site file stores the whole record.
//
// IPv4 addresses are held as stored: the first number of the dotted text in
// the lowest-addressed byte, in the record, the site file and the payloads alike.

#include "config/record_unit.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#pragma pack(push, 1)
struct tNicComm {
    uint32_t baud_rate;
    uint32_t cap_server;        // bits 0-15 port; 31 enable, 29 local messages, 28 non-EAS messages
    uint32_t control_port;
    uint32_t audio_port;
    uint32_t receiver_port;
    uint32_t ftp_disabled;
    uint32_t tcp_timeout;
    uint32_t ttl;
    uint32_t multicast_ttl;
    uint32_t reserved36;
    uint8_t reserved_text[64];  // length-prefixed, at most 63
    uint32_t remote_enabled;
    uint32_t remote_port;
    uint32_t remote_address;
    uint8_t remote_host[124];   // length-prefixed, at most 123
    uint32_t ftp_alert_files;
};

struct tNicNetwork {
    uint32_t address;
    uint32_t mask;
    uint32_t gateway;
    uint32_t fixed12;
    uint8_t reserved_text[128]; // length-prefixed, at most 127
    uint32_t dns1;
    uint32_t dns2;
    uint32_t reserved152;
};

struct tNicSntp {
    uint32_t enabled;
    uint32_t reserved4;
    uint32_t primary;
    uint32_t secondary;
    uint32_t interval;          // seconds between updates
    uint32_t time_zone;         // always the system record's
};

struct tNicWav {
    uint32_t sample_rate;
    uint32_t sample_size;       // 1 = 8 bits, 2 = 16 bits
    uint32_t volume;            // 0..512
};

struct tNicConfig {
    tNicComm comm;
    tNicNetwork network;
    tNicSntp sntp;
    tNicWav wav;
};
#pragma pack(pop)
static_assert(sizeof(tNicComm) == 244);
static_assert(offsetof(tNicComm, reserved_text) == 40);
static_assert(offsetof(tNicComm, remote_enabled) == 104);
static_assert(offsetof(tNicComm, remote_address) == 112);
static_assert(offsetof(tNicComm, remote_host) == 116);
static_assert(offsetof(tNicComm, ftp_alert_files) == 240);
static_assert(sizeof(tNicNetwork) == 156);
static_assert(offsetof(tNicNetwork, reserved_text) == 16);
static_assert(offsetof(tNicNetwork, dns1) == 144);
static_assert(offsetof(tNicNetwork, reserved152) == 152);
static_assert(sizeof(tNicSntp) == 24);
static_assert(sizeof(tNicWav) == 12);
static_assert(sizeof(tNicConfig) == 436);
static_assert(offsetof(tNicConfig, network) == 244);
static_assert(offsetof(tNicConfig, sntp) == 400);
static_assert(offsetof(tNicConfig, wav) == 424);

namespace nic_config {

inline constexpr SectionId kSection{0x434F6E66, 0x514C616E, 436, 436, 2}; // "COnf" "QLan"
inline constexpr uint32_t kDatabaseVersion690 = 0x0006005A;
inline constexpr size_t kSizeQlanMain = 436;
inline constexpr size_t kSizeDigtlEas = 32;

// Not 0, and a first number of at most 223 (no multicast or reserved range).
bool is_acceptable_address(uint32_t address);
// A host address inside the network that the mask gives.
bool is_valid_host_address(uint32_t address, uint32_t mask);

void set_defaults(tNicConfig& rec);
// The SNTP part takes the system record's time zone.
void validate(tNicConfig& rec, uint16_t time_zone);
void validate_comm(tNicComm& comm);
void validate_network(tNicNetwork& net);
void validate_sntp(tNicSntp& sntp, uint16_t time_zone);
void validate_wav(tNicWav& wav);
// The remote server fields, which the program does not edit, back to their defaults.
void reset_comm_tail(tNicComm& comm);

std::vector<uint8_t> comm_to_device(tNicComm& comm);
bool comm_from_device(tNicComm& comm, std::span<const uint8_t> reply);
std::vector<uint8_t> ip_address_to_device(tNicNetwork& net);
std::vector<uint8_t> network_to_device(tNicNetwork& net);
bool network_from_device(tNicNetwork& net, std::span<const uint8_t> reply);
// Older board firmware answers the communications query with a short reply.
bool from_device_legacy(tNicConfig& rec, std::span<const uint8_t> reply);
// Fills a missing server from the other one (a change to the record).
std::vector<uint8_t> sntp_to_device(tNicSntp& sntp, uint16_t time_zone);
bool sntp_from_device(tNicSntp& sntp, std::span<const uint8_t> reply, uint16_t time_zone);
std::vector<uint8_t> wav_to_device(tNicWav& wav);
bool wav_from_device(tNicWav& wav, std::span<const uint8_t> reply);

// The older layout shared by short replies and older database sections: static
// address at 0, mask at 8, gateway at 12, as stored.
void set_network_addresses(tNicNetwork& net, std::span<const uint8_t> src);

// Older database: "QLANMAIN" (436 bytes, the same layout) from version 6.90
// on, else "DIGTLEAS" (32 bytes); an empty or short span is an absent section.
void load_legacy(tNicConfig& rec, uint32_t database_version, std::span<const uint8_t> qlanmain,
                    std::span<const uint8_t> digtleas, uint16_t time_zone);

const RecordUnit& record_unit();

} // namespace nic_config
