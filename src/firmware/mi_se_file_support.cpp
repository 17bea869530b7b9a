/*
 * Reads and checks an upgrade package that sits at the end of a file, and extracts its entries.
 * The trailer is read from the last 64 bytes and checked for magics, counts and its own byte sum.
 * The header it points at must point back to the trailer. Text records and directory entries are
 * then read through a ContainerReader limited to the bytes between header and trailer, and each
 * entry's data is checksummed where it lies. read_package clears every output slot before reading
 * and again on any failure. extract_entry copies one entry into a new file and reads it back to
 * compare its checksum.
 */
#include "firmware/mi_se_file_support.h"

#include "util/byte_order.h"
#include "util/quor_utils_checksum.h"
#include "util/quor_utils_file.h"

#include <filesystem>
#include <limits>
#include <vector>

namespace miSeFileSupport {
namespace {

using QuorUtils::FileHandle;
namespace tw = trailer_word;

// Length floors: reading accepts a 2-byte entry name, extraction needs at least 3, and a path text
// shorter than kMinPathText is never opened.
constexpr size_t kMinNameRead = 2;
constexpr size_t kMinNameExtract = 3;
constexpr size_t kMinPathText = 4;
constexpr uint32_t kMinContainer = 80;
constexpr size_t kCopyPiece = 4096;

// Counts in 32-bit little-endian words, so index 3 reads bytes 12..15.
uint32_t word(std::span<const uint8_t> b, int index) { return bytes::get_le32(b, size_t(index) * 4); }

// The sum wraps modulo 2^32, which is what the negated checksums below are compared against.
uint32_t byte_sum(std::span<const uint8_t> b)
{
    uint32_t s = 0;
    for (const uint8_t x : b)
        s += x;
    return s;
}

std::span<uint8_t> as_bytes(std::string& s) { return {reinterpret_cast<uint8_t*>(s.data()), s.size()}; }

// Reads at explicit positions, only inside [begin, end): the container after
// its header and before the trailer. Nothing a length field says can reach
// past it.
class ContainerReader {
public:
    ContainerReader(FileHandle h, uint64_t begin, uint64_t end) : h_(h), begin_(begin), end_(end) {}

    // Written as n <= end - pos instead of pos + n <= end, so a huge length field cannot overflow.
    // Example: with begin 100 and end 500, pos 480 allows n = 20 but not 21.
    bool inside(uint64_t pos, uint64_t n) const { return pos >= begin_ && pos <= end_ && n <= end_ - pos; }

