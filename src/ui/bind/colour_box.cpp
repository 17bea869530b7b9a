/*
 * A combo box of sixteen named colours plus a Custom item. set_colour picks a named item when the
 * value matches exactly, and otherwise loads the value into Custom; colour() reads the current
 * item's data.
 */
#include "ui/bind/colour_box.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace binding {

namespace {

struct NamedColour {
    const char* name;
    uint32_t bgr;
};

constexpr NamedColour kStandard[ColourBox::kStandardColours] = {
    {"Black", 0x000000},  {"Maroon", 0x000080}, {"Green", 0x008000}, {"Olive", 0x008080},
    {"Navy", 0x800000},   {"Purple", 0x800080}, {"Teal", 0x808000},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},    {"Lime", 0x00FF00},  {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00}, {"White", 0xFFFFFF},
};
constexpr char kCustomText[] = "Custom";
constexpr int kCustomItem = ColourBox::kStandardColours;

QIcon swatch(uint32_t bgr)
{
    QPixmap pixmap(16, 16);
    // Colours are 0x00BBGGRR: Maroon, 0x000080, is red 0x80, green 0 and blue 0.
    pixmap.fill(QColor(int(bgr & 0xFF), int(bgr >> 8 & 0xFF), int(bgr >> 16 & 0xFF)));
    return QIcon(pixmap);
}

} // namespace

ColourBox::ColourBox(QWidget* parent) : QComboBox(parent)
{
    for (const NamedColour& c : kStandard)
        addItem(swatch(c.bgr), QString::fromLatin1(c.name), c.bgr);
    addItem(swatch(0), QString::fromLatin1(kCustomText), 0u);
}

uint32_t ColourBox::colour() const { return currentData().toUInt() & 0xFFFFFF; }

void ColourBox::set_colour(uint32_t bgr)
{
    bgr &= 0xFFFFFF;
    for (int i = 0; i < kStandardColours; ++i)
        if (kStandard[i].bgr == bgr) {
            setCurrentIndex(i);
            return;
        }
    // Example: 0x123456 matches no standard colour, so Custom gets data 0x123456 and a swatch of
    // red 0x56, green 0x34 and blue 0x12.
    setItemData(kCustomItem, bgr);
    setItemIcon(kCustomItem, swatch(bgr));
    setCurrentIndex(kCustomItem);
}

} // namespace binding
