// The overlay device panel.
#include "ui/dialogs/ipdev_cfg_gui.h"
#include "ui/dialogs/ipdev_cfg_gui_widgets.h"

#include "config/record_text.h"
#include "ui/bind/colour_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

using namespace ipdev_gui;
using binding::latin1;
using binding::make;

namespace {

// Builds the overlay device panel and moves one tLumenDevice between it and the dialog.
// show_overlay_entry keeps a copy of the device in overlay_ and fills the widgets from it.
// store_overlay_entry starts from that copy, so fields with no widget pass through unchanged, and
// then writes the widgets back. check_overlay_entry tests only the typed address and is meant to
// run before storing. Two tables of pointers to members drive both directions for the checkboxes
// and position spins, and every widget is reached by its object name, so the table names must
// match the ones build_overlay_panel gives.
constexpr int kDefaultTcpPort = 59901, kDefaultStreamPort = 59902;
// Upper bounds for the X and Y position spins, and the value each position spin starts at before
// an entry is shown.
constexpr int kMaxX = 850, kMaxY = 479, kDefaultPosition = 40;
// ORed into the low byte of screen_colour only when the full-screen word is set; the colour box
// value is shifted above it.
constexpr uint32_t kOpaque = 0xFF;

// The boxes over 0/1 words.
struct WordBox {
    const char* name;
    const char* caption;
    // The 32-bit word this box maps to; storing writes 1 when checked and 0 when not, and showing
    // treats any nonzero word as checked.
    uint32_t tLumenBlock::*field;
};
const WordBox kWordBoxes[] = {
    {"cb_lumen_gpi2", "Use Input Trigger (GPI-2)", &tLumenBlock::input_trigger},
    {"cb_lumen_gpi4", "Use Hold-off Input (GPI-4)", &tLumenBlock::holdoff_input},
    {"cb_full_screen", "Full screen replacement", &tLumenBlock::full_screen},
    {"cb_alert_image", "Show EAS Alert Image", &tLumenBlock::show_alert_image},
    {"cb_show_station_id", "Show Station ID Logo", &tLumenBlock::show_logo},
};

// Ties a position spin to its word and upper bound. The table lists X then Y for the alert image,
// then the same for the logo, and build_overlay_panel indexes it as 2 * row + axis in that order.
struct PositionSpin {
    const char* name;
    int max;
    uint32_t tLumenBlock::*field;
};
const PositionSpin kPositions[] = {
    {"spin_alert_image_xpos", kMaxX, &tLumenBlock::image_x},
    {"spin_alert_image_ypos", kMaxY, &tLumenBlock::image_y},
    {"spin_station_id_xpos", kMaxX, &tLumenBlock::logo_x},
    {"spin_station_id_ypos", kMaxY, &tLumenBlock::logo_y},
};

} // namespace

// Each widget gets an object name, because the show and store functions later find it by that
// name.
QWidget* Twnd_ipdev_cfg_gui::build_overlay_panel()
{
    auto* panel = make<QWidget>(this, "panel_lumen_config");
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Friendly Name"), text_edit(panel, "edit_lumen_name", kNameLength));
    form->addRow(QStringLiteral("IP Address"), address_edit(panel, "edit_lumen_ip"));
    form->addRow(QStringLiteral("TCP Port"), spin(panel, "spin_lumen_tcp_port", 1, 65535, kDefaultTcpPort));
    form->addRow(QStringLiteral("Streaming UDP Port"),
                 spin(panel, "spin_lumen_stream_port", 1, 65535, kDefaultStreamPort));
    auto* resolution = make<QComboBox>(panel, "combo_lumen_resolution");
    resolution->addItems({QStringLiteral("525"), QStringLiteral("720"), QStringLiteral("1080")});
    form->addRow(QStringLiteral("Resolution"), resolution);
    form->addRow(make<QCheckBox>(panel, "cb_lumen_stream_audio",
                                 QStringLiteral("Use streaming audio for open ended audio")));
    // Only the two GPI boxes go into the form here; the other three table entries are placed
    // further down under the same names.
    for (const WordBox& b : kWordBoxes)
        if (b.field == &tLumenBlock::input_trigger || b.field == &tLumenBlock::holdoff_input)
            form->addRow(make<QCheckBox>(panel, b.name, QString::fromLatin1(b.caption)));

    auto* screen = new QHBoxLayout;
    screen->addWidget(make<QCheckBox>(panel, "cb_full_screen", QString::fromLatin1(kWordBoxes[2].caption)));
    auto* colour = new binding::ColourBox(panel);
    colour->setObjectName(QStringLiteral("combo_screen_color"));
    screen->addWidget(colour);
    screen->addStretch(1);
    form->addRow(screen);

    auto* images = new QGridLayout;
    // These names repeat kWordBoxes[3] and [4], which the loop pairs with row 0 and row 1.
    const char* const image_boxes[] = {"cb_alert_image", "cb_show_station_id"};
    for (int row = 0; row < 2; ++row) {
        const WordBox& b = kWordBoxes[3 + row];
        images->addWidget(make<QCheckBox>(panel, image_boxes[row], QString::fromLatin1(b.caption)), row, 0);
        for (int axis = 0; axis < 2; ++axis) {
            // The columns run checkbox, X label, X spin, Y label, Y spin. For row 1 and axis 1
            // this picks kPositions[3], the logo Y spin, with its label in column 3 and its spin
            // in column 4.
            const PositionSpin& p = kPositions[size_t(2 * row + axis)];
            images->addWidget(new QLabel(axis ? QStringLiteral("Y") : QStringLiteral("X"), panel), row, 1 + 2 * axis);
            images->addWidget(spin(panel, p.name, 1, p.max, kDefaultPosition), row, 2 + 2 * axis);
        }
    }
    // Column 5 holds nothing and takes the spare width.
    images->setColumnStretch(5, 1);
    form->addRow(images);

    auto* buttons = new QHBoxLayout;
    auto* locations = make<QPushButton>(panel, "btn_lumen_fips", QStringLiteral("Locations"));
    buttons->addWidget(locations);
    buttons->addStretch(1);
    buttons->addWidget(make<QPushButton>(panel, "btn_lumen_accept", QStringLiteral("Accept")));
    buttons->addWidget(make<QPushButton>(panel, "btn_lumen_cancel", QStringLiteral("Cancel")));
    auto* column = new QVBoxLayout(panel);
    column->addLayout(form);
    column->addStretch(1);
    column->addLayout(buttons);
    connect(locations, &QPushButton::clicked, this, [this] { click_show_fips_selection(); });
    return panel;
}

