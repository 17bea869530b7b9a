/*
 * Reads and writes the tagged sections of the site configuration file through a context holding
 * the open handle and a shared section index. Opening checks the size and header, then walks the
 * sections once, recording the first position of each magic pair and whether the walk met damage,
 * was cut short or failed to read. find_section and read_section only look sections up in that
 * index. write_section appends a section or rewrites one of the same size in place, refuses
 * damaged or refused files, and on a failed write restores the old bytes or truncates the append.
 */
#include "config/qcall_config_file.h"

#include "config/qcall_config_file_sections.h"
#include "platform/data_folder.h"
#include "util/byte_order.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace qcall_config_file {

using namespace QuorUtils;

namespace {

// Reads and writes move at most 4096 bytes per call.
constexpr size_t kPiece = 4096;
constexpr size_t kWalkPiece = 65536; // the section walk reads ahead this much at a time
constexpr int64_t kSmallestSiteFile = 65; // 64 bytes or fewer is never taken for a site file

bool header_accepted(std::span<const uint8_t> h)
{
    const auto t = header_template();
    // The first 24 bytes (length byte and text) must match exactly, the format version compared as
    // signed must be at least the current one, and the section count must be positive; the count
    // is not compared with kHeaderSectionCount.
    return std::memcmp(h.data(), t.data(), 24) == 0 && int32_t(bytes::get_le32(h, 24)) >= int32_t(kFormatVersion) &&
        int32_t(bytes::get_le32(h, 28)) > 0;
}

// Reads `buffer.size()` bytes at the current position in pieces; false on a short piece.
bool read_pieces(FileHandle h, std::span<uint8_t> buffer)
{
    for (size_t done = 0; done < buffer.size();) {
        const size_t n = std::min(kPiece, buffer.size() - done);
        // A short or failed piece fails the whole buffer and leaves the file position wherever
        // that piece left it.
        if (file_read(h, buffer.subspan(done, n), 0, from_current) != int64_t(n))
            return false;
        done += n;
    }
    return true;
}

bool write_pieces(FileHandle h, std::span<const uint8_t> data)
{
    for (size_t done = 0; done < data.size();) {
        const size_t n = std::min(kPiece, data.size() - done);
        if (!file_write(h, data.subspan(done, n), 0, from_current))
            return false;
        done += n;
    }
    return true;
}

std::span<const uint8_t> header_bytes(const tConfigSectionHeader& h)
{
    return {reinterpret_cast<const uint8_t*>(&h), sizeof h};
}

// The one walk over the sections of an opened file: at most the header's count
// of headers, none beyond the file's size, read ahead in large pieces so that
// a file of many small sections costs time in proportion to its size.
std::shared_ptr<SectionIndex> index_sections(const tConfigFileContext& ctx, const std::string& path)
{
    auto index = std::make_shared<SectionIndex>();
    index->path = path;
    std::vector<uint8_t> buf(kWalkPiece);
    int64_t buf_pos = 0, buf_len = 0;
    const int64_t end = ctx.file_size;
    int64_t pos = kHeaderSize;
    // Stops at the header's count or at the file's end, whichever comes first; reaching the end
    // exactly with fewer sections than the count is not damage.
    for (int32_t seen = 0; seen < ctx.section_count && pos < end; ++seen) {
        if (end - pos < int64_t(kSectionHeaderSize)) {
            index->damaged = index->cut_short = true;
            return index;
        }
        // Refills when the next 16 header bytes are not wholly inside the buffer; example: buf_pos
        // 32, buf_len 65536, pos 65560 needs bytes up to 65576, past 65568, so it rereads from
        // 65560.
        if (pos < buf_pos || pos + int64_t(kSectionHeaderSize) > buf_pos + buf_len) {
            const int64_t want = std::min<int64_t>(int64_t(buf.size()), end - pos);
            const int64_t got = file_read(ctx.handle, std::span(buf).first(size_t(want)), pos, from_start);
            // At least 16 bytes remain in the file here, so a shorter read is a read failure
            // rather than damage.
            if (got < int64_t(kSectionHeaderSize)) {
                index->read_failed = true;
                return index;
            }
            buf_pos = pos;
            buf_len = got;
        }
        tConfigSectionHeader h{};
        std::memcpy(&h, buf.data() + (pos - buf_pos), sizeof h);
        const uint32_t version = h.version, size = h.size;
        // A version or size of 0, or a size above 1 MiB, means the header cannot be trusted and
        // the walk stops there.
        if (version < 1 || size < 1 || size > kMaxSectionSize) {
            index->damaged = true;
            return index;
        }
        if (pos + int64_t(kSectionHeaderSize) + int64_t(size) > end) {
            index->damaged = index->cut_short = true;
            return index;
        }
        // try_emplace keeps the first occurrence of a repeated pair, so later duplicates are
        // stepped over and never found.
        index->first.try_emplace(SectionIndex::key(h.magic_a, h.magic_b), SectionIndex::Entry{pos, h});
        pos += int64_t(kSectionHeaderSize) + int64_t(size);
    }
    // Bytes left once the header's count is reached: sections the walk never sees.
    index->damaged = pos < end;
    return index;
}

} // namespace

