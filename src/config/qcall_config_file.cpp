#include "config/qcall_config_file.h"

#include "util/byte_order.h"
#include "config/record_unit.h"
#include "config/working_config.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qcall_config_file {

using namespace QuorUtils;

namespace {

constexpr size_t kPiece = 4096;

LegacyImporter legacy_importer = nullptr;

bool header_accepted(std::span<const uint8_t> h)
{
    const auto t = header_template();
    return std::memcmp(h.data(), t.data(), 24) == 0 && int32_t(bytes::get_le32(h, 24)) >= int32_t(kFormatVersion) &&
        int32_t(bytes::get_le32(h, 28)) > 0;
}

// Reads `buffer.size()` bytes at the current position in pieces; false on a short piece.
bool read_pieces(FileHandle h, std::span<uint8_t> buffer)
{
    for (size_t done = 0; done < buffer.size();) {
        const size_t n = std::min(kPiece, buffer.size() - done);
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

} // namespace

std::array<uint8_t, kHeaderSize> header_template()
{
    std::array<uint8_t, kHeaderSize> t{};
    t[0] = uint8_t(sizeof kHeaderText - 1);
    std::memcpy(t.data() + 1, kHeaderText, sizeof kHeaderText - 1);
    bytes::put_le32(t, 24, kFormatVersion);
    bytes::put_le32(t, 28, kHeaderSectionCount);
    return t;
}

void close(tConfigFileContext& ctx)
{
    file_close(ctx.handle);
    ctx = {};
}

namespace {

enum class Found {
    absent,
    site_file,     // opened, the context holds it
    not_site_file, // read, and its header is not ours (or it is too short to hold sections)
    unavailable,   // it exists but could not be opened or read now (locked elsewhere, no permission, I/O error)
};

Found open_site_file(const std::string& name, tConfigFileContext& ctx)
{
    ctx = {};
    if (name.empty() || !file_exists(name))
        return Found::absent;
    ctx.handle = file_open(name, access_read_write, share_none);
    if (!ctx.handle)
        return Found::unavailable;
    ctx.file_size = file_size(ctx.handle);
    if (ctx.file_size <= 64) {
        close(ctx);
        return Found::not_site_file;
    }
    std::array<uint8_t, kHeaderSize> h{};
    if (file_read(ctx.handle, h, 0, from_start) != int64_t(h.size())) {
        close(ctx);
        return Found::unavailable;
    }
    if (!header_accepted(h)) {
        close(ctx);
        return Found::not_site_file;
    }
    ctx.section_position = kHeaderSize;
    ctx.format_version = bytes::get_le32(h, 24);
    ctx.section_count = int32_t(bytes::get_le32(h, 28));
    return Found::site_file;
}

} // namespace

void open_for_update(const std::string& name, tConfigFileContext& ctx) { open_site_file(name, ctx); }

void create(const std::string& name, tConfigFileContext& ctx)
{
    ctx = {};
    if (name.empty())
        return;
    ctx.handle = file_open(name, access_read_write, share_none);
    if (!ctx.handle)
        return;
    const auto t = header_template();
    if (!file_write(ctx.handle, t, 0, from_start) || file_truncate(ctx.handle, 0, from_current) < 0) {
        close(ctx);
        return;
    }
    ctx.format_version = kFormatVersion;
    ctx.section_count = int32_t(kHeaderSectionCount);
    ctx.file_size = kHeaderSize;
    ctx.section_position = 0;
}

void find_section(tConfigFileContext& ctx, bool step_back, tConfigSectionHeader& header, uint32_t magic_b,
                  uint32_t magic_a)
{
    header = {};
    ctx.section_position = 0;
    if (!ctx.is_open() || (magic_a == 0 && magic_b == 0))
        return;
    int64_t pos = kHeaderSize;
    for (int32_t i = 0; i < ctx.section_count; ++i) {
        tConfigSectionHeader h{};
        if (file_read(ctx.handle, bytes::of(h), pos, from_start) != int64_t(sizeof h))
            break;
        if (h.version < 1 || h.size < 1 || h.size > kMaxSectionSize ||
            pos + kSectionHeaderSize + int64_t(h.size) > ctx.file_size)
            break;
        if (h.magic_a == magic_a && h.magic_b == magic_b) {
            if (step_back && lseek(ctx.handle.fd, pos, SEEK_SET) < 0)
                break;
            ctx.section_position = step_back ? pos : pos + kSectionHeaderSize;
            header = h;
            return;
        }
        pos += kSectionHeaderSize + h.size;
    }
    header = {};
}

uint32_t read_section(uint32_t min_size, std::span<uint8_t> buffer, uint32_t magic_b, uint32_t magic_a,
                      tConfigFileContext& ctx)
{
    if (!ctx.is_open() || (magic_a == 0 && magic_b == 0) || min_size < 1 || buffer.size() < min_size)
        return 0;
    tConfigSectionHeader h{};
    find_section(ctx, false, h, magic_b, magic_a);
    if (h.size < min_size)
        return 0;
    const size_t n = std::min<size_t>(h.size, buffer.size());
    return read_pieces(ctx.handle, buffer.first(n)) ? h.version : 0;
}

WriteResult write_section(std::span<const uint8_t> data, uint32_t version, uint32_t magic_b, uint32_t magic_a,
                          tConfigFileContext& ctx, bool update)
{
    if (!ctx.is_open() || (magic_a == 0 && magic_b == 0) || data.size() < 4 || data.size() > kMaxSectionSize)
        return WriteResult::failed;
    if (update) {
        tConfigSectionHeader found{};
        find_section(ctx, true, found, magic_b, magic_a);
        // A stored section of another size cannot be rewritten in place: a
        // larger record would overrun the next section, a smaller one would
        // leave a tail that the section walk steps into.
        if (found.size != 0 && found.size != data.size())
            return WriteResult::no_room;
        update = found.size != 0;
    }
    if (!update && lseek(ctx.handle.fd, 0, SEEK_END) < 0)
        return WriteResult::failed;
    const tConfigSectionHeader h{magic_a, magic_b, version, uint32_t(data.size())};
    if (!file_write(ctx.handle, header_bytes(h), 0, from_current) || !write_pieces(ctx.handle, data))
        return WriteResult::failed;
    if (!update)
        ctx.file_size = file_size(ctx.handle);
    return WriteResult::written;
}

void set_legacy_importer(LegacyImporter importer) { legacy_importer = importer; }

std::string move_aside(const std::string& name)
{
    for (int i = 0; i < 1000; ++i) {
        const std::string target = name + ".bad" + (i ? "." + std::to_string(i) : std::string());
        struct stat st {};
        if (lstat(target.c_str(), &st) == 0)
            continue;
        return std::rename(name.c_str(), target.c_str()) == 0 ? target : std::string();
    }
    return {};
}

void set_all_defaults()
{
    for (const RecordUnit& u : record_units())
        u.set_defaults();
}

bool load_site_file(const std::string& name)
{
    if (name.empty() || !file_exists(name)) {
        set_all_defaults();
        return false;
    }
    tConfigFileContext ctx;
    switch (open_site_file(name, ctx)) {
    case Found::site_file:
        break;
    case Found::not_site_file:
        if (!legacy_importer || !legacy_importer(name)) {
            set_all_defaults();
            // Keep the unusable file: a later save must not overwrite it.
            move_aside(name);
        }
        return false;
    case Found::absent:
    case Found::unavailable:
        // Locked by another program or unreadable for now: left where it is,
        // untouched; save_site_file refuses to replace it while that lasts.
        set_all_defaults();
        return false;
    }
    for (const RecordUnit& u : record_units())
        u.load(ctx);
    close(ctx);
    return true;
}

bool save_site_file(const std::string& name)
{
    if (name.empty())
        return false;
    // The file replaced must be ours to replace: one that another program holds
    // or that cannot be read stays untouched, and one that is not a site file
    // (an older database just imported, a damaged file) is kept aside.
    {
        tConfigFileContext probe;
        const Found found = open_site_file(name, probe);
        close(probe);
        if (found == Found::unavailable || (found == Found::not_site_file && move_aside(name).empty()))
            return false;
    }
    // Written beside the old file and renamed over it only when complete, so a
    // failed save leaves the previous file whole.
    const std::string temp = name + ".new";
    ::unlink(temp.c_str());
    tConfigFileContext ctx;
    create(temp, ctx);
    if (!ctx.handle)
        return false;
    // The record saves clear their changed flags as they go: a save that is
    // thrown away puts the working configuration back as it found it, so every
    // edit stays marked as unsaved.
    const auto before = std::make_unique<config::WorkingConfig>(config::working_config());
    bool ok = true;
    for (const RecordUnit& u : record_units()) {
        if (u.in_full_save && u.save(ctx, temp, false) != WriteResult::written) {
            ok = false;
            break;
        }
    }
    close(ctx);
    if (ok && std::rename(temp.c_str(), name.c_str()) == 0)
        return true;
    ::unlink(temp.c_str());
    config::working_config() = *before;
    return false;
}

} // namespace qcall_config_file
