#include "config/endec_site_config.h"

#include "util/byte_order.h"
#include "util/quor_utils_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace endec_site_config {

using namespace QuorUtils;

namespace {
constexpr size_t kFileHeaderSize = 16;
constexpr size_t kEntriesPerPiece = 64;

std::array<uint8_t, kFileHeaderSize> file_header(uint16_t count)
{
    std::array<uint8_t, kFileHeaderSize> h{};
    bytes::put_le32(h, 0, kFileMagicA);
    bytes::put_le32(h, 4, kFileMagicB);
    bytes::put_le32(h, 8, kFileVersion);
    bytes::put_le16(h, 12, sizeof(tSiteAddress));
    bytes::put_le16(h, 14, count);
    return h;
}

std::span<uint8_t> entry_bytes(tSiteAddress* first, size_t n)
{
    return {reinterpret_cast<uint8_t*>(first), n * sizeof(tSiteAddress)};
}
} // namespace

SiteAddressTable& SiteAddresses()
{
    static SiteAddressTable table = [] {
        SiteAddressTable t;
        clear_all(t);
        return t;
    }();
    return table;
}

tSiteAddress template_entry()
{
    tSiteAddress e{};
    e.magic = kEntryMagic;
    e.port = kDefaultPort;
    return e;
}

void clear_all(SiteAddressTable& table)
{
    table.count = 0;
    table.entries.fill(template_entry());
}

bool validate_entry(tSiteAddress& entry)
{
    const bool valid =
        entry.magic == kEntryMagic && entry.address != 0 && entry.address != 0xFFFFFFFFu && entry.port > 0;
    if (!valid)
        entry = template_entry();
    return valid;
}

int count_valid(SiteAddressTable& table)
{
    table.count = 0;
    while (size_t(table.count) < kMaxEntries && validate_entry(table.entries[size_t(table.count)]))
        ++table.count;
    return table.count;
}

int load_site_info(const std::string& file_name, SiteAddressTable& table)
{
    if (file_name.empty())
        return 0;
    ScopedFile f(file_open(file_name, access_read, share_none));
    if (!f)
        return 0;
    const int64_t size = file_size(f.get());
    std::array<uint8_t, kFileHeaderSize> h{};
    if (size < 80 || file_read(f.get(), h, 0, from_start) != int64_t(h.size()))
        return 0;
    const uint32_t version = bytes::get_le32(h, 8);
    const uint16_t header_count = bytes::get_le16(h, 14);
    if (bytes::get_le32(h, 0) != kFileMagicA || bytes::get_le32(h, 4) != kFileMagicB || version < 1 || version > 3 ||
        bytes::get_le16(h, 12) != sizeof(tSiteAddress) || header_count < 1)
        return 0;
    const size_t n = std::min({size_t(size - kFileHeaderSize) / sizeof(tSiteAddress), size_t(header_count),
                               kMaxEntries});
    size_t read = 0;
    while (read < n) {
        const size_t piece = std::min(kEntriesPerPiece, n - read);
        const auto into = entry_bytes(&table.entries[read], piece);
        if (file_read(f.get(), into, 0, from_current) != int64_t(into.size()))
            break;
        read += piece;
    }
    return int(read);
}

bool save_site_info(const std::string& file_name, int count, const SiteAddressTable& table)
{
    if (file_name.empty())
        return false;
    const size_t n = size_t(std::clamp(count, 0, int(kMaxEntries)));
    // Built beside the old list and renamed over it only when complete.
    const std::string temp = file_name + ".new";
    ::unlink(temp.c_str());
    bool ok;
    {
        ScopedFile f(file_open(temp, access_read_write, share_none));
        if (!f)
            return false;
        ok = file_write(f.get(), file_header(uint16_t(n)), 0, from_start) && file_truncate(f.get(), 0, from_current) >= 0;
        if (ok && n < 1)
            ok = false; // the header alone is written; the save reports failure
        for (size_t done = 0; ok && done < n;) {
            const size_t piece = std::min(kEntriesPerPiece, n - done);
            const std::span<const uint8_t> data{reinterpret_cast<const uint8_t*>(&table.entries[done]),
                                                piece * sizeof(tSiteAddress)};
            ok = file_write(f.get(), data, 0, from_current);
            done += piece;
        }
    }
    if (n < 1 || ok) {
        // A count of 0 still leaves the header-only file the caller asked for.
        if (std::rename(temp.c_str(), file_name.c_str()) != 0)
            ok = false;
    } else {
        ::unlink(temp.c_str());
    }
    return ok && n >= 1;
}

} // namespace endec_site_config
