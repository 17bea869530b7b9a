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
};

SiteAddressTable& SiteAddresses();

tSiteAddress template_entry();
void clear_all(SiteAddressTable& table);
bool validate_entry(tSiteAddress& entry);
int count_valid(SiteAddressTable& table);
int load_site_info(const std::string& file_name, SiteAddressTable& table);
bool save_site_info(const std::string& file_name, int count, const SiteAddressTable& table);

} // namespace endec_site_config
