/*
 * Keeps the process-wide table of site addresses and reads and writes it as a file: a 16-byte
 * little-endian header, then the entries as raw bytes. Slots that are not in use hold the template
 * entry, and validation resets a bad entry to it. load_site_info records, in keep_aside, a file it
 * could not read completely and validly. The next save of that name moves that file aside before
 * the new list, written to a ".new" sibling, is renamed over it.
 */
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

// The header holds the two magic words at 0 and 4, the version at 8, the entry size at 12 and the
// entry count at 14.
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

// Entries are read and written in their in-memory layout, with no conversion per field.
std::span<uint8_t> entry_bytes(tSiteAddress* first, size_t n)
{
    return {reinterpret_cast<uint8_t*>(first), n * sizeof(tSiteAddress)};
}
} // namespace

SiteAddressTable& SiteAddresses()
{
    // The table is built once, on the first call, and starts with every slot set to the template.
    static SiteAddressTable table = [] {
        SiteAddressTable t;
        clear_all(t);
        return t;
    }();
    return table;
}

tSiteAddress template_entry()
{
    // Every field is zero apart from the magic and the default port; this is what an unused slot
    // holds.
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
    // An address of 0 or 0xFFFFFFFF, a port of 0 or a wrong magic makes the entry invalid, and it
    // is then reset in place to the template.
    const bool valid =
        entry.magic == kEntryMagic && entry.address != 0 && entry.address != 0xFFFFFFFFu && entry.port > 0;
    if (!valid)
        entry = template_entry();
    return valid;
}

int count_valid(SiteAddressTable& table)
{
    // An invalid entry is skipped, not the end of the list.
    size_t kept = 0;
    for (size_t i = 0; i < kMaxEntries; ++i) {
        // Validation runs on a copy, so an invalid slot is not reset before it is skipped. kept
        // never passes i, so no write lands ahead of the read.
        tSiteAddress e = table.entries[i];
        if (validate_entry(e))
            table.entries[kept++] = e;
    }
    // The valid entries keep their order: a list of valid, invalid, valid leaves two entries in
    // slots 0 and 1 and templates after them.
    std::fill(table.entries.begin() + long(kept), table.entries.end(), template_entry());
    table.count = int(kept);
    return table.count;
}

namespace {

// The entry is taken by value, so checking it leaves the table unchanged.
bool is_valid(tSiteAddress e) { return validate_entry(e); }

// Reads the list into the table; false when the file held more than was read
// as valid entries.
bool read_list(const std::string& file_name, SiteAddressTable& table, int& read_count)
{
    read_count = 0;
    ScopedFile f(file_open(file_name, access_read, share_none));
    if (!f)
        return false;
    const int64_t size = file_size(f.get());
    std::array<uint8_t, kFileHeaderSize> h{};
    // A file shorter than the header, or a header that cannot be read, counts as complete only
    // when the file is empty.
    if (size < int64_t(kFileHeaderSize) || file_read(f.get(), h, 0, from_start) != int64_t(h.size()))
        return size == 0;
    const uint32_t version = bytes::get_le32(h, 8);
    const uint16_t header_count = bytes::get_le16(h, 14);
    const bool header_ok = bytes::get_le32(h, 0) == kFileMagicA && bytes::get_le32(h, 4) == kFileMagicB &&
        version >= 1 && version <= 3 && bytes::get_le16(h, 12) == sizeof(tSiteAddress);
    // The header alone of an empty list holds nothing to lose.
    if (!header_ok || header_count < 1 || size < 80)
        return header_ok && size == int64_t(kFileHeaderSize);
    const size_t room = size_t(size - int64_t(kFileHeaderSize)) / sizeof(tSiteAddress);
    // The count is bounded by the whole entries present, the header's count and the table size; a
    // header count above kMaxEntries therefore always counts as cut below.
    const size_t n = std::min({room, size_t(header_count), kMaxEntries});
    size_t read = 0;
    while (read < n) {
        const size_t piece = std::min(kEntriesPerPiece, n - read);
        const auto into = entry_bytes(&table.entries[read], piece);
        // A short read stops the loop, and read_count covers only the pieces that were read in
        // full.
        if (file_read(f.get(), into, 0, from_current) != int64_t(into.size()))
            break;
        read += piece;
    }
    read_count = int(read);
    // A list counts as cut when fewer entries were read than the header claims, or when the file
    // ends in part of an entry.
    const bool cut = read < size_t(header_count) ||
        (size - int64_t(kFileHeaderSize)) % int64_t(sizeof(tSiteAddress)) != 0;
    return !cut && std::all_of(table.entries.begin(), table.entries.begin() + long(read), is_valid);
}

} // namespace

int load_site_info(const std::string& file_name, SiteAddressTable& table)
{
    if (file_name.empty())
        return 0;
    // An empty name, or a path that does not exist, returns 0 and leaves the table and keep_aside
    // as they were.
    if (!file_exists(file_name) && !directory_exists(file_name))
        return 0;
    int read = 0;
    // The entries read so far stay in the table and are counted even when the file is marked for
    // keeping aside.
    if (!read_list(file_name, table, read))
        table.keep_aside = file_name;
    return read;
}

bool save_site_info(const std::string& file_name, int count, SiteAddressTable& table)
{
    if (file_name.empty())
        return false;
    // count is clamped to 0..kMaxEntries.
    const size_t n = size_t(std::clamp(count, 0, int(kMaxEntries)));
    // Built beside the old list and renamed over it only when complete.
    const std::string temp = sibling_name(file_name, ".new");
    ::unlink(temp.c_str());
    FileHandle f = file_create_new(temp);
    if (!f)
        return false;
    bool ok = file_write(f, file_header(uint16_t(n)), 0, from_start);
    for (size_t done = 0; ok && done < n;) {
        const size_t piece = std::min(kEntriesPerPiece, n - done);
        const std::span<const uint8_t> data{reinterpret_cast<const uint8_t*>(&table.entries[done]),
                                            piece * sizeof(tSiteAddress)};
        ok = file_write(f, data, 0, from_current);
        done += piece;
    }
    // The file is closed even after a failed write, and a failed close also fails the save.
    ok = file_close(f) && ok;
    // A count of 0 still leaves the header-only file the caller asked for.
    // The unreadable list is kept aside while it still stands at its name.
    std::string aside;
    // The file is moved aside only when it is the one marked at load and something still stands at
    // that name; if the move fails, the save fails.
    if (ok && table.keep_aside == file_name && (file_exists(file_name) || directory_exists(file_name))) {
        aside = file_keep_aside(file_name);
        ok = !aside.empty();
    }
    if (ok && !file_rename(temp, file_name)) {
        ok = false;
        if (!aside.empty())
            ::unlink(aside.c_str());
    }
    // Any failure removes the temporary file, and the list at the name is not replaced.
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    if (table.keep_aside == file_name)
        table.keep_aside.clear();
    // A save of 0 entries replaces the file but still returns false.
    return n >= 1;
}

} // namespace endec_site_config
