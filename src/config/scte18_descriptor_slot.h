#pragma once
// Where the fields of each descriptor kind sit in a 272-byte slot, shared by
// the record-side and the device-side descriptor code of the SCTE-18 unit.

#include "util/byte_order.h"
#include "config/scte18_config.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace scte18_config::slot_fields {

// Fields are addressed by their offset in the 272-byte slot; the data starts at 4.
constexpr size_t kDataOffset = offsetof(tScte18Descriptor, data);

inline uint16_t get16(const tScte18Descriptor& s, size_t off) { return bytes::get_le16(s.data, off - kDataOffset); }
inline uint32_t get32(const tScte18Descriptor& s, size_t off) { return bytes::get_le32(s.data, off - kDataOffset); }
inline void put16(tScte18Descriptor& s, size_t off, uint16_t v) { bytes::put_le16(s.data, off - kDataOffset, v); }
inline void put32(tScte18Descriptor& s, size_t off, uint32_t v) { bytes::put_le32(s.data, off - kDataOffset, v); }
inline uint8_t& byte_at(tScte18Descriptor& s, size_t off) { return s.data[off - kDataOffset]; }

// In-band (kind 2) fields.
constexpr size_t kInBandOn = 4;
constexpr size_t kInBandCount = 5;
constexpr size_t kInBandRf = 6;
constexpr size_t kInBandItems = 10;
constexpr size_t kInBandItemSize = 4;
// NDS (kind 3) fields.
constexpr size_t kNdsCount = 4;
constexpr size_t kNdsItems = 18;
constexpr size_t kNdsItemSize = 6;
// Vendor (kind 4) fields.
constexpr size_t kVendorSelector = 12;
constexpr size_t kVendorPid = 16;
constexpr size_t kVendorUdpPort = 18;
constexpr size_t kVendorGigePort = 20;
constexpr size_t kVendorProgram = 22;

constexpr uint16_t kMaxRfChannel = 255;

// An exception list inside a descriptor slot.
struct ItemList {
    size_t count_offset;
    bool count_is_byte;
    size_t items_offset;
    size_t item_size;
    int max;
    size_t base_length; // the descriptor's length without items
};
constexpr ItemList kInBandList{kInBandCount, true, kInBandItems, kInBandItemSize, kMaxInBandExceptions, 6};
constexpr ItemList kNdsList{kNdsCount, false, kNdsItems, kNdsItemSize, kMaxNdsExceptions, 14};

inline int item_count(const tScte18Descriptor& s, const ItemList& l)
{
    const int stored = l.count_is_byte ? s.data[l.count_offset - kDataOffset] : get16(s, l.count_offset);
    return std::min(stored, l.max);
}

// The count and, with it, the descriptor's length.
inline void set_item_count(tScte18Descriptor& s, const ItemList& l, int count)
{
    if (l.count_is_byte)
        byte_at(s, l.count_offset) = uint8_t(count);
    else
        put16(s, l.count_offset, uint16_t(count));
    s.length = uint16_t(l.base_length + l.item_size * size_t(count));
}

inline uint8_t* item_at(tScte18Descriptor& s, const ItemList& l, int index)
{
    return s.data + (l.items_offset - kDataOffset) + size_t(index) * l.item_size;
}

} // namespace scte18_config::slot_fields
