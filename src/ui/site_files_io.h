#pragma once
// File moves of the site operations: whole copies that never leave a half
// file behind, and moves that never replace an earlier file.

#include "util/quor_utils_save.h"

#include <string>

namespace qdeck {

// Copies `from` over `to` through a file beside `to` that is renamed over it
// once whole, by the rule of whoever named `to`. False (and `to` untouched)
// when anything fails.
bool copy_file_over(const std::string& from, const std::string& to, QuorUtils::Named who);

// Moves `file` into `folder` under its own name, or its name with ".1", ".2"
// ... when that is taken. The new path, or "" when it could not be moved.
std::string move_into_folder(const std::string& file, const std::string& folder);

} // namespace qdeck
