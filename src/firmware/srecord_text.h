#pragma once
// Text files of S-record lines: one reader for every tool that takes such a
// file, and the writer of the files the tools leave behind.

#include "util/quor_utils_save.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace srecord {

// A record of 255 bytes takes 514 characters; a longer line is no record.
inline constexpr size_t kMaxLineLength = 514;
// Far above any FLASH image; a larger file is refused before it is read.
inline constexpr int64_t kMaxFileSize = int64_t(64) << 20;

// The file's lines without their ends (LF, CR LF or a lone CR). Nothing when
// the file is missing or unreadable, larger than kMaxFileSize or holds a line
// longer than kMaxLineLength.
std::optional<std::vector<std::string>> read_lines(const std::string& path);

// Writes the lines, each ended by CR LF, through the one safe writer: `path`
// is replaced only once the whole file is written, and stays untouched (with
// the reason in the result) on failure.
QuorUtils::SaveResult write_lines(const std::string& path, QuorUtils::Named who, const std::vector<std::string>& lines);

// The folder of a file path ("." for a bare name).
std::string folder_of(const std::string& path);

} // namespace srecord
