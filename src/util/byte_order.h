#pragma once
// Reading and writing fixed-width integers in byte spans. The site file stores
// records little-endian (as the PC holds them); device payloads are big-endian.
// An access that would run past the span reads 0 and writes nothing, so a short
// reply can never be read beyond its end; callers check lengths first anyway.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

namespace bytes {

using In = std::span<const uint8_t>;
using Out = std::span<uint8_t>;

inline bool fits(size_t size, size_t off, size_t n) { return off <= size && n <= size - off; }

inline uint16_t get_be16(In b, size_t off)
{
    return fits(b.size(), off, 2) ? uint16_t(b[off] << 8 | b[off + 1]) : 0;
}
inline uint32_t get_be32(In b, size_t off)
{
    return fits(b.size(), off, 4)
        ? uint32_t(b[off]) << 24 | uint32_t(b[off + 1]) << 16 | uint32_t(b[off + 2]) << 8 | b[off + 3]
        : 0;
}
inline uint16_t get_le16(In b, size_t off)
{
    return fits(b.size(), off, 2) ? uint16_t(b[off] | b[off + 1] << 8) : 0;
}
inline uint32_t get_le32(In b, size_t off)
{
    return fits(b.size(), off, 4)
        ? uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 | uint32_t(b[off + 3]) << 24
        : 0;
}

inline void put_be16(Out b, size_t off, uint16_t v)
{
    if (!fits(b.size(), off, 2))
        return;
    b[off] = uint8_t(v >> 8);
    b[off + 1] = uint8_t(v);
}
inline void put_be32(Out b, size_t off, uint32_t v)
{
    if (!fits(b.size(), off, 4))
        return;
    b[off] = uint8_t(v >> 24);
    b[off + 1] = uint8_t(v >> 16);
    b[off + 2] = uint8_t(v >> 8);
    b[off + 3] = uint8_t(v);
}
inline void put_le16(Out b, size_t off, uint16_t v)
{
    if (!fits(b.size(), off, 2))
        return;
    b[off] = uint8_t(v);
    b[off + 1] = uint8_t(v >> 8);
}
inline void put_le32(Out b, size_t off, uint32_t v)
{
    if (!fits(b.size(), off, 4))
        return;
    b[off] = uint8_t(v);
    b[off + 1] = uint8_t(v >> 8);
    b[off + 2] = uint8_t(v >> 16);
    b[off + 3] = uint8_t(v >> 24);
}

// Copies n raw bytes (addresses, MACs: "as they stand").
inline void copy_in(Out dst, size_t dst_off, In src, size_t src_off, size_t n)
{
    if (fits(dst.size(), dst_off, n) && fits(src.size(), src_off, n) && n)
        std::memcpy(dst.data() + dst_off, src.data() + src_off, n);
}

// The bytes of a packed record.
template <class T>
Out of(T& record)
{
    static_assert(std::is_trivially_copyable_v<T>);
    return Out(reinterpret_cast<uint8_t*>(&record), sizeof(T));
}
template <class T>
In of(const T& record)
{
    static_assert(std::is_trivially_copyable_v<T>);
    return In(reinterpret_cast<const uint8_t*>(&record), sizeof(T));
}

} // namespace bytes
