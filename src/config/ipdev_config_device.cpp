/*
 * Converts the IP switch list to and from the pages exchanged with the board, 176 bytes per entry,
 * with numbers big-endian and the address copied as stored. to_device_page sends a packed copy
 * with a header holding its own count, and page_request asks for a range. from_device_page writes
 * the entries of a reply back at their places.
 */
#include "util/byte_order.h"
#include "config/ipdev_config.h"
#include "config/paged_list.h"
#include "config/record_text.h"

#include <algorithm>

namespace ipdev_config {

namespace {

paged_list::Page page_of(int first, int count)
{
    // A negative first or count is taken as 0 before the page is fitted to the 50 entries.
    return paged_list::page(uint32_t(std::max(first, 0)), uint32_t(std::max(count, 0)), kEntries);
}

void entry_to_device(const tIpDevEntry& e, bytes::Out out)
{
    const auto rec = bytes::of(e);
    bytes::put_be32(out, 0, e.reserved);
    bytes::copy_in(out, 4, rec, offsetof(tIpDevEntry, address), 4);
    bytes::put_be32(out, 8, e.port);
    record_text::field_to_device(out.subspan(12, 32), rec.subspan(offsetof(tIpDevEntry, name), 32));
    bytes::put_be32(out, 44, e.code_count);
    for (size_t i = 0; i < 32; ++i)
        bytes::put_be32(out, 48 + 4 * i, e.codes[i]);
}

tIpDevEntry entry_from_device(bytes::In in)
{
    tIpDevEntry e{};
    const auto rec = bytes::of(e);
    e.reserved = bytes::get_be32(in, 0);
    bytes::copy_in(rec, offsetof(tIpDevEntry, address), in, 4, 4);
    e.port = bytes::get_be32(in, 8);
    // With an invalid address or port, only the reserved word is kept from the device bytes; name,
    // count and codes stay zero.
    if (e.address == 0 || e.address == 0xFFFFFFFF || e.port < 1 || e.port > 65535) {
        e.address = 0;
        e.port = 0;
        return e;
    }
    record_text::field_from_device(rec.subspan(offsetof(tIpDevEntry, name), 32), in.subspan(12, 32));
    // Only the low byte of the big-endian count word at offset 44 is taken.
    e.code_count = in[47];
    for (size_t i = 0; i < 32; ++i)
        e.codes[i] = bytes::get_be32(in, 48 + 4 * i);
    return e;
}

} // namespace

std::vector<uint8_t> to_device_page(int first, int count, const tIpDevList& list)
{
    const paged_list::Page p = page_of(first, count);
    // A page past the start with nothing in it gives no bytes, but the page at 0 is built even
    // when it is empty.
    if (p.count == 0 && p.first != 0)
        return {};
    tIpDevList packed = list;
    compact(packed);
    // The header counts the listed entries of the packed copy, not the count stored in the list.
    const uint32_t listed = uint32_t(std::count_if(std::begin(packed.entries), std::end(packed.entries),
                                                   [](const tIpDevEntry& e) { return e.address != 0; }));
    std::vector<uint8_t> entries(size_t(p.count) * kEntrySize, 0);
    for (uint32_t i = 0; i < p.count; ++i)
        entry_to_device(packed.entries[p.first + i], bytes::Out(entries).subspan(size_t(i) * kEntrySize, kEntrySize));
    return paged_list::build_program_page(p, kEntrySize, {listed > 0 ? 1u : 0u, listed}, entries);
}

std::vector<uint8_t> page_request(int first, int count)
{
    return paged_list::build_query_page(page_of(first, count), kEntrySize);
}

bool from_device_page(int first, int count, std::span<const uint8_t> reply, tIpDevList& list)
{
    const paged_list::Page p = page_of(first, count);
    const auto parsed = paged_list::parse_reply(reply, p, kEntrySize);
    if (!parsed)
        return false;
    // Without a header in the reply, enabled and count keep their old values. The entries are
    // written at their places, but the list is not recounted.
    if (parsed->head) {
        list.enabled = parsed->head->enabled & 0xFF;
        list.count = parsed->head->count & 0xFF;
    }
    for (uint32_t i = 0; i < p.count; ++i)
        list.entries[p.first + i] = entry_from_device(parsed->entries.subspan(size_t(i) * kEntrySize, kEntrySize));
    return true;
}

} // namespace ipdev_config
