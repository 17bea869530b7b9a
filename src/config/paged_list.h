#pragma once
// Paged list blocks: the network board's lists travel in pages. Each page of a
// program command has an 8-byte header (data length at 2, byte offset in the
// device's list at 6, both big-endian); the first page also carries the list
// head (u32 enabled, u32 count). A query is the header alone; its reply holds
// the head (first page only) and the entries.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace paged_list {

struct Page {
    uint32_t first = 0; // first entry of the page
    uint32_t count = 0; // entries in the page
};

// Entries first .. first + n - 1 with n = min(count, list_entries - first).
Page page(uint32_t first, uint32_t count, uint32_t list_entries);

struct Head {
    uint32_t enabled = 0;
    uint32_t count = 0;
};

// The page's data length and byte offset fields.
uint16_t data_length(const Page& p, uint32_t entry_size);
uint16_t byte_offset(const Page& p, uint32_t entry_size);

// The program payload: header, head on the first page, then `entries`
// (already in device layout, p.count * entry_size bytes).
std::vector<uint8_t> build_program_page(const Page& p, uint32_t entry_size, const Head& head,
                                        std::span<const uint8_t> entries);
// The query payload: the 8-byte header alone.
std::vector<uint8_t> build_query_page(const Page& p, uint32_t entry_size);

struct Reply {
    std::optional<Head> head;        // first page only
    std::span<const uint8_t> entries; // p.count * entry_size bytes
};
// Splits a query reply; a reply shorter than the page (+ 8 on the first page) is refused.
std::optional<Reply> parse_reply(std::span<const uint8_t> reply, const Page& p, uint32_t entry_size);

} // namespace paged_list
