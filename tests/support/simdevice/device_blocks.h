#pragma once
// The configuration blocks the device keeps: which command sets each, which
// reads it back, and how big the device's image of it is.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace simdevice {

struct BlockLayout {
    enum class Form {
        whole, // set and read as one payload of `size` bytes
        part,  // set behind an 8-byte header whose byte 3 holds the size; read alone
        paged, // list head and entries, set and read by pages (offset and length)
        users, // a 4-byte head and 32 account slots, by first index and count
    };
    uint32_t set;
    uint32_t query;
    Form form;
    size_t size;          // bytes of the image
    bool needs_session;
};

inline constexpr size_t user_slot_size = 128, user_slots = 32, user_head_size = 4;

const std::vector<BlockLayout>& block_layouts();
const BlockLayout* block_by_set(uint32_t command);

} // namespace simdevice
