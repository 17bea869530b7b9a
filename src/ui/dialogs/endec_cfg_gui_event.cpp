// The event editor of the encoder/decoder entry dialog.
#include "ui/dialogs/endec_cfg_gui.h"

#include "config/record_text.h"
#include "ui/bind/widget_helpers.h"
#include "ui/dialogs/endec_entries.h"
#include "ui/dialogs/plain_text_limit.h"
#include "ui/guarded_call.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

using binding::latin1;
using binding::make;
using binding::to_latin1;

namespace {
// Added to the default height when the custom-code row is visible: 260 + 20 = 280.
constexpr int kCustomExtraHeight = 20;
// Caps memo_event_text at 255 characters.
constexpr int kMaxEventText = 255;
} // namespace

// The event text label and memo are hidden here and hidden again by show_event_entry, so
// store_event_entry sees text_shown false through this code.
void Twnd_endec_cfg_gui::build_event_panel()
{
    panel_event_config = new_panel("panel_event_config", "btn_accept_event_cfg", "btn_cancel_event_cfg");
    auto* p = panel_event_config;
    auto* inner = panel_body(p);

    label_event_title = make<QLabel>(p, "label_event_title", QStringLiteral("EAS Event Settings"));
    QFont bold = label_event_title->font();
    bold.setBold(true);
    label_event_title->setFont(bold);
    inner->addWidget(label_event_title);
    cb_enable_event = make<QCheckBox>(p, "cb_enable_event", QStringLiteral("Enable the EAS Event"));
    inner->addWidget(cb_enable_event);

    auto* form = new QFormLayout;
    inner->addLayout(form);
    spin_event_priority = make<QSpinBox>(p, "spin_event_priority");
    spin_event_priority->setRange(0, 15);
    form->addRow(make<QLabel>(p, "label_event_priority", QStringLiteral("Event Priority")), spin_event_priority);
    combo_alert_type = make<QComboBox>(p, "combo_alert_type");
    combo_alert_type->addItems({QStringLiteral("Watch"), QStringLiteral("Warning"), QStringLiteral("Statement"),
                                QStringLiteral("Emergency")});
    form->addRow(make<QLabel>(p, "label_alert_type", QStringLiteral("Alert Type")), combo_alert_type);
    combo_display_mode = make<QComboBox>(p, "combo_display_mode");
    combo_display_mode->addItems({QStringLiteral("All Channels"), QStringLiteral("Tune-To Message")});
    label_display_mode = make<QLabel>(p, "label_display_mode", QStringLiteral("Display Mode"));
    form->addRow(label_display_mode, combo_display_mode);

    label_event_text =
        make<QLabel>(p, "label_event_text", QStringLiteral("Custom Event Text (append to the EAS translation text)"));
    memo_event_text = make<QPlainTextEdit>(p, "memo_event_text");
    qdeck::limit_plain_text(*memo_event_text, kMaxEventText);
    label_event_text->hide();
    memo_event_text->hide();
    inner->addWidget(label_event_text);
    inner->addWidget(memo_event_text);

    auto* custom = new QHBoxLayout;
    cb_custom_event = make<QCheckBox>(p, "cb_custom_event", QStringLiteral("Custom Event Code"));
    edit_custom_event = make<QLineEdit>(p, "edit_custom_event");
    edit_custom_event->setMaxLength(3);
    // A code travels in the alert header: letters and digits only.
    edit_custom_event->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9]{0,3}")), edit_custom_event));
    // Width for four wide characters plus 12 pixels, enough for a three-character code.
    edit_custom_event->setFixedWidth(edit_custom_event->fontMetrics().horizontalAdvance(QStringLiteral("WWWW")) + 12);
    custom->addWidget(cb_custom_event);
    custom->addWidget(edit_custom_event);
    custom->addStretch(1);
    inner->addLayout(custom);

    connect(cb_custom_event, &QCheckBox::clicked, this,
            [this] { qdeck::guarded_call("custom event", [&] { click_custom_event(); }); });
}

// An index outside 0..kEventCount-1 gives an empty name, so the title reads " Event Settings".
// Enabled comes from bit 0 of mode, and an alert_type of 4 or more shows Watch.
void Twnd_endec_cfg_gui::show_event_entry(int index, const tEventEntry& entry)
{
    const bool known = index >= 0 && index < eas_config::kEventCount;
    const std::string name = known ? std::string(eas_config::EventDefaults[size_t(index)].name) : std::string();
    label_event_title->setText(latin1(name) + QStringLiteral(" Event Settings"));
    cb_enable_event->setChecked(entry.mode & 1);
    spin_event_priority->setValue(entry.priority);
    combo_alert_type->setCurrentIndex(entry.alert_type < 4 ? entry.alert_type : 0);

    // The display-mode row is visible only below kFirstLocalAccess. When hidden, the combo is set
    // to 0 and store_event_entry writes 0.
    const bool display_shown = index < eas_config::kFirstLocalAccess;
    label_display_mode->setVisible(display_shown);
    combo_display_mode->setVisible(display_shown);
    combo_display_mode->setCurrentIndex(display_shown && entry.display_mode == 1 ? 1 : 0);

    label_event_text->hide();
    memo_event_text->hide();
    memo_event_text->clear();

    // The custom-code row appears only for indices kFirstCustom to kEventCount-1.
    const bool custom = index >= eas_config::kFirstCustom && index < eas_config::kEventCount;
    cb_custom_event->setVisible(custom);
    edit_custom_event->setVisible(custom);
    // Stored codes load as they are; only what is typed goes through the validator.
    edit_custom_event->setText(custom && entry.custom ? latin1(record_text::peek(entry.code)) : QString());
    cb_custom_event->setChecked(custom && entry.custom);
    // Called after the checkbox is set so the edit's enabled state and grey background match it;
    // an unticked box clears the edit.
    click_custom_event();
    show_panel(panel_event_config, bevel_default_win_size, custom ? kCustomExtraHeight : 0);
}

// Handles both the event panel's pair and the second event panel's pair, skipping any pair whose
// widgets are null.
void Twnd_endec_cfg_gui::click_custom_event()
{
    for (auto [box, edit] : {std::pair{cb_custom_event, edit_custom_event}, {cb_custom_event2, edit_custom_event2}}) {
        if (!box || !edit)
            continue;
        const bool on = box->isChecked();
        edit->setEnabled(on);
        if (!on)
            edit->clear();
        // The grey background marks an unticked code; an empty style sheet restores the default
        // look.
        edit->setStyleSheet(on ? QString() : QStringLiteral("QLineEdit { background-color: #a0a0a4; }"));
    }
}

// Collects the widget state into an EventForm for endec_entries::store_event.
// isVisibleTo(panel_event_config) judges each field by the panel's own layout, not by whether the
// dialog is on screen.
void Twnd_endec_cfg_gui::store_event_entry(tEventEntry& entry) const
{
    endec_entries::EventForm form;
    form.enabled = cb_enable_event->isChecked();
    form.priority = spin_event_priority->value();
    form.alert_type = combo_alert_type->currentIndex();
    // A hidden display-mode combo stores 0, matching what show_event_entry set.
    form.display_mode = combo_display_mode->isVisibleTo(panel_event_config) ? combo_display_mode->currentIndex() : 0;
    form.text_shown = memo_event_text->isVisibleTo(panel_event_config);
    form.text = to_latin1(memo_event_text->toPlainText());
    form.custom_shown = edit_custom_event->isVisibleTo(panel_event_config);
    form.custom_ticked = cb_custom_event->isChecked();
    form.custom_code = to_latin1(edit_custom_event->text());
    endec_entries::store_event(form, entry);
}
