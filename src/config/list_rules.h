#pragma once
// Rules shared by the device lists of the network board (servers, SCTE-18
// recipients, overlay devices): which addresses and ports mark a used entry,
// the serviced-location recount, and compaction.

#include <cstdint>
#include <span>

namespace list_rules {

inline constexpr uint32_t kBroadcast = 0xFFFFFFFF; // 255.255.255.255: "every entry" in deletes
inline constexpr uint32_t kNoLocation = 0xFFFFFFFF; // an empty place among the location codes
inline constexpr uint32_t kLocationSlots = 32;

inline bool valid_address(uint32_t address) { return address != 0 && address != kBroadcast; }
inline bool valid_port(uint32_t port) { return port >= 1 && port <= 65535; }

// The number of codes in 500..99999; when the first code is 0 or none
// qualifies the count is 1 and the first code 0 (all locations).
uint32_t recount_locations(std::span<uint32_t, kLocationSlots> codes);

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
