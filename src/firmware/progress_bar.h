#pragma once
// The file progress bar as the programming moves it: steps that never pass
// the maximum.

#include "firmware/upgrade_progress.h"

#include <algorithm>
#include <cstdint>

namespace qdeck {

class ProgressBar {
public:
    ProgressBar(UpgradeProgress& progress, int64_t maximum, int64_t position) : progress_(progress)
    {
        maximum_ = std::clamp<int64_t>(maximum, 0, INT32_MAX);
        progress_.set_range(int(maximum_));
        move_to(position);
    }
    void step(int64_t by) { move_to(position_ + by); }
    void fill() { move_to(maximum_); }

private:
    void move_to(int64_t position)
    {
        position_ = std::clamp<int64_t>(position, 0, maximum_);
        progress_.set_progress(int(position_));
    }

    UpgradeProgress& progress_;
    int64_t maximum_ = 0;
    int64_t position_ = 0;
};

} // namespace qdeck
