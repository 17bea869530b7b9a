#pragma once
// Helpers of the record tests: records as byte vectors, and fields of packed
// records read by value (a reference to a packed field may be misaligned).

#include "section_fixture.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace recordtest {

using Bytes = std::vector<uint8_t>;

template <class T>
Bytes bytes_of(const T& r)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    return Bytes(p, p + sizeof r);
}

template <class T>
Bytes first_bytes(const T& r, size_t n)
{
    Bytes b = bytes_of(r);
    b.resize(n);
    return b;
}

template <class T>
T from_bytes(const Bytes& b)
{
    T r{};
    std::memcpy(&r, b.data(), sizeof r);
    return r;
}

// A packed field's value.
template <class T>
T val(T v)
{
    return v;
}

using fixture::read_file;

} // namespace recordtest
