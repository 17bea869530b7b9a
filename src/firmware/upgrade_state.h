#pragma once
// The upgrade wizard's state from one package search to the next: the
// package in use, the plan, and how the device can be reached.

#include "firmware/mi_se_file_support.h"
#include "firmware/upgrade_plan.h"

namespace qdeck {

struct UpgradeState {
    miSeFileSupport::UpgradePackage package;
    UpgradePlan plan;
    bool upgrade_forced = false;   // the package is the application-only file
    bool upgrade_by_serial = false;
    bool upgrade_by_ethernet = false;
};

} // namespace qdeck