std::array<uint8_t, kHeaderSize> header_template()
{
    std::array<uint8_t, kHeaderSize> t{};
    // A length byte followed by the text without its terminator, filling bytes 0..23 that
    // header_accepted compares.
    t[0] = uint8_t(sizeof kHeaderText - 1);
    std::memcpy(t.data() + 1, kHeaderText, sizeof kHeaderText - 1);
    bytes::put_le32(t, 24, kFormatVersion);
    bytes::put_le32(t, 28, kHeaderSectionCount);
    return t;
}

// A context without an index counts as undamaged.
bool is_damaged(const tConfigFileContext& ctx) { return ctx.sections && ctx.sections->damaged; }

void mark_unread(const tConfigFileContext& ctx, uint32_t version)
{
    // Version 0 means the section is absent, so nothing is marked.
    if (ctx.sections && version != 0)
        ctx.sections->unread = ctx.sections->newer = true;
}

bool close(tConfigFileContext& ctx)
{
    const bool ok = file_close(ctx.handle);
    // The context is reset even when the close fails, so the handle is never used again.
    ctx = {};
    return ok;
}

bool has_site_file_header(const std::string& name)
{
    if (name.empty() || !file_exists(name))
        return false;
    FileHandle h = file_open(name, access_read, share_read);
    if (!h)
        return false;
    std::array<uint8_t, kHeaderSize> header{};
    const bool ok = file_size(h) >= kSmallestSiteFile &&
        file_read(h, header, 0, from_start) == int64_t(header.size()) && header_accepted(header);
    file_close(h);
    return ok;
}

Opened open_site_file(const std::string& name, tConfigFileContext& ctx, bool read_only_ok)
{
    ctx = {};
    if (name.empty() || !file_exists(name))
        return {Found::absent};
    // The link is checked before any open, so a link leaving the data folder is never opened.
    if (platform::links_outside_data_folder(name))
        return {Found::unavailable, kLinkLeavesDataFolder};
    ctx.handle = file_open(name, access_read_write, share_none);
    // Falls back to a read-only open only when that is allowed and the error is a permission or
    // read-only filesystem one; errno is saved before the context is reset.
    if (!ctx.handle && read_only_ok && (errno == EACCES || errno == EPERM || errno == EROFS))
        ctx.handle = file_open(name, access_read, share_read);
    if (!ctx.handle) {
        const int err = errno;
        ctx = {};
        return {Found::unavailable, err};
    }
    ctx.file_size = file_size(ctx.handle);
    // A file too small for a header is reported as not a site file rather than as unavailable.
    if (ctx.file_size < kSmallestSiteFile) {
        close(ctx);
        return {Found::not_site_file};
    }
    std::array<uint8_t, kHeaderSize> h{};
    if (file_read(ctx.handle, h, 0, from_start) != int64_t(h.size())) {
        const int err = errno;
        close(ctx);
        return {Found::unavailable, err};
    }
    if (!header_accepted(h)) {
        close(ctx);
        return {Found::not_site_file};
    }
    ctx.section_position = kHeaderSize;
    ctx.format_version = bytes::get_le32(h, 24);
    ctx.section_count = int32_t(bytes::get_le32(h, 28));
    ctx.sections = index_sections(ctx, name);
    // Damage does not fail the open: a damaged file still returns site_file with its index marked;
    // only a failed read closes it.
    if (ctx.sections->read_failed) {
        const int err = errno;
        close(ctx);
        return {Found::unavailable, err};
    }
    return {Found::site_file};
}

// The result is discarded; callers learn the outcome from ctx.is_open().
void open_for_update(const std::string& name, tConfigFileContext& ctx) { open_site_file(name, ctx, false); }

void create(const std::string& name, tConfigFileContext& ctx)
{
    ctx = {};
    if (name.empty())
        return;
    ctx.handle = file_open(name, access_read_write, share_none);
    if (!ctx.handle)
        return;
    const auto t = header_template();
    // Truncating at the current position, just past the 32 header bytes, removes any older
    // contents of an existing file.
    if (!file_write(ctx.handle, t, 0, from_start) || file_truncate(ctx.handle, 0, from_current) < 0) {
        close(ctx);
        return;
    }
    ctx.format_version = kFormatVersion;
    ctx.section_count = int32_t(kHeaderSectionCount);
    ctx.file_size = kHeaderSize;
    ctx.section_position = 0;
    // An empty, undamaged index, so that later appends register their sections.
    ctx.sections = std::make_shared<SectionIndex>();
    ctx.sections->path = name;
}

