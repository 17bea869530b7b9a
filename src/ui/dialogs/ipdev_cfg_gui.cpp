/*
 * Builds one dialog that stacks eight panels in the order of the Panel enum, so a Panel value
 * indexes both panels_ and the stack. show_panel records the entry panel and sets its tag to 0.
 * That panel's Accept or Cancel sets the tag to 1 or -1 and closes the dialog, and accept_tag
 * reads it back. The location sub-panel shares one list and one "all" box across entry panels.
 * fill_location_list loads them, click_select_fips_code keeps at most kMaxLocations ticked, and
 * read_location_list turns the ticks back into codes.
 */
#include "ui/dialogs/ipdev_cfg_gui.h"

#include "config/list_rules.h"
#include "platform/prompts.h"
#include "ui/bind/widget_helpers.h"
#include "ui/guarded_call.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

using binding::latin1;
using binding::make;

namespace ipdev_gui {

namespace {
// Prefixed to each user item. item_code still finds the code at the end of the text.
constexpr char kUserPrefix[] = "User: ";
// Sizes of the form: the SNMP panel is small, the others need room.
constexpr QSize kDefaultSize(430, 300), kBigSize(780, 600);
} // namespace

// For "Lake (12345)", mid(6, 5) gives "12345". Text under 6 characters, or five characters that do
// not convert, gives 0.
uint32_t item_code(const QString& text)
{
    if (text.size() < 6)
        return 0;
    bool ok = false;
    const uint32_t code = text.mid(text.size() - 6, 5).toUInt(&ok);
    return ok ? code : 0;
}

void fill_location_list(QListWidget& list, QCheckBox& all, uint32_t count, const Codes& codes,
                        const QStringList& counties, const QStringList& users)
{
    // Blocking signals keeps itemChanged, and with it the tick-limit check, from running while the
    // list is rebuilt and ticked.
    const QSignalBlocker quiet(&list);
    list.clear();
    const auto add = [&](const QString& text) {
        auto* item = new QListWidgetItem(text, &list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    };
    for (const QString& c : counties)
        add(c);
    for (const QString& u : users)
        add(QString::fromLatin1(kUserPrefix) + u);
    // This matches read_location_list's result for "all": a count of 1 with code 0 first. A count
    // of 0 with code 0 first is not "all".
    const bool everywhere = count >= 1 && codes[0] == 0;
    all.setChecked(everywhere);
    list.setEnabled(!everywhere);
    if (everywhere)
        return;
    for (const uint32_t code : codes) {
        if (!list_rules::valid_location(code))
            continue;
        QListWidgetItem* match = nullptr;
        // Only the first item with the code is ticked.
        for (int i = 0; i < list.count() && !match; ++i)
            if (item_code(list.item(i)->text()) == code)
                match = list.item(i);
        if (!match) {
            // A code no item names keeps an item of its own, so an accept cannot lose it.
            add(QStringLiteral("Location %1 (%2)").arg(code).arg(code, 5, 10, QLatin1Char('0')));
            match = list.item(list.count() - 1);
        }
        match->setCheckState(Qt::Checked);
    }
}

uint32_t read_location_list(const QListWidget& list, const QCheckBox& all, Codes& codes)
{
    // Codes[0] stays 0 when nothing is ticked, and the returned 0 keeps fill_location_list from
    // treating that as "all".
    codes.fill(list_rules::kNoLocation);
    codes[0] = 0;
    if (all.isChecked())
        return 1;
    uint32_t count = 0;
    for (int i = 0; i < list.count() && count < kMaxLocations; ++i) {
        const QListWidgetItem* item = list.item(i);
        // Ticked items are read in list order. Texts of 5 characters or fewer are skipped, and
        // reading stops at kMaxLocations codes.
        if (item->checkState() == Qt::Checked && item->text().size() > 5)
            codes[count++] = item_code(item->text());
    }
    return count;
}

} // namespace ipdev_gui

using ipdev_gui::Panel;

Twnd_ipdev_cfg_gui::Twnd_ipdev_cfg_gui(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("wnd_ipdev_cfg_gui"));
    auto* column = new QVBoxLayout(this);
    stack_ = make<QStackedWidget>(this, "stack_ipdev_panels");
    column->addWidget(stack_);
    // The order here must follow the Panel enum, because switch_to and shown_panel treat stack
    // positions as Panel values.
    panels_ = {build_server_panel(),   build_scte18_panel(),     build_overlay_panel(),
               build_snmp_panel(),     build_switch_panel(),     build_location_panel(),
               build_exceptions_panel(), build_descriptor_panel()};
    for (QWidget* p : panels_)
        stack_->addWidget(p);
    // Only the five entry panels get prompt buttons, which matches the five slots of tags_.
    connect_prompt("btn_sa_accept", "btn_sa_cancel", Panel::server);
    connect_prompt("btn_scte18_accept", "btn_scte18_cancel", Panel::scte18);
    connect_prompt("btn_lumen_accept", "btn_lumen_cancel", Panel::overlay);
    connect_prompt("btn_accept_snmp_cfg", "btn_cancel_snmp_cfg", Panel::snmp);
    connect_prompt("btn_accept_ipgpo_cfg", "btn_cancel_ipgpo_cfg", Panel::ip_switch);
}

