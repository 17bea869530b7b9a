#pragma once
// The level bars of the audio record: each may have a label showing its
// absolute position, and each keeps the last position it showed, so that a
// move can be told from a repeated event.

#include <span>

class QAbstractSlider;
class QWidget;

namespace qdeck {

struct LevelBar {
    const char* bar;
    const char* label; // nullptr: the bar has none
};

// After a fill: every label shows its bar, every bar remembers its position.
void show_levels(const QWidget& page, std::span<const LevelBar> bars);
// The sender's label shows its position; true when the position differs from
// the one last seen (which it becomes).
bool level_moved(const QWidget& page, QAbstractSlider& sender, std::span<const LevelBar> bars);

} // namespace qdeck
