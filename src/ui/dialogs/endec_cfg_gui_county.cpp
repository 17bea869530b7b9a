// The county editors of the encoder/decoder entry dialog: the counties to add
// by state, and a county's subdivisions and routing zones.
#include "ui/dialogs/endec_cfg_gui.h"

#include "platform/prompts.h"
#include "ui/bind/widget_helpers.h"
#include "ui/dialogs/endec_entries.h"
#include "ui/guarded_call.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

using binding::latin1;
using binding::make;
using binding::to_latin1;

namespace {

// These are the numbers of checkable items. 32 zones fill every bit of the uint32_t that
// ticked_mask and tick_from use.
constexpr int kSubdivisions = 9;
constexpr int kZones = 32;
// The combo index matches entry.flag16; show_county_zones accepts values 0 to 2 and shows anything
// else as Disabled.
const char* const kHubs[] = {"Disabled", "All Hub Sites", "Zone Addresses"};

// A check list whose items run down `rows` rows, then on in the next column.
QListWidget* columned_list(QWidget* parent, const char* name, const QStringList& texts, int rows)
{
    // Top-to-bottom flow with wrapping and a fixed height makes items overflow into a new column
    // after `rows` items; scroll bars stay off.
    auto* list = make<QListWidget>(parent, name);
    list->setFlow(QListView::TopToBottom);
    list->setWrapping(true);
    list->setUniformItemSizes(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    int widest = 0;
    for (const QString& t : texts) {
        auto* item = new QListWidgetItem(t, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        widest = std::max(widest, list->fontMetrics().horizontalAdvance(t));
    }
    // Each cell is the widest text plus the indicator width plus 16 pixels of padding, and one row
    // high. The fixed height fits exactly `rows` rows plus both frame edges and 2 pixels.
    const int row_height = list->sizeHintForRow(0);
    const int indicator = list->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 16;
    list->setGridSize(QSize(widest + indicator, row_height));
    list->setFixedHeight(row_height * rows + 2 * list->frameWidth() + 2);
    return list;
}

// Bit i is set when item i is checked; items past 31 are ignored. Example: items 0 and 2 checked
// give 0b101 = 5.
uint32_t ticked_mask(const QListWidget* list)
{
    uint32_t mask = 0;
    for (int i = 0; i < list->count() && i < 32; ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            mask |= uint32_t(1) << i;
    return mask;
}

// The inverse of ticked_mask: every item takes its bit, so a clear bit unchecks the item.
void tick_from(QListWidget* list, uint32_t mask)
{
    for (int i = 0; i < list->count() && i < 32; ++i)
        list->item(i)->setCheckState(mask & (uint32_t(1) << i) ? Qt::Checked : Qt::Unchecked);
}

} // namespace

// plain_accept is false, so OK runs finish_add_county instead of accepting at once.
void Twnd_endec_cfg_gui::build_add_county_panel()
{
    panel_add_county = new_panel("panel_add_county", "btn_accept_add_county", "btn_cancel_add_county", false);
    auto* p = panel_add_county;
    // Stretch 1 gives the body the spacer's height, and the county list, added with stretch 1,
    // takes it.
    auto* inner = panel_body(p, 1); // the county list takes the height

    inner->addWidget(new QLabel(QStringLiteral("Select a State"), p));
    combo_state = make<QComboBox>(p, "combo_state");
    // The marine areas' long names must not widen the form.
    combo_state->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo_state->setMinimumContentsLength(24);
    // Nor widen its list past the dialog: they are cut short there, and shown whole once chosen.
    combo_state->view()->window()->setMaximumWidth(bevel_big_win_size->width());
    combo_state->view()->setTextElideMode(Qt::ElideRight);
    inner->addWidget(combo_state);
    inner->addWidget(new QLabel(QStringLiteral("Select County / City"), p));
    list_state_fips = make<QListWidget>(p, "list_state_fips");
    list_state_fips->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The filter catches Enter on the list (see eventFilter).
    list_state_fips->installEventFilter(this);
    inner->addWidget(list_state_fips, 1);
    inner->addWidget(new QLabel(QStringLiteral("(hold CTRL key to select multiple locations)"), p));
    memo_long_fips_name = make<QPlainTextEdit>(p, "memo_long_fips_name");
    memo_long_fips_name->setReadOnly(true);
    memo_long_fips_name->setMaximumHeight(memo_long_fips_name->fontMetrics().height() * 4);
    memo_long_fips_name->hide();
    inner->addWidget(memo_long_fips_name);

    // currentIndexChanged also fires on programmatic changes, so FormCreate's reload resets the
    // county list too.
    connect(combo_state, &QComboBox::currentIndexChanged, this,
            [this] { qdeck::guarded_call("state choice", [&] { click_select_state(); }); });
    const auto add = [this] { qdeck::guarded_call("add county", [&] { finish_add_county(); }); };
    connect(p->findChild<QPushButton*>(QStringLiteral("btn_accept_add_county")), &QPushButton::clicked, this, add);
    // A double-click adds the county and closes the dialog, exactly like OK.
    connect(list_state_fips, &QListWidget::itemDoubleClicked, this, add);
}

// Keeps a pointer to the caller's table; click_add_county writes into it later, so the table must
// outlive the use of this panel.
void Twnd_endec_cfg_gui::show_add_county(tCountyTable& table, int count)
{
    add_table_ = &table;
    county_count_ = count;
    show_panel(panel_add_county, bevel_big_win_size);
}

// The list and state_row_ are reset first, so a state that select_state does not know (first_row <
// 0) leaves an empty list and row -1. The long-name memo is hidden for each known state and shown
// only when a long name comes back.
void Twnd_endec_cfg_gui::click_select_state()
{
    list_state_fips->clear();
    state_row_ = -1;
    const endec_entries::StateChoice choice = endec_entries::select_state(to_latin1(combo_state->currentText()));
    if (choice.first_row < 0)
        return;
    state_row_ = choice.first_row;
    memo_long_fips_name->hide();
    for (const std::string& item : choice.items)
        list_state_fips->addItem(latin1(item));
    if (!choice.long_name.empty()) {
        memo_long_fips_name->setPlainText(latin1(choice.long_name));
        memo_long_fips_name->show();
    }
}

// Returns -1 when there is no table or no state. Items and texts are collected in list order as
// parallel vectors, so the first outcome.handled items are the ones add_counties took. A negative
// count is passed as 0.
int Twnd_endec_cfg_gui::click_add_county()
{
    if (!add_table_ || combo_state->currentText().isEmpty())
        return -1;
    std::vector<std::string> selected;
    std::vector<QListWidgetItem*> items;
    for (int i = 0; i < list_state_fips->count(); ++i)
        if (list_state_fips->item(i)->isSelected()) {
            items.push_back(list_state_fips->item(i));
            selected.push_back(to_latin1(items.back()->text()));
        }
    const endec_entries::AddOutcome outcome =
        endec_entries::add_counties(*add_table_, state_row_, std::max(county_count_, 0), selected);
    // Example: with 5 selected and handled = 3, the first three are deselected and the last two
    // stay selected.
    for (size_t i = 0; i < outcome.handled && i < items.size(); ++i)
        items[i]->setSelected(false);
    // The user is told about the limit with the kMaxCounties message.
    if (outcome.limit_shown)
        platform::inform({}, endec_entries::kMaxCounties, platform::PromptIcon::information);
    return outcome.result;
}

// Only a positive result accepts; both 0 and -1 reject.
void Twnd_endec_cfg_gui::finish_add_county()
{
    if (click_add_county() > 0)
        accept();
    else
        reject();
}

// The hub label and combo are hidden here and never shown again; show_county_zones only enables or
// disables them.
void Twnd_endec_cfg_gui::build_location_panel()
{
    panel_location_config = new_panel("panel_location_config", "btn_accept_location_cfg", "btn_cancel_location_cfg");
    auto* p = panel_location_config;
    auto* inner = panel_body(p);

    auto* title = new QLabel(QStringLiteral("County Settings"), p);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    inner->addWidget(title);
    inner->addWidget(new QLabel(QStringLiteral("County subdivisions"), p));
    QStringList parts;
    for (int i = 0; i < kSubdivisions; ++i)
        parts << latin1(county_config::part_name(unsigned(i)));
    cb_list_subdivision = columned_list(p, "cb_list_subdivision", parts, 3); // three columns of three
    inner->addWidget(cb_list_subdivision);

    label_zones = make<QLabel>(p, "label_zones", QStringLiteral("Location Routing Zones"));
    inner->addWidget(label_zones);
    QStringList zones;
    // Zone numbers are zero-padded to two digits: "Zone 01" to "Zone 32".
    for (int i = 1; i <= kZones; ++i)
        zones << QStringLiteral("Zone %1").arg(i, 2, 10, QLatin1Char('0'));
    cb_list_zones = columned_list(p, "cb_list_zones", zones, 8); // four columns of eight
    inner->addWidget(cb_list_zones);

    auto* hubs = new QFormLayout;
    label_hubs = make<QLabel>(p, "label_hubs", QStringLiteral("Virtual Controller Hub Site Control"));
    combo_hubs = make<QComboBox>(p, "combo_hubs");
    for (const char* h : kHubs)
        combo_hubs->addItem(QString::fromLatin1(h));
    hubs->addRow(label_hubs, combo_hubs);
    inner->addLayout(hubs);
    label_hubs->hide();
    combo_hubs->hide();
}

// Zones need both zone-routing GPIO values nonzero; without them the zone list is disabled and
// unchecked. Hubs also need virtual_controller, and a flag16 of 3 or more shows Disabled.
void Twnd_endec_cfg_gui::show_county_zones(const tCountyEntry& entry, const tDeviceConfig& device)
{
    tick_from(cb_list_subdivision, entry.parts);
    const bool routing = device.gpio.zone_routing_a != 0 && device.gpio.zone_routing_b != 0;
    label_zones->setEnabled(routing);
    cb_list_zones->setEnabled(routing);
    tick_from(cb_list_zones, routing ? entry.value : 0);
    const bool hubs = routing && device.gpio.virtual_controller != 0;
    label_hubs->setEnabled(hubs);
    combo_hubs->setEnabled(hubs);
    combo_hubs->setCurrentIndex(hubs && entry.flag16 < 3 ? entry.flag16 : 0);
    show_panel(panel_location_config, bevel_big_win_size);
}

void Twnd_endec_cfg_gui::store_county_zones(tCountyEntry& entry) const
{
    // The nine subdivisions fit in the low bits of the 16-bit field.
    entry.parts = uint16_t(ticked_mask(cb_list_subdivision));
    // Zones are stored only while the list is enabled, as show_county_zones set it from routing;
    // otherwise 0 is stored. reserved12 and flag16 are always zeroed, so the hub choice is not
    // kept.
    entry.value = cb_list_zones->isEnabled() ? ticked_mask(cb_list_zones) : 0;
    entry.reserved12 = 0;
    entry.flag16 = 0;
}
