/*
 * Computes the header fields of one page of a paged list and builds or splits its payloads. Only
 * the first page (first == 0) carries the 8-byte list head, which adds 8 to that page's data
 * length and shifts every later page's byte offset by 8.
 */
#include "config/paged_list.h"

#include "util/byte_order.h"

#include <algorithm>

namespace paged_list {

namespace {
constexpr uint32_t kHeaderSize = 8;
constexpr uint32_t kHeadSize = 8;

std::vector<uint8_t> header(const Page& p, uint32_t entry_size, size_t total)
{
    std::vector<uint8_t> out(total, 0);
    bytes::put_be16(out, 2, data_length(p, entry_size));
    bytes::put_be16(out, 6, byte_offset(p, entry_size));
    return out;
}
} // namespace

Page page(uint32_t first, uint32_t count, uint32_t list_entries)
{
    // A page starting at or past the end has no entries; example: list_entries 10, first 8, count
    // 5 gives count 2.
    if (first >= list_entries)
        return {first, 0};
    return {first, std::min(count, list_entries - first)};
}

uint16_t data_length(const Page& p, uint32_t entry_size)
{
    // Example with entry_size 20: page {0,5} gives 5*20+8 = 108, page {5,5} gives 100; a total
    // above 65535 wraps in the 16-bit field.
    return uint16_t(p.count * entry_size + (p.first == 0 ? kHeadSize : 0));
}

uint16_t byte_offset(const Page& p, uint32_t entry_size)
{
    // Example with entry_size 20: page {5,5} starts at 5*20+8 = 108, exactly where the first
    // page's 108 bytes ended.
    return p.first == 0 ? 0 : uint16_t(p.first * entry_size + kHeadSize);
}

std::vector<uint8_t> build_program_page(const Page& p, uint32_t entry_size, const Head& head,
                                        std::span<const uint8_t> entries)
{
    const size_t head_bytes = p.first == 0 ? kHeadSize : 0;
    const size_t entry_bytes = size_t(p.count) * entry_size;
    std::vector<uint8_t> out = header(p, entry_size, kHeaderSize + head_bytes + entry_bytes);
    if (head_bytes) {
        bytes::put_be32(out, 8, head.enabled);
        bytes::put_be32(out, 12, head.count);
    }
    // Entries shorter than the page leave zeros after them; extra bytes are ignored.
    bytes::copy_in(out, kHeaderSize + head_bytes, entries, 0, std::min(entry_bytes, entries.size()));
    return out;
}

std::vector<uint8_t> build_query_page(const Page& p, uint32_t entry_size)
{
    return header(p, entry_size, kHeaderSize);
}

std::optional<Reply> parse_reply(std::span<const uint8_t> reply, const Page& p, uint32_t entry_size)
{
    const size_t head_bytes = p.first == 0 ? kHeadSize : 0;
    const size_t entry_bytes = size_t(p.count) * entry_size;
    // A reply carries no page header: the head sits at 0 on the first page and the entries follow
    // it.
    if (reply.size() < head_bytes + entry_bytes)
        return std::nullopt;
    Reply r;
    if (head_bytes)
        r.head = Head{bytes::get_be32(reply, 0), bytes::get_be32(reply, 4)};
    // The entries span points into reply, so it is valid only as long as the reply's bytes are.
    r.entries = reply.subspan(head_bytes, entry_bytes);
    return r;
}

} // namespace paged_list
