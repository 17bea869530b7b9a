#pragma once
// Firmware versions as the operator reads them.

#include <cstdint>
#include <cstdio>
#include <string>

namespace qdeck {

// Major, ".", and the minor as at least two decimal digits (0x00010014 is "1.20").
inline std::string version_text(uint32_t version)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u.%02u", unsigned(version >> 16), unsigned(version & 0xFFFFu));
    return buf;
}

} // namespace qdeck
