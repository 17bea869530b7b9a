/*
 * Shows each level bar's absolute position in its optional label, and stores on the bar, as a
 * dynamic property, the absolute position it last showed. show_levels seeds labels and properties
 * after a fill, and level_moved later compares against the stored value to tell a real move from a
 * repeated event.
 */
#include "ui/pages/level_bars.h"

#include <QAbstractSlider>
#include <QLabel>
#include <QVariant>

#include <cstdlib>

namespace qdeck {

namespace {

// The dynamic property name that both functions use, so each reads what the other wrote.
constexpr char kLastSeen[] = "qdLastSeen";

void show_label(const QWidget& page, const LevelBar& b, int position)
{
    if (!b.label)
        return;
    if (auto* label = page.findChild<QLabel*>(QString::fromLatin1(b.label)))
        label->setNum(std::abs(position));
}

} // namespace

void show_levels(const QWidget& page, std::span<const LevelBar> bars)
{
    for (const LevelBar& b : bars)
        if (auto* bar = page.findChild<QAbstractSlider*>(QString::fromLatin1(b.bar))) {
            show_label(page, b, bar->value());
            // Stored as an absolute value because level_moved compares absolute positions.
            bar->setProperty(kLastSeen, std::abs(bar->value()));
        }
}

bool level_moved(const QWidget& page, QAbstractSlider& sender, std::span<const LevelBar> bars)
{
    const int position = std::abs(sender.value());
    for (const LevelBar& b : bars)
        if (sender.objectName() == QLatin1String(b.bar))
            show_label(page, b, position);
    const QVariant seen = sender.property(kLastSeen);
    sender.setProperty(kLastSeen, position);
    // A bar never seen has no property, so its first event counts as a move; values -5 then 5 both
    // store 5, so the second returns false.
    return !seen.isValid() || seen.toInt() != position;
}

} // namespace qdeck
