/*
 * Reads the older site information database, which is opened for reading only. The 48-byte header
 * must hold one of the two accepted header texts and a version from 1 to 4. Then 128-byte rows are
 * read in order from just after the header. The first row is always kept and renamed as the base
 * system. Any later row without a usable site number or name ends the read.
 */
#include "config/legacy_site_db.h"

#include "util/byte_order.h"
#include "util/quor_utils_file.h"
#include "config/legacy_config_db.h"
#include "config/record_text.h"

#include <array>

namespace qcall_config_file {

using namespace QuorUtils;

namespace {

constexpr int64_t kSitesHeaderSize = 48;
constexpr size_t kHeaderTextField = 40;
constexpr size_t kVersionAt = 40;
constexpr uint16_t kFirstVersion = 1, kLastVersion = 4;
constexpr int64_t kRowSize = sizeof(tLegacySiteRow);

bool header_accepted(std::span<const uint8_t> h)
{
    // The text is the first 40 bytes read as record text. The version is the little-endian word at
    // byte 40.
    const std::string text = record_text::peek(h.first(kHeaderTextField));
    const uint16_t version = bytes::get_le16(h, kVersionAt);
    return (text == kLegacyCallSitesHeader || text == kLegacyDeckSitesHeader) && version >= kFirstVersion &&
        version <= kLastVersion;
}

bool later_row_usable(const tLegacySiteRow& row)
{
    const uint16_t number = row.site_number;
    return number >= 1 && number <= 255 && !record_text::peek(row.name).empty();
}

} // namespace

int read_legacy_site_database(const std::string& file_name, std::vector<tLegacySiteRow>& rows)
{
    rows.clear();
    ScopedFile file(file_open(find_legacy_file(file_name), access_read, share_read));
    if (!file)
        return 0;
    const int64_t size = file_size(file.get());
    std::array<uint8_t, kSitesHeaderSize> h{};
    // The file must hold the header and at least one whole row. A header that cannot be read in
    // full rejects the file as well.
    if (size < kSitesHeaderSize + kRowSize || file_read(file.get(), h, 0, from_start) != kSitesHeaderSize ||
        !header_accepted(h))
        return 0;
    // Every full row counts, the last one included.
    const int64_t wanted = std::min<int64_t>((size - kSitesHeaderSize) / kRowSize, int64_t(kLegacySiteRows));
    // For example, a file of 48 + 3 * 128 + 50 bytes gives 3 rows and the trailing 50 bytes are
    // ignored. More than 127 whole rows are cut to 127.
    for (int64_t i = 0; i < wanted; ++i) {
        tLegacySiteRow row{};
        if (file_read(file.get(), bytes::of(row), kSitesHeaderSize + i * kRowSize, from_start) != kRowSize)
            break;
        // Row 0 gets its number and name overwritten, so it is accepted whatever it holds.
        if (i == 0) {
            row.site_number = 0;
            record_text::set(row.name, kLegacyPrimaryName);
        } else if (!later_row_usable(row)) {
            break;
        }
        record_text::clamp(row.name);
        rows.push_back(row);
    }
    return int(rows.size());
}

} // namespace qcall_config_file