    bool read(uint64_t& pos, std::span<uint8_t> out)
    {
        if (!inside(pos, out.size()))
            return false;
        // An empty span reads nothing but its position is still checked, so a zero-length extra
        // field at the end stays valid.
        if (!out.empty() && QuorUtils::file_read(h_, out, int64_t(pos), QuorUtils::from_start) != int64_t(out.size()))
            return false;
        pos += out.size();
        return true;
    }

private:
    FileHandle h_;
    uint64_t begin_, end_;
};

// The checksum word is the two's complement of the byte sum of the other 60 bytes. A sum of 0x1234
// needs 0xFFFFEDCC, so adding the two gives 0. The entry count must also fit the caller's slots.
bool trailer_sound(const Trailer& t, size_t entry_slots)
{
    const uint32_t entries = word(t, tw::entry_count);
    return word(t, tw::magic1) == kMagic1 && word(t, tw::magic2) == kMagic2 && word(t, tw::length) > kMinContainer &&
           entries >= 1 && entries <= uint32_t(kSlots) && entries <= entry_slots &&
           word(t, tw::data_total) >= uint32_t(kMinData) &&
           word(t, tw::checksum) == 0u - byte_sum(std::span(t).first(kTrailerSize - 4));
}

bool header_matches(FileHandle h, const Trailer& t, int64_t size)
{
    const uint64_t start = word(t, tw::start);
    // Cannot underflow: read_valid_package has already required the file to be longer than
    // kMinContainer (80) bytes.
    const uint64_t trailer_at = uint64_t(size) - kTrailerSize;
    if (start + kHeaderSize > trailer_at)
        return false;
    std::array<uint8_t, kHeaderSize> header{};
    if (QuorUtils::file_read(h, header, int64_t(start), QuorUtils::from_start) != int64_t(header.size()))
        return false;
    // Header word 2 must equal the trailer's own file offset and word 3 the trailer's length word,
    // so a trailer appended to an unrelated file fails.
    return word(header, 0) == kMagic1 && word(header, 1) == kMagic2 && word(header, 3) == word(t, tw::length) &&
           word(header, 2) == trailer_at;
}

// Text records of types 1 and 2 go into the slots in turn; any other type is
// passed over, which leaves a slot short and so fails the package.
bool read_texts(ContainerReader& reader, const Trailer& t, std::span<tSeMessageDescription> texts)
{
    const uint32_t announced = word(t, tw::text_count);
    if (announced == 0)
        return true;
    if (announced > uint32_t(kSlots) || announced > texts.size() || word(t, tw::text_length) < kTextHeadSize)
        return false;
    uint64_t pos = word(t, tw::text_offset);
    uint32_t sum = 0;
    size_t stored = 0;
    for (uint32_t i = 0; i < announced; ++i) {
        std::array<uint8_t, kTextHeadSize> head{};
        if (!reader.read(pos, head))
            return false;
        const uint32_t type = word(head, 0), length = word(head, 1);
        // A length is checked against the container before anything is allocated for it.
        if (length < 3 || !reader.inside(pos, length))
            return false;
        if (type != kIntroText && type != kCompletionText) {
            pos += length;
            continue;
        }
        std::string text(length, '\0');
        if (!reader.read(pos, as_bytes(text)))
            return false;
        sum += byte_sum(head) + byte_sum(as_bytes(text));
        texts[stored++] = {type, length, std::move(text)};
    }
    // The byte sum covers each kept record's head and text. Skipped records are not summed.
    return stored == announced && word(t, tw::text_checksum) == 0u - sum;
}

bool read_entries(ContainerReader& reader, FileHandle h, const Trailer& t, std::span<tSeFileDescription> entries)
{
    const uint32_t announced = word(t, tw::entry_count);
    // Entries follow one another: pos moves past head, extra bytes, name and data in turn.
    uint64_t pos = word(t, tw::entry_offset);
    uint32_t total = 0;
    for (uint32_t i = 0; i < announced; ++i) {
        std::array<uint8_t, kEntryHeadSize> head{};
        if (!reader.read(pos, head))
            return false;
        tSeFileDescription e;
        std::copy(head.begin(), head.begin() + 4, e.tag.begin());
        e.data_length = int32_t(word(head, 1));
        e.checksum = word(head, 2);
        e.version = bytes::get_le16(head, 12);
        e.format = bytes::get_le16(head, 14);
        e.flags = head[16];
        e.reserved = head[17];
        e.extra_length = head[18];
        e.name_length = head[19];
        // Only the extra bytes that fit the fixed 32-byte array are read.
        if (e.data_length < kMinData || e.name_length < kMinNameRead || e.extra_length > kMaxExtra)
            return false;
        if (!reader.read(pos, std::span(e.extra).first(e.extra_length)))
            return false;
        e.name.assign(e.name_length, '\0');
        if (!reader.read(pos, as_bytes(e.name)) || !plain_entry_name(e.name))
            return false;
        // The data must end inside the container, and its offset must fit the 32-bit data_offset
        // field.
        if (pos > std::numeric_limits<uint32_t>::max() || !reader.inside(pos, uint64_t(e.data_length)))
            return false;
        e.data_offset = uint32_t(pos);
        // The name's read left the file at the data.
        if (QuorUtils::file_checksum(h, total, e.data_length) != e.checksum)
            return false;
        pos += uint64_t(e.data_length);
        entries[i] = std::move(e);
    }
    // total is passed through every entry's checksum call, and the result must equal the trailer's
    // entry checksum word.
    return total == word(t, tw::entry_checksum);
}

template <class Slots>
void clear(Slots slots)
{
    for (auto& s : slots)
        s = {};
}

int read_valid_package(FileHandle h, Trailer& trailer, std::span<tSeFileDescription> entries,
                       std::span<tSeMessageDescription> texts)
{
    const int64_t size = QuorUtils::file_size(h);
    // Also guarantees the trailer read and the trailer offset below stay inside the file.
    if (size <= int64_t(kMinContainer))
        return 0;
    if (QuorUtils::file_read(h, trailer, -int64_t(kTrailerSize), QuorUtils::from_end) != int64_t(kTrailerSize))
        return 0;
    if (!trailer_sound(trailer, entries.size()) || !header_matches(h, trailer, size))
        return 0;
    // Every text and entry read is limited to the bytes after the header and before the trailer.
    ContainerReader reader(h, uint64_t(word(trailer, tw::start)) + kHeaderSize, uint64_t(size) - kTrailerSize);
    if (!read_texts(reader, trailer, texts) || !read_entries(reader, h, trailer, entries))
        return 0;
    return int(word(trailer, tw::entry_count));
}

} // namespace

bool plain_entry_name(std::string_view name)
{
    // A leading dot rejects both hidden names and "." or "..". The loop rejects control bytes, DEL
    // and both separators, so the name cannot leave the folder. Bytes of 0x80 and above pass.
    if (name.empty() || name.front() == '.')
        return false;
    for (const char c : name) {
        const auto b = uint8_t(c);
        if (b < 0x20 || b == 0x7F || c == '/' || c == '\\')
            return false;
    }
    return true;
}

int read_package(const std::string& file, Trailer& trailer, std::span<tSeFileDescription> entries,
                 std::span<tSeMessageDescription> texts)
{
    // Cleared first so that an early return leaves no data from an earlier package in the slots.
    trailer.fill(0);
    clear(entries);
    clear(texts);
    if (file.size() < kMinPathText || !QuorUtils::file_exists(file))
        return 0;
    QuorUtils::ScopedFile f(QuorUtils::file_open(file, QuorUtils::access_read, QuorUtils::share_read));
    const int count = f ? read_valid_package(f.get(), trailer, entries, texts) : 0;
    // On failure the trailer bytes are kept but its entry count is zeroed, so the trailer agrees
    // with the return value 0.
    if (count == 0) {
        bytes::put_le32(trailer, size_t(tw::entry_count) * 4, 0);
        clear(entries);
        clear(texts);
    }
    return count;
}

int read_package(const std::string& file, UpgradePackage& package)
{
    package.file = file;
    return read_package(file, package.trailer, package.entries, package.texts);
}

bool has_package_trailer(const std::string& file)
{
    QuorUtils::ScopedFile f(QuorUtils::file_open(file, QuorUtils::access_read, QuorUtils::share_read));
    if (!f || QuorUtils::file_size(f.get()) <= int64_t(kMinContainer))
        return false;
    Trailer t{};
    // Only the two magics are compared; the checksum and counts are not looked at.
    return QuorUtils::file_read(f.get(), t, -int64_t(kTrailerSize), QuorUtils::from_end) == int64_t(kTrailerSize) &&
           word(t, tw::magic1) == kMagic1 && word(t, tw::magic2) == kMagic2;
}

namespace {

// Copies `length` bytes from `from` at `offset` to the end of what `to` holds at `at`.
bool copy_data(FileHandle from, uint64_t offset, FileHandle to, uint64_t at, uint64_t length)
{
    // Example: a length of 10000 is copied as 4096, 4096 and 1808 bytes; any short read stops the
    // copy.
    std::vector<uint8_t> piece(kCopyPiece);
    uint64_t done = 0;
    while (done < length) {
        const size_t want = size_t(std::min<uint64_t>(kCopyPiece, length - done));
        const auto part = std::span(piece).first(want);
        if (QuorUtils::file_read(from, part, int64_t(offset + done), QuorUtils::from_start) != int64_t(want) ||
            !QuorUtils::file_write(to, part, int64_t(at + done), QuorUtils::from_start))
            return false;
        done += want;
    }
    return true;
}

// The entry checksum of the data in the written file, read back from the disk.
bool written_checksum_matches(const std::string& path, const tSeFileDescription& entry, bool tagged)
{
    QuorUtils::ScopedFile f(QuorUtils::file_open(path, QuorUtils::access_read, QuorUtils::share_read));
    if (!f)
        return false;
    // Reading the 4 tag bytes moves the file past them, as the name's read does in read_entries,
    // so the checksum covers only the data.
    if (tagged) {
        std::array<uint8_t, 4> tag{};
        if (QuorUtils::file_read(f.get(), tag, 0, QuorUtils::from_start) != int64_t(tag.size()))
            return false;
    }
    uint32_t total = 0;
    return QuorUtils::file_checksum(f.get(), total, entry.data_length) == entry.checksum;
}

} // namespace

int32_t extract_entry(const std::string& package_file, const tSeFileDescription& entry, const std::string& folder)
{
    namespace fs = std::filesystem;
    if (package_file.size() < kMinPathText || !QuorUtils::file_exists(package_file) ||
        entry.data_offset < kHeaderSize || entry.name_length < kMinNameExtract || entry.data_length < kMinData ||
        entry.name.empty() || !plain_entry_name(entry.name))
        return 0;
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec))
        return 0;
    // plain_entry_name was checked above, so the joined path stays directly inside folder.
    const std::string path = (fs::path(folder) / entry.name).string();

    QuorUtils::ScopedFile package(QuorUtils::file_open(package_file, QuorUtils::access_read, QuorUtils::share_read));
    const uint64_t length = uint64_t(entry.data_length);
    if (!package || uint64_t(entry.data_offset) + length > uint64_t(QuorUtils::file_size(package.get())))
        return 0;

    // A new file, never one reached through a link; an earlier one of the name goes first.
    fs::remove(path, ec);
    // Created only after any earlier file of the name was removed.
    FileHandle out = QuorUtils::file_create_new(path);
    if (!out)
        return 0;
    const bool tagged = (entry.flags & kFlagTagFirst) != 0;
    const auto tag = std::span(reinterpret_cast<const uint8_t*>(entry.tag.data()), entry.tag.size());
    // With the tag flag the tag takes bytes 0..3 and the data starts at byte 4; otherwise the data
    // starts at 0.
    bool written = !tagged || QuorUtils::file_write(out, tag, 0, QuorUtils::from_start);
    written = written && copy_data(package.get(), entry.data_offset, out, tagged ? tag.size() : 0, length);
    // Closed before `written` is tested, so the handle is released even after a failed write, and
    // before the file is reopened to be checked.
    written = QuorUtils::file_close(out) && written;
    if (!written || !written_checksum_matches(path, entry, tagged)) {
        // What was written is not the entry: nothing may take it for one.
        fs::remove(path, ec);
        return 0;
    }
    return entry.data_length;
}

} // namespace miSeFileSupport
