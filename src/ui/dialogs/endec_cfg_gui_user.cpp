// The user editor of the encoder/decoder entry dialog.
#include "ui/dialogs/endec_cfg_gui.h"

#include "config/record_text.h"
#include "ui/bind/build_rows.h"
#include "ui/bind/field_binding.h"
#include "ui/bind/widget_helpers.h"
#include "ui/dialogs/endec_entries.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QVBoxLayout>

using binding::latin1;
using binding::make;
using binding::to_latin1;

namespace {

const binding::Item kRights[] = {
    {"Configuration", 15}, {"System Tests", 16}, {"EAS Alerts", 96}, {"Messaging", 128}};
const char* const kInterfaces[] = {"Front Panel", "Serial Port", "MODEM", "Telephone", "Ethernet"};

// The parts of a user entry that widgets show as they are stored.
const binding::Row kUserRows[] = {
    binding::check_list("cblist_user_access", "Access Rights", QD_FIELD(tUserEntry, permissions), kRights,
                        binding::Match::any),
    binding::check_list("cblist_user_ports", "Allowed Interfaces", QD_FIELD(tUserEntry, interfaces), kInterfaces),
    binding::spin("spin_user_priority", "Priority", QD_FIELD(tUserEntry, options), 0, 31),
};

// Both views cover the whole record, and binding::fill and binding::store reach the fields named
// by the kUserRows rows through them.
std::span<uint8_t> bytes(tUserEntry& e) { return {reinterpret_cast<uint8_t*>(&e), sizeof e}; }
std::span<const uint8_t> bytes(const tUserEntry& e) { return {reinterpret_cast<const uint8_t*>(&e), sizeof e}; }

// The mask character matters only while show_user_entry leaves the echo mode at Password.
QLineEdit* secret_edit(QWidget* parent, const char* name, int max_length)
{
    auto* e = make<QLineEdit>(parent, name);
    e->setMaxLength(max_length);
    e->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // masked with '*'
    return e;
}

// Every row is assumed to be as tall as row 0. With 4 rows of 18 pixels and a 1-pixel frame, the
// height is 72 + 2 + 2 = 76, so every item shows without scrolling.
void fit_rows(QListWidget* list)
{
    const int rows = list->count();
    list->setFixedHeight(list->sizeHintForRow(0) * rows + 2 * list->frameWidth() + 2);
}

} // namespace

