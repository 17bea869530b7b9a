// Reading the older configuration database: header and section walk.
#include "config/legacy_config_db.h"

#include "util/byte_order.h"
#include "config/record_text.h"
#include "platform/data_folder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>

namespace qcall_config_file {

using namespace QuorUtils;

namespace {

// Sections are read in pieces of at most this many bytes.
constexpr size_t kPiece = 4096;
constexpr int64_t kSmallestDatabase = 96; // a file of this size or less is never a database

bool header_text_known(std::string_view text) { return text == kLegacyDeckHeader || text == kLegacyCallHeader; }

} // namespace

std::string find_legacy_file(const std::string& name)
{
    // An empty name, or one that exists, is returned as is. Otherwise the case-insensitive search
    // runs in the name's own folder, or in "." when it has none, and falls back to the name given.
    if (name.empty() || file_exists(name))
        return name;
    const std::filesystem::path path(name);
    const std::string folder = path.has_parent_path() ? path.parent_path().string() : std::string(".");
    const std::string found = platform::find_case_insensitive(folder, path.filename().string());
    return found.empty() ? name : found;
}

void open_legacy_database(const std::string& file_name, tConfigFileContext& ctx)
{
    // Any earlier file is closed first, so a failed open leaves the context closed.
    close(ctx);
    const std::string name = find_legacy_file(file_name);
    if (name.empty() || !file_exists(name))
        return;
    ctx.handle = file_open(name, access_read, share_read);
    if (!ctx.handle)
        return;
    ctx.file_size = file_size(ctx.handle);
    std::array<uint8_t, kLegacyHeaderSize> h{};
    std::string text;
    // The header buffer starts zeroed, so a file that is too small or a short read gives an empty
    // text, which the check below rejects.
    if (ctx.file_size > kSmallestDatabase && file_read(ctx.handle, h, 0, from_start) == int64_t(h.size()))
        text = record_text::peek(std::span<const uint8_t>(h).first(kLegacyHeaderTextField));
    // After the 40-byte text field, the header holds major at 40, minor at 42 and the section
    // count at 44, all little-endian.
    const uint16_t major = bytes::get_le16(h, 40);
    const uint16_t minor = bytes::get_le16(h, 42);
    const uint32_t count = bytes::get_le32(h, 44);
    // Fewer than two sections, or a major below 6, is refused. The count is also capped so that it
    // fits section_count.
    if (!header_text_known(text) || count <= 1 || count > uint32_t(INT32_MAX) || major < 6) {
        close(ctx);
        return;
    }
    ctx.section_position = kLegacyHeaderSize;
    ctx.format_version = legacy_version(major, minor);
    ctx.section_count = int32_t(count);
}

uint32_t find_legacy_section(std::string_view name, tConfigFileContext& ctx)
{
    if (!ctx.is_open() || name.empty())
        return 0;
    // The walk always starts at the first section after the 48-byte header, whatever position the
    // context holds.
    int64_t pos = kLegacyHeaderSize;
    std::array<uint8_t, kLegacyMaxNameLength> stored{};
    for (int32_t i = 0; i < ctx.section_count; ++i) {
        std::array<uint8_t, kLegacySectionHeadSize> head{};
        if (file_read(ctx.handle, head, pos, from_start) != int64_t(head.size()))
            break;
        const uint32_t size = bytes::get_le32(head, 0);
        const uint32_t value = bytes::get_le32(head, 4);
        const uint32_t name_length = bytes::get_le32(head, 8);
        // Any implausible section head ends the walk, because the place of the next head is worked
        // out from this one.
        if (size < 1 || size > kLegacyMaxSectionSize || value < 1 || value > 255 || name_length < 1 ||
            name_length > kLegacyMaxNameLength)
            break;
        // Each section is a head, then its name, then its data. For a head at 48 with an 8-byte
        // name and 100 data bytes, the data starts at 68 and the next head at 168.
        const int64_t data_at = pos + kLegacySectionHeadSize + name_length;
        if (data_at + int64_t(size) > ctx.file_size)
            break;
        const auto stored_name = std::span<uint8_t>(stored).first(name_length);
        if (file_read(ctx.handle, stored_name, pos + kLegacySectionHeadSize, from_start) != int64_t(name_length))
            break;
        // Names match only when their lengths and bytes are equal, so case matters here.
        if (name.size() == name_length && std::memcmp(stored_name.data(), name.data(), name_length) == 0) {
            ctx.section_position = data_at;
            return size;
        }
        pos = data_at + size;
    }
    return 0;
}

bool read_legacy_section(std::string_view name, std::span<uint8_t> record, tConfigFileContext& ctx)
{
    if (record.empty())
        return false;
    const uint32_t size = find_legacy_section(name, ctx);
    // A missing section gives size 0 and fails here just like a shorter one; a longer section is
    // read only up to the record's size.
    if (size < record.size())
        return false;
    // Read aside and copied whole, so a failed read leaves no half-filled record.
    std::vector<uint8_t> buffer(record.size());
    for (size_t done = 0; done < buffer.size();) {
        const size_t n = std::min(kPiece, buffer.size() - done);
        const auto piece = std::span<uint8_t>(buffer).subspan(done, n);
        if (file_read(ctx.handle, piece, ctx.section_position + int64_t(done), from_start) != int64_t(n))
            return false;
        done += n;
    }
    std::copy(buffer.begin(), buffer.end(), record.begin());
    return true;
}

std::vector<uint8_t> legacy_section_bytes(std::string_view name, size_t size, tConfigFileContext& ctx)
{
    // On failure the buffer is emptied, so callers test for an empty result instead of a flag.
    std::vector<uint8_t> data(size);
    if (!read_legacy_section(name, data, ctx))
        data.clear();
    return data;
}

} // namespace qcall_config_file
