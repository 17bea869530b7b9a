#pragma once
// How received and sent bytes look on the debug terminal: printable bytes as
// themselves, every other byte as its number between "<#" and "#>", with CR and
// LF kept beside their markers so that line breaks still break the line.

#include <cstdint>
#include <span>
#include <string>

namespace qdeck {

inline constexpr const char* kTransmitBanner = "************** TRANSMIT **************";
inline constexpr const char* kReceiveBanner = "************** RECEIVE **************";

std::string terminal_text(std::span<const uint8_t> bytes);

} // namespace qdeck