void Twnd_ipdev_cfg_gui::FormCreate()
{
    resize(ipdev_gui::kDefaultSize);
    stack_->setCurrentWidget(panels_[size_t(Panel::server)]);
    hide();
}

void Twnd_ipdev_cfg_gui::connect_prompt(const char* accept, const char* cancel, Panel panel)
{
    // btn_prompt_click: the tag says how the panel was left.
    connect(w<QPushButton>(accept), &QPushButton::clicked, this, [this, panel] {
        // The tag is set before QDialog::accept, so the caller sees 1 once the exchange returns.
        tags_[size_t(panel)] = 1;
        this->accept();
    });
    connect(w<QPushButton>(cancel), &QPushButton::clicked, this, [this, panel] {
        tags_[size_t(panel)] = -1;
        reject();
    });
}

void Twnd_ipdev_cfg_gui::show_panel(Panel panel, const std::string& title)
{
    entry_panel_ = panel;
    // A tag of 0 means the panel waits. Titles of 2 characters or fewer leave the current title in
    // place.
    tags_[size_t(panel)] = 0;
    if (title.size() > 2)
        setWindowTitle(latin1(title));
    resize(panel == Panel::snmp ? ipdev_gui::kDefaultSize : ipdev_gui::kBigSize);
    switch_to(panel);
}

void Twnd_ipdev_cfg_gui::switch_to(Panel panel) { stack_->setCurrentWidget(panels_[size_t(panel)]); }

// This relies on the stack order set in the constructor.
Panel Twnd_ipdev_cfg_gui::shown_panel() const { return Panel(stack_->currentIndex()); }

void Twnd_ipdev_cfg_gui::hide_panels()
{
    // The dialog returns to the entry panel before hiding, so a sub-panel is not what shows the
    // next time the dialog opens.
    switch_to(entry_panel_);
    hide();
}

// ---- the location selection ----

QWidget* Twnd_ipdev_cfg_gui::build_location_panel()
{
    auto* panel = make<QWidget>(this, "panel_fips_selection");
    auto* column = new QVBoxLayout(panel);
    column->addWidget(new QLabel(QStringLiteral("Select the Locations and Users"), panel));
    auto* all = make<QCheckBox>(panel, "cb_all_fips", QStringLiteral("Enable All Locations"));
    column->addWidget(all);
    auto* list = make<QListWidget>(panel, "list_selected_fips");
    column->addWidget(list, 1);
    auto* ok = make<QPushButton>(panel, "btn_accept_fips", QStringLiteral("Accept"));
    column->addWidget(ok, 0, Qt::AlignRight);
    // This reacts only to clicks. fill_location_list sets the box and the list's enabled state
    // itself.
    connect(all, &QCheckBox::clicked, list, [list](bool on) { list->setEnabled(!on); });
    connect(list, &QListWidget::itemChanged, this, [this, list](QListWidgetItem* item) {
        qdeck::guarded_call("location tick", [&] { click_select_fips_code(*list, item); });
    });
    // Accept reads nothing here. The ticks are read later through read_locations when the entry is
    // stored.
    connect(ok, &QPushButton::clicked, this, [this] { switch_to(entry_panel_); });
    return panel;
}

void Twnd_ipdev_cfg_gui::click_show_fips_selection() { switch_to(Panel::locations); }

void Twnd_ipdev_cfg_gui::click_select_fips_code(QListWidget& list, QListWidgetItem* changed)
{
    // Only a new tick is checked, so unticking never triggers the message.
    if (!changed || changed->checkState() != Qt::Checked)
        return;
    int ticked = 0;
    for (int i = 0; i < list.count(); ++i)
        ticked += list.item(i)->checkState() == Qt::Checked;
    // With 32 items already ticked, a 33rd tick makes 33, which is shown the message and unticked.
    // The signal blocker stops that untick from re-entering this handler.
    if (ticked <= ipdev_gui::kMaxLocations)
        return;
    platform::show_message(ipdev_gui::kTooManyLocations);
    const QSignalBlocker quiet(&list);
    changed->setCheckState(Qt::Unchecked);
}

uint32_t Twnd_ipdev_cfg_gui::read_locations(ipdev_gui::Codes& codes) const
{
    // The one location list and box are found by object name, whichever entry panel is shown.
    return ipdev_gui::read_location_list(*w<QListWidget>("list_selected_fips"), *w<QCheckBox>("cb_all_fips"), codes);
}