void find_section(tConfigFileContext& ctx, bool step_back, tConfigSectionHeader& header, uint32_t magic_b,
                  uint32_t magic_a)
{
    header = {};
    // Position and header are cleared first, so every early return reports the section as absent.
    ctx.section_position = 0;
    if (!ctx.is_open() || (magic_a == 0 && magic_b == 0) || !ctx.sections)
        return;
    const auto it = ctx.sections->first.find(SectionIndex::key(magic_a, magic_b));
    if (it == ctx.sections->first.end())
        return;
    // step_back leaves the position on the section's header for a rewrite, otherwise on its data;
    // the header returned comes from the index and is not reread.
    const int64_t pos = it->second.position + (step_back ? 0 : int64_t(kSectionHeaderSize));
    if (lseek(ctx.handle.fd, off_t(pos), SEEK_SET) < 0)
        return;
    ctx.section_position = pos;
    header = it->second.header;
}

uint32_t read_section(uint32_t min_size, std::span<uint8_t> buffer, uint32_t magic_b, uint32_t magic_a,
                      tConfigFileContext& ctx)
{
    if (!ctx.is_open() || (magic_a == 0 && magic_b == 0) || min_size < 1 || buffer.size() < min_size)
        return 0;
    tConfigSectionHeader h{};
    find_section(ctx, false, h, magic_b, magic_a);
    // An absent section has size 0, which is always below min_size because min_size is at least 1.
    if (h.size < min_size) {
        if (h.version != 0 && ctx.sections) // a short section is there; an absent one has no version
            ctx.sections->unread = ctx.sections->short_section = true;
        return 0;
    }
    // Example: min_size 100, buffer 436, stored 200 reads 200 bytes and leaves the rest of the
    // buffer as it was; a stored section longer than the buffer is read only up to the buffer's
    // size.
    const size_t n = std::min<size_t>(h.size, buffer.size());
    if (read_pieces(ctx.handle, buffer.first(n)))
        return h.version;
    ctx.sections->read_failed = true;
    return 0;
}

WriteResult write_section(std::span<const uint8_t> data, uint32_t version, uint32_t magic_b, uint32_t magic_a,
                          tConfigFileContext& ctx, bool update)
{
    // Data must be between 4 bytes and 1 MiB.
    if (!ctx.is_open() || (magic_a == 0 && magic_b == 0) || data.size() < 4 || data.size() > kMaxSectionSize)
        return WriteResult::failed;
    // With no index the path is empty, and the checks that use the path are skipped.
    const std::string path = ctx.sections ? ctx.sections->path : std::string();
    // Sections written behind damage would never be found again, and rewriting
    // the readable ones in place keeps the damage: only a full save, which moves
    // the damaged file aside, may replace it.
    if (is_damaged(ctx)) {
        set_error("The site file " + path + " is damaged; only a full save can replace it.");
        return WriteResult::no_room;
    }
    // Settings it holds that no load could take would be lost in place: the
    // full save keeps the whole file aside first.
    if (update && !path.empty() && holds_unread(path)) {
        set_error("The site file " + path +
                  " holds settings this program cannot read; only a full save can replace it.");
        return WriteResult::no_room;
    }
    if (!path.empty() && refused_this_session(path)) {
        set_error("The site file " + path +
                  " could not be read when it was loaded; it is not written until the site is loaded again.");
        return WriteResult::failed;
    }
    if (update) {
        tConfigSectionHeader found{};
        find_section(ctx, true, found, magic_b, magic_a);
        // A stored section of another size cannot be rewritten in place: a
        // larger record would overrun the next section, a smaller one would
        // leave a tail that the section walk steps into.
        if (found.size != 0 && found.size != data.size())
            return WriteResult::no_room;
        // An update that finds no stored section becomes an append.
        update = found.size != 0;
    }
    // What the write replaces, so that a failed write can be undone.
    const int64_t start = update ? ctx.section_position : int64_t(lseek(ctx.handle.fd, 0, SEEK_END));
    if (start < 0)
        return WriteResult::failed;
    std::vector<uint8_t> old;
    if (update) {
        old.resize(kSectionHeaderSize + data.size());
        // The old header and body are read, then the position returns to start for the write.
        if (!read_pieces(ctx.handle, old) || lseek(ctx.handle.fd, off_t(start), SEEK_SET) < 0) {
            set_error(describe_failure("Cannot read", path, errno));
            return WriteResult::failed;
        }
    }
    const tConfigSectionHeader h{magic_a, magic_b, version, uint32_t(data.size())};
    if (!file_write(ctx.handle, header_bytes(h), 0, from_current) || !write_pieces(ctx.handle, data)) {
        const int err = errno;
        if (update)
            file_write(ctx.handle, old, start, from_start);
        else
            file_truncate(ctx.handle, start, from_start);
        set_error(describe_failure("Cannot write", path, err));
        return WriteResult::failed;
    }
    if (!update) {
        // Only an append changes the file size and adds an index entry; an in-place rewrite keeps
        // the same position and size.
        ctx.file_size = start + int64_t(kSectionHeaderSize) + int64_t(data.size());
        if (ctx.sections)
            ctx.sections->first.try_emplace(SectionIndex::key(magic_a, magic_b), SectionIndex::Entry{start, h});
    }
    return WriteResult::written;
}

} // namespace qcall_config_file
