#pragma once
// The text that describes the device from its device information record, and
// the kind of encoder/decoder it is. Plain functions, so tests reach every
// line without a window.

#include "config/main_config.h"
#include "firmware/firmware_version.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qdeck {

inline constexpr char kDecoderOnly[] = "Decoder Only";
inline constexpr char kFullEndec[] = "Full Encoder/Decoder";

// The six bytes as two hexadecimal digits each, joined by ":".
std::string mac_address_text(const tBoardInfo& info);
// By the model code, else by the model type.
std::string model_name(const tBoardInfo& info);
// The lines of the device description, the last one empty.
std::vector<std::string> board_description_lines(const tBoardInfo& info);
const char* endec_kind_text(const tBoardInfo& info);

} // namespace qdeck
