#pragma once
// The site list "site_info.dat": up to 1024 device addresses (IPv4 and TCP port).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace endec_site_config {

inline constexpr uint32_t kEntryMagic = 0x51724978; // "QrIx"
inline constexpr uint32_t kFileMagicA = 0x53695465; // "SiTe"
inline constexpr uint32_t kFileMagicB = 0x51526978; // "QRix"
inline constexpr uint32_t kFileVersion = 1;
inline constexpr uint16_t kDefaultPort = 59911;
inline constexpr size_t kMaxEntries = 1024;
inline constexpr char kFileName[] = "site_info.dat";

#pragma pack(push, 1)
struct tSiteAddress {
    uint32_t magic;
    uint32_t address; // IPv4 value, network byte order in memory
    uint16_t port;
    uint8_t reserved[54];
};
#pragma pack(pop)
static_assert(sizeof(tSiteAddress) == 64);
static_assert(offsetof(tSiteAddress, address) == 4);
static_assert(offsetof(tSiteAddress, port) == 8);
static_assert(offsetof(tSiteAddress, reserved) == 10);

struct SiteAddressTable {
    std::array<tSiteAddress, kMaxEntries> entries{};
    int count = 0;
    bool modified = false; // written back at exit only when set
    // A list file that the last load could not take whole (cut, unreadable or
    // holding invalid entries): kept aside before a save replaces it.
    std::string keep_aside;
};

SiteAddressTable& SiteAddresses();

tSiteAddress template_entry();
void clear_all(SiteAddressTable& table);
bool validate_entry(tSiteAddress& entry);
// Moves the valid entries to the front in their order, fills the rest with the
// template and counts them.
int count_valid(SiteAddressTable& table);
int load_site_info(const std::string& file_name, SiteAddressTable& table);
// Writes a new list beside the old one and renames it over only when whole.
bool save_site_info(const std::string& file_name, int count, SiteAddressTable& table);

} // namespace endec_site_config
