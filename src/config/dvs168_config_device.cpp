// The server list's device blocks: one entry layout per kind, walked by one
// encoder and one decoder.
#include "util/byte_order.h"
#include "config/dvs168_config.h"
#include "config/list_rules.h"
#include "config/paged_list.h"
#include "config/record_text.h"

#include <algorithm>

namespace dvs168_config {

namespace {

constexpr int kNone = -1;

// Where each field sits in a kind's device entry (kNone: not carried).
struct Layout {
    // Bytes per device entry: both the stride between entries in a page and the width of each
    // entry's span.
    uint32_t size;
    uint32_t kind_flag; // added to the flags of a decoded entry
    // The int members are byte offsets from the start of the entry; the flags always sit at offset
    // 0 and need no member.
    int name;
    int address;
    int port;
    int field12_raw;   // the address copy, as stored
    int field12_token; // the message token, big-endian
    int fixed;
    int location_count;
    int locations;
    int ftp_user;
    int ftp_password;
    int reserved_text;
};

// EAC entries add no kind bit, so a decoded EAC server carries neither kFlagDcmSplicer nor
// kFlagMiddleware.
constexpr Layout kEac{kEacEntrySize, 0, 12, 4, 8, 44, kNone, 48, 52, 56, 184, 312, 440};
// Middleware entries carry the token in place of the address copy, and have no fixed value and no
// FTP texts.
constexpr Layout kMiddleware{kMiddlewareEntrySize, kFlagMiddleware, 12, 4, 8, kNone, 44, kNone, 48, 52,
                             kNone, kNone, kNone};
constexpr Layout kDcm{kDcmEntrySize, kFlagDcmSplicer, 4, 36, 40, kNone, kNone, kNone, 44, 48, 176, 304, 432};

constexpr uint32_t kNameWidth = 32;
constexpr uint32_t kLongTextWidth = 128;

// Writes one entry into `out`, which must span l.size bytes and arrive zeroed: fields the layout
// lacks are skipped, so their bytes stay 0.
void encode_entry(const Layout& l, const tDvs168Entry& e, std::span<uint8_t> out)
{
    // Only the five device flag bits travel; the kind bits and kFlagKeepReserved stay in the
    // record. The address is written little-endian, every other number big-endian.
    bytes::put_be32(out, 0, e.flags & kDeviceFlagMask);
    bytes::put_le32(out, size_t(l.address), e.address);
    bytes::put_be32(out, size_t(l.port), e.port);
    record_text::field_to_device(out.subspan(size_t(l.name), kNameWidth), e.name);
    if (l.field12_raw != kNone)
        bytes::put_le32(out, size_t(l.field12_raw), e.field12);
    if (l.field12_token != kNone)
        bytes::put_be32(out, size_t(l.field12_token), e.field12);
    if (l.fixed != kNone)
        bytes::put_be32(out, size_t(l.fixed), e.fixed);
    bytes::put_be32(out, size_t(l.location_count), e.location_count);
    for (size_t i = 0; i < list_rules::kLocationSlots; ++i)
        bytes::put_be32(out, size_t(l.locations) + 4 * i, e.locations[i]);
    if (l.ftp_user != kNone) {
        record_text::field_to_device(out.subspan(size_t(l.ftp_user), kLongTextWidth), e.ftp_user);
        record_text::field_to_device(out.subspan(size_t(l.ftp_password), kLongTextWidth), e.ftp_password);
        record_text::field_to_device(out.subspan(size_t(l.reserved_text), kLongTextWidth), e.reserved_text2);
    }
}

// Fills `e` (already zeroed) from one device entry; false when the entry names
// no usable server (its address and port then stay 0).
bool decode_entry(const Layout& l, std::span<const uint8_t> in, tDvs168Entry& e)
{
    // Address and port are checked before anything is written, so a rejected entry leaves `e` all
    // zero.
    const uint32_t address = bytes::get_le32(in, size_t(l.address));
    const uint32_t port = bytes::get_be32(in, size_t(l.port));
    if (!list_rules::valid_address(address) || !list_rules::valid_port(port))
        return false;
    // The layout's kind bit is added so the decoded slot records which kind of server it came
    // from.
    e.flags = (bytes::get_be32(in, 0) & kDeviceFlagMask) | l.kind_flag;
    e.address = address;
    e.port = port;
    record_text::field_from_device(e.name, in.subspan(size_t(l.name), kNameWidth));
    if (l.field12_raw != kNone)
        e.field12 = bytes::get_le32(in, size_t(l.field12_raw));
    if (l.field12_token != kNone)
        e.field12 = bytes::get_be32(in, size_t(l.field12_token));
    if (l.fixed != kNone)
        e.fixed = bytes::get_be32(in, size_t(l.fixed));
    e.location_count = bytes::get_be32(in, size_t(l.location_count));
    for (size_t i = 0; i < list_rules::kLocationSlots; ++i)
        e.locations[i] = bytes::get_be32(in, size_t(l.locations) + 4 * i);
    if (l.ftp_user != kNone) {
        record_text::field_from_device(e.ftp_user, in.subspan(size_t(l.ftp_user), kLongTextWidth));
        record_text::field_from_device(e.ftp_password, in.subspan(size_t(l.ftp_password), kLongTextWidth));
        record_text::field_from_device(e.reserved_text2, in.subspan(size_t(l.reserved_text), kLongTextWidth));
    }
    return true;
}

// Builds one program page: `page.count` entries taken through the slot numbers in `list` from
// `page.first` on, behind a header of the enabled flag and the listed total.
std::vector<uint8_t> encode_page(const Layout& l, const paged_list::Page& page, const std::vector<int>& list,
                                 const tDvs168List& rec)
{
    std::vector<uint8_t> entries(size_t(page.count) * l.size, 0);
    for (uint32_t i = 0; i < page.count; ++i) {
        const int slot = list[page.first + i];
        if (slot >= 0 && slot < kSlots)
            encode_entry(l, rec.entries[slot], std::span(entries).subspan(size_t(i) * l.size, l.size));
    }
    // The total is the whole list, not the page, so every page of one kind reports the same count;
    // enabled is 1 whenever that count is above 0.
    const uint32_t total = uint32_t(list.size());
    return paged_list::build_program_page(page, l.size, {total > 0 ? 1u : 0u, total}, entries);
}

std::vector<uint8_t> paged_to_device(const Layout& l, int first, int entries, const std::vector<int>& list,
                                     const tDvs168List& rec)
{
    // Only the first 8 slot numbers take part: with 11 listed EAC servers, listed is 8 and the
    // last three are never sent.
    const uint32_t listed = uint32_t(std::min<size_t>(list.size(), kMaxPerKind));
    const std::vector<int> kind(list.begin(), list.begin() + listed);
    // Negative paging arguments give an empty payload, as does a page past the end that is not the
    // first, so a first page is still produced for an empty list.
    if (first < 0 || entries < 0)
        return {};
    const paged_list::Page page = paged_list::page(uint32_t(first), uint32_t(entries), listed);
    if (page.count == 0 && page.first != 0)
        return {};
    return encode_page(l, page, kind, rec);
}

// Decodes `entries` device entries into the slots from `write_slot` on.
void decode_entries(const Layout& l, std::span<const uint8_t> in, uint32_t entries, tDvs168List& rec,
                    int& write_slot)
{
    // Stops after `entries` attempts or when write_slot leaves 0..15. Each attempt clears its
    // target slot; an invalid entry leaves write_slot as it is, so the next valid entry reuses
    // that slot. From write_slot 3, a valid, an invalid and a valid entry fill slots 3 and 4.
    for (uint32_t i = 0; i < entries && write_slot >= 0 && write_slot < kSlots; ++i) {
        const auto entry = in.subspan(size_t(i) * l.size, l.size);
        tDvs168Entry& target = rec.entries[write_slot];
        target = tDvs168Entry{};
        if (decode_entry(l, entry, target))
            ++write_slot;
    }
}

// Free slots from write_slot to the end: 13 gives 3, and any value outside 0..15 gives 0, which
// stops decoding.
int slots_left(int write_slot) { return write_slot >= 0 && write_slot < kSlots ? kSlots - write_slot : 0; }

int paged_from_device(const Layout& l, int first, int entries, std::span<const uint8_t> reply, tDvs168List& rec,
                      int& write_slot, bool first_page_by_count)
{
    // A negative or 16-plus first entry, a negative count, or a reply that parse_reply rejects
    // gives -1 without touching the record.
    if (first < 0 || first >= kSlots || entries < 0)
        return -1;
    const paged_list::Page page{uint32_t(first), uint32_t(entries)};
    const auto split = paged_list::parse_reply(reply, page, l.size);
    if (!split)
        return -1;
    // Byte 7 of a first page is the device's total count; later pages carry no head and report 0.
    const int total = split->head ? reply[7] : 0;
    uint32_t n = uint32_t(entries);
    // Worked DCM first page: entries 8, total 5 and write_slot 14 cut n to 5, then to 2.
    if (split->head && first_page_by_count)
        n = std::min<uint32_t>(n, uint32_t(total));
    n = std::min<uint32_t>(n, uint32_t(slots_left(write_slot)));
    decode_entries(l, split->entries, n, rec, write_slot);
    return total;
}

} // namespace

std::vector<uint8_t> eac_servers_to_device(int first, int entries, const std::vector<int>& list,
                                           const tDvs168List& rec)
{
    return paged_to_device(kEac, first, entries, list, rec);
}

std::vector<uint8_t> dcm_splicers_to_device(int first, int entries, const std::vector<int>& list,
                                            const tDvs168List& rec)
{
    return paged_to_device(kDcm, first, entries, list, rec);
}

// Always the first page with up to 8 entries, so the whole middleware list fits in one payload.
std::vector<uint8_t> middleware_servers_to_device(const std::vector<int>& list, const tDvs168List& rec)
{
    return paged_to_device(kMiddleware, 0, kMaxPerKind, list, rec);
}

std::vector<uint8_t> eac_servers_request(int first, int entries)
{
    return paged_list::build_query_page({uint32_t(std::max(first, 0)), uint32_t(std::max(entries, 0))},
                                        kEacEntrySize);
}

std::vector<uint8_t> dcm_splicers_request(int first, int entries)
{
    return paged_list::build_query_page({uint32_t(std::max(first, 0)), uint32_t(std::max(entries, 0))},
                                        kDcmEntrySize);
}

std::vector<uint8_t> middleware_servers_request()
{
    return paged_list::build_query_page({0, uint32_t(kMaxPerKind)}, kMiddlewareEntrySize);
}

// EAC pages decode every requested entry, whatever count the device reports.
int eac_servers_from_device(int first, int entries, std::span<const uint8_t> reply, tDvs168List& rec,
                            int& write_slot)
{
    return paged_from_device(kEac, first, entries, reply, rec, write_slot, false);
}

int dcm_splicers_from_device(int first, int& write_slot, int entries, tDvs168List& rec,
                             std::span<const uint8_t> reply)
{
    return paged_from_device(kDcm, first, entries, reply, rec, write_slot, true);
}

int middleware_servers_from_device(int& write_slot, std::span<const uint8_t> reply, tDvs168List& rec)
{
    const paged_list::Page page{0, uint32_t(kMaxPerKind)};
    const auto split = paged_list::parse_reply(reply, page, kMiddlewareEntrySize);
    if (!split)
        return -1;
    // Byte 7 is the device's count. The result counts entries attempted, invalid ones included, so
    // it can exceed the slots actually filled.
    const int n = std::min({int(reply[7]), kMaxPerKind, slots_left(write_slot)});
    decode_entries(kMiddleware, split->entries, uint32_t(n), rec, write_slot);
    return n;
}

} // namespace dvs168_config