void Twnd_endec_cfg_gui::build_user_panel()
{
    // The user widgets below are created on this panel, and the later findChild lookups and
    // binding::fill/store search it.
    panel_user_config = new_panel("panel_user_config", "btn_accept_user_cfg", "btn_cancel_user_cfg");
    auto* p = panel_user_config;
    auto* inner = panel_body(p);

    auto* title = make<QLabel>(p, "label_user_cfg", QStringLiteral("User Account Settings"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    inner->addWidget(title);

    auto* form = new QFormLayout;
    inner->addLayout(form);
    edit_user_name = make<QLineEdit>(p, "edit_user_name");
    edit_user_name->setMaxLength(31);
    form->addRow(QStringLiteral("User Name"), edit_user_name);
    edit_user_pin = secret_edit(p, "edit_user_pin", 8);
    edit_user_pin_confirm = secret_edit(p, "edit_user_pin_confirm", 8);
    edit_user_password = secret_edit(p, "edit_user_password", 31);
    edit_user_password_confirm = secret_edit(p, "edit_user_password_confirm", 31);
    form->addRow(QStringLiteral("User PIN"), edit_user_pin);
    form->addRow(QStringLiteral("Confirm PIN"), edit_user_pin_confirm);
    form->addRow(QStringLiteral("User Password"), edit_user_password);
    form->addRow(QStringLiteral("Confirm Password"), edit_user_password_confirm);

    auto* lists = new QHBoxLayout;
    inner->addLayout(lists);
    // Only the two check lists go side by side here. The priority row is built on its own below.
    for (const binding::Row& row : std::span(kUserRows).first(2)) {
        auto* box = new QVBoxLayout;
        box->addWidget(new QLabel(QString::fromLatin1(row.label), p));
        auto* list = static_cast<QListWidget*>(binding::build(row, p));
        fit_rows(list);
        box->addWidget(list);
        box->addStretch(1);
        lists->addLayout(box);
    }
    // These lookups find the lists only because binding::build has just created them with these
    // object names.
    cblist_user_access = p->findChild<QListWidget*>(QStringLiteral("cblist_user_access"));
    cblist_user_ports = p->findChild<QListWidget*>(QStringLiteral("cblist_user_ports"));

    auto* counties = make<QGroupBox>(p, "group_user_counties");
    counties->setTitle(QStringLiteral("  User Counties  "));
    auto* county_column = new QVBoxLayout(counties);
    const char* const names[] = {"combo_user_county1", "combo_user_county2", "combo_user_county3"};
    for (int i = 0; i < 3; ++i) {
        combo_user_county[i] = make<QComboBox>(counties, names[i]);
        combo_user_county[i]->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        county_column->addWidget(combo_user_county[i]);
    }
    combo_user_county[1]->installEventFilter(this);
    combo_user_county[2]->installEventFilter(this);
    inner->addWidget(counties);

    // The spin stays hidden but is still part of kUserRows. The stored priority therefore passes
    // through fill and store without the user seeing it.
    spin_user_priority = static_cast<QSpinBox*>(binding::build(kUserRows[2], p));
    spin_user_priority->hide();
}

void Twnd_endec_cfg_gui::show_user_entry(const tUserEntry& entry, const QStringList& counties, bool show_secrets,
                                         bool administrator)
{
    edit_user_name->setText(latin1(record_text::peek(entry.name)));
    // An administrator's name is not editable, because store_user replaces it with the default
    // user's name.
    edit_user_name->setEnabled(!administrator);
    const QString pin = latin1(record_text::peek(entry.pin));
    const QString password = latin1(record_text::peek(entry.password));
    // Both fields get the stored text, so an unchanged entry passes the confirmation check in
    // user_entry_valid.
    for (QLineEdit* e : {edit_user_pin, edit_user_pin_confirm})
        e->setText(pin);
    for (QLineEdit* e : {edit_user_password, edit_user_password_confirm})
        e->setText(password);
    for (QLineEdit* e : {edit_user_pin, edit_user_pin_confirm, edit_user_password, edit_user_password_confirm})
        e->setEchoMode(show_secrets ? QLineEdit::Normal : QLineEdit::Password);

    for (QComboBox* box : combo_user_county) {
        box->clear();
        box->addItems(counties);
        // An index of -1 leaves a box empty. The placement loop below treats such a box as free.
        box->setCurrentIndex(-1);
    }
    for (size_t slot = 0; slot < 3; ++slot) {
        const uint32_t code = entry.locations[slot];
        // Only codes from 1000 to 99999 are placed. Smaller values mean an empty slot, the same
        // test store_user uses.
        if (code < 1000 || code > 99999)
            continue;
        int item = -1;
        for (int i = 0; i < counties.size() && item < 0; ++i)
            if (endec_entries::item_code(to_latin1(counties[i])) == code)
                item = i;
        // A code that no county item names shows in no box.
        if (item < 0)
            continue;
        // Each found code goes into the first empty box. Locations {0, 12345, 23456} therefore
        // fill boxes 1 and 2 and leave box 3 empty.
        for (QComboBox* box : combo_user_county)
            if (box->currentIndex() < 0) {
                box->setCurrentIndex(item);
                break;
            }
    }

    // Fill runs before the administrator override, so the forced ticks win over the stored bits.
    binding::fill(*panel_user_config, kUserRows, bytes(entry));
    for (QListWidget* list : {cblist_user_access, cblist_user_ports}) {
        list->setEnabled(!administrator);
        // The ticks only change what is shown. For an administrator, store_user replaces
        // permissions and interfaces with the default user's values.
        if (administrator)
            for (int i = 0; i < list->count(); ++i)
                list->item(i)->setCheckState(Qt::Checked);
    }
    show_panel(panel_user_config, bevel_big_win_size);
}

static endec_entries::UserForm user_form(const QLineEdit* name, const QLineEdit* pin, const QLineEdit* pin_confirm,
                                         const QLineEdit* password, const QLineEdit* password_confirm,
                                         QComboBox* const (&counties)[3])
{
    endec_entries::UserForm form;
    form.name = to_latin1(name->text());
    form.pin = to_latin1(pin->text());
    form.pin_confirm = to_latin1(pin_confirm->text());
    form.password = to_latin1(password->text());
    form.password_confirm = to_latin1(password_confirm->text());
    for (size_t i = 0; i < 3; ++i)
        form.counties[i] = to_latin1(counties[i]->currentText());
    return form;
}

bool Twnd_endec_cfg_gui::check_user_entry(const tUserTable& table, int last, int edited) const
{
    return endec_entries::user_entry_valid(user_form(edit_user_name, edit_user_pin, edit_user_pin_confirm,
                                                     edit_user_password, edit_user_password_confirm,
                                                     combo_user_county),
                                           table, last, edited);
}

tUserEntry Twnd_endec_cfg_gui::store_user_entry(bool administrator, const tUserEntry& start) const
{
    tUserEntry entry = start;
    // The widget rows are stored first. store_user then overwrites the name, PIN, password and
    // locations, and for an administrator also the rights and interfaces, so this order decides
    // which value wins.
    binding::store(*panel_user_config, kUserRows, bytes(entry));
    endec_entries::store_user(user_form(edit_user_name, edit_user_pin, edit_user_pin_confirm, edit_user_password,
                                        edit_user_password_confirm, combo_user_county),
                              administrator, entry);
    return entry;
}
