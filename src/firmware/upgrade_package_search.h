#pragma once
// Where the upgrade package comes from: a package file dropped into the data
// folder, else the package appended to the program file.

#include "firmware/upgrade_state.h"

#include <string>

namespace qdeck {

// The package files, in the order they are looked for.
inline constexpr char kUpgradeOnceFile[] = "quordeck_upgrade_once.dat"; // deleted after a run
inline constexpr char kUpgradeFile[] = "quordeck_upgrade.dat";
inline constexpr char kUpgradeAppFile[] = "quordeck_upgrade_app.dat"; // forces the application and board
inline constexpr const char* kUpgradePackageFiles[] = {kUpgradeOnceFile, kUpgradeFile, kUpgradeAppFile};

// Clears the plan and the package in use, finds the package and reads it.
// Returns its entry count, 0 for a corrupt package, -1 when there is none
// (a program file without a package trailer carries none).
int find_upgrade_package(UpgradeState& state, const std::string& program_dir, const std::string& program_file);

// True when the package in use is the data folder's once-file.
bool package_is_once_file(const UpgradeState& state, const std::string& program_dir);

} // namespace qdeck
