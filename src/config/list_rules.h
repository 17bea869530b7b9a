#pragma once
// Rules shared by the device lists of the network board (IP switches,
// servers, SCTE-18 recipients, overlay devices): which addresses and ports
// mark a used entry, the serviced-location packing, and compaction.

#include "util/byte_order.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace list_rules {

inline constexpr uint32_t kBroadcast = 0xFFFFFFFF; // 255.255.255.255: "every entry" in deletes
inline constexpr uint32_t kNoLocation = 0xFFFFFFFF; // an empty place among the location codes
inline constexpr uint32_t kLocationSlots = 32;
inline constexpr uint32_t kMinLocation = 500, kMaxLocation = 99999;

inline bool valid_address(uint32_t address) { return address != 0 && address != kBroadcast; }
inline bool valid_port(uint32_t port) { return port >= 1 && port <= 65535; }

inline bool valid_location(uint32_t code) { return code >= kMinLocation && code <= kMaxLocation; }

// Lists of codes are handled as the bytes the record holds them in
// (little-endian, in place): the record may be packed, so no code is reached
// through a pointer or reference.

// Moves the codes that `valid` accepts to the front in their order and gives
// every place behind them `empty`; returns their number.
uint32_t pack_codes(std::span<uint8_t> codes, uint32_t empty, bool (*valid)(uint32_t));

// The serviced locations of a listed device: the valid codes packed to the
// front (so a count of k always means the first k codes), the rest `empty`;
// returns the count. A first code of 0 (no restriction), or no valid code at
// all, gives the count 1 with the first code 0 and every other place `empty`.
uint32_t pack_locations(std::span<uint8_t> codes, uint32_t empty);

// The bytes of an entry's array of codes (an array of uint32_t at `Offset`).
template <size_t Offset, class Entry>
std::span<uint8_t> location_bytes(Entry& entry, size_t places = kLocationSlots)
{
    return bytes::of(entry).subspan(Offset, places * 4);
}

// Moves the entries that `used` accepts to the front in their order; every
// freed entry is given to `reset`.
template <class Entry, class Used, class Reset>
void compact(std::span<Entry> entries, Used used, Reset reset)
{
    size_t to = 0;
    for (size_t from = 0; from < entries.size(); ++from) {
        if (!used(entries[from]))
            continue;
        if (to != from)
            entries[to] = entries[from];
        ++to;
    }
    for (; to < entries.size(); ++to)
        reset(entries[to]);
}

// Where a store puts an entry: the given index when it names a slot, else the
// slot `same` that holds the same device (or -1), else the first free slot;
// -1 when the list is full.
template <class Entry, class IsFree>
int store_slot(std::span<const Entry> entries, int index, int same, IsFree is_free)
{
    if (index >= 0 && size_t(index) < entries.size())
        return index;
    if (same >= 0)
        return same;
    for (size_t i = 0; i < entries.size(); ++i)
        if (is_free(entries[i]))
            return int(i);
    return -1;
}

} // namespace list_rules
