#pragma once
// The boot loader's version text ("V3.09"): major and minor as
// major * 65536 + minor.

#include <cstdint>
#include <optional>
#include <string_view>

namespace boot_version {

// The range of boot-loader versions taken into the device information.
inline constexpr uint32_t kLowest = 0x20000;
inline constexpr uint32_t kHighest = 0x40000;

// A reply longer than 5 characters ends at its first zero byte. After its
// first "V" the point stands at the second or third character and something
// follows it; the major number is the decimal text before the point, the
// minor number the one or two digits after it. Nothing when the text does
// not read so.
std::optional<uint32_t> from_reply(std::string_view reply);

} // namespace boot_version