void Twnd_ipdev_cfg_gui::show_overlay_entry(const tLumenDevice& device, const QStringList& counties,
                                            const std::string& title, const QStringList& users)
{
    overlay_ = device;
    counties_ = counties;
    users_ = users;
    w<QLineEdit>("edit_lumen_name")->setText(latin1(record_text::peek(device.name)));
    show_address(*w<QLineEdit>("edit_lumen_ip"), device.address);
    // A port that list_rules::valid_port rejects is shown as the default, so storing without edits
    // writes the default back.
    w<QSpinBox>("spin_lumen_tcp_port")->setValue(list_rules::valid_port(device.port) ? int(device.port) : kDefaultTcpPort);
    w<QSpinBox>("spin_lumen_stream_port")
        ->setValue(list_rules::valid_port(device.stream_port) ? int(device.stream_port) : kDefaultStreamPort);
    // A stored resolution of 1 to 3 maps to combo index 0 to 2, and anything else shows the first
    // item. For example, 2 selects "720", and storing writes index 1 + 1 = 2 back.
    w<QComboBox>("combo_lumen_resolution")
        ->setCurrentIndex(device.resolution >= 1 && device.resolution <= 3 ? int(device.resolution) - 1 : 0);
    w<QCheckBox>("cb_lumen_stream_audio")->setChecked(device.flags & lumen_config::kFlagStreamAudio);
    for (const WordBox& b : kWordBoxes)
        w<QCheckBox>(b.name)->setChecked(device.*b.field != 0);
    // Shifting right by 8 drops the opacity byte, so 0x123456FF shows as 0x123456.
    w<binding::ColourBox>("combo_screen_color")->set_colour(device.screen_colour >> 8);
    for (const PositionSpin& p : kPositions)
        w<QSpinBox>(p.name)->setValue(int(device.*p.field));
    Codes codes{};
    // Copies a full Codes worth of bytes, so device.locations must be at least that large.
    std::memcpy(codes.data(), device.locations, sizeof codes);
    fill_location_list(*w<QListWidget>("list_selected_fips"), *w<QCheckBox>("cb_all_fips"), device.location_count,
                       codes, counties_, users_);
    show_panel(Panel::overlay, title);
}

bool Twnd_ipdev_cfg_gui::check_overlay_entry(int slot, const tLumenConfig& rec) const
{
    const uint32_t address = read_address(*w<QLineEdit>("edit_lumen_ip"));
    // A negative result from find_duplicate_address counts as no clash.
    return list_rules::valid_address(address) && lumen_config::find_duplicate_address(address, rec, slot) < 0;
}

tLumenDevice Twnd_ipdev_cfg_gui::store_overlay_entry() const
{
    // Starting from the shown copy keeps every field that has no widget, and every flag bit except
    // streaming audio, as it was.
    tLumenDevice d = overlay_;
    record_text::set(d.name, text_of(*w<QLineEdit>("edit_lumen_name")));
    d.address = read_address(*w<QLineEdit>("edit_lumen_ip"));
    d.address_copy = d.address;
    d.port = uint32_t(w<QSpinBox>("spin_lumen_tcp_port")->value());
    d.stream_port = uint32_t(w<QSpinBox>("spin_lumen_stream_port")->value());
    // A combo with no selection gives -1, which max turns into index 0 and so into resolution 1.
    d.resolution = uint32_t(std::max(0, w<QComboBox>("combo_lumen_resolution")->currentIndex()) + 1);
    d.flags = w<QCheckBox>("cb_lumen_stream_audio")->isChecked() ? d.flags | lumen_config::kFlagStreamAudio
                                                                 : d.flags & ~lumen_config::kFlagStreamAudio;
    for (const WordBox& b : kWordBoxes)
        d.*b.field = w<QCheckBox>(b.name)->isChecked() ? 1 : 0;
    // This must stay after the loop, because the opacity byte follows the full_screen word that
    // the loop sets. Colour 0x123456 with full screen gives 0x123456FF; without it, 0x12345600.
    d.screen_colour = w<binding::ColourBox>("combo_screen_color")->colour() << 8 | (d.full_screen ? kOpaque : 0);
    for (const PositionSpin& p : kPositions)
        d.*p.field = uint32_t(w<QSpinBox>(p.name)->value());
    Codes codes{};
    uint32_t count = read_locations(codes);
    // An empty selection is stored as a single code of 0, never as a count of 0.
    if (count == 0) {
        count = 1;
        codes[0] = 0;
    }
    d.location_count = count;
    std::memcpy(d.locations, codes.data(), sizeof codes);
    return d;
}
