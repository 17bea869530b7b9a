// The Interfaces tab's device parts: the second serial port (COM 2) and the
// telephone/modem board.
#include "ui/pages/interfaces_page.h"

#include "config/device_config.h"
#include "config/working_config.h"
#include "ui/bind/field_binding.h"
#include "ui/bind/page_registry.h"
#include "ui/bind/query_scope.h"
#include "ui/bind/read_back.h"
#include "ui/bind/build_rows.h"
#include "ui/pages/bound_groups.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPalette>
#include <QVBoxLayout>

namespace qdeck {

namespace {

// Protocol names in combo order. The click handler compares the combo's index with the stored
// protocol, so the index is the protocol value and carries_tags can test it against
// device_config's constants.
constexpr const char* kProtocols[] = {"None",      "EAS Protocol Text", "Star-8 CG", "Alert Text",
                                      "Chyron CG", "Generic CG",        "Log Text",  "News Feed"};
// Baud choices in the order of the combo's items.
constexpr const char* kBaudRates[] = {"1200", "2400", "4800", "9600", "19200", "38400"};
// The markers written into the tag edits when the user picks the news-feed protocol; a switch to
// any other protocol empties both edits.
constexpr char kNewsFeedStart[] = "<ENDECSTART>";
constexpr char kNewsFeedEnd[] = "<ENDECEND>";

// Each row ties a widget name and caption to a field of tComConfig. The same table is handed to
// bound_group, connect_rows, fill, store and show_stored, so a new row also needs its name in the
// list passed to bound_group below.
constexpr binding::Row kComRows[] = {
    binding::combo_index("combo_com2_protocol", "Protocol", QD_FIELD(tComConfig, protocol), kProtocols),
    binding::combo_index("combo_baud2", "Baud Rate", QD_FIELD(tComConfig, baud), kBaudRates, 2),
    binding::text("edit_com2_start_tag", "Start Tag", QD_FIELD(tComConfig, begin_tag)),
    binding::text("edit_com2_end_tag", "End Tag", QD_FIELD(tComConfig, end_tag)),
};

// The spin bounds allow 30 to 240 seconds, 1 to 30 minutes and 1 to 9 rings.
constexpr binding::Row kTelcoRows[] = {
    binding::check("cb_enable_telephone", "Enable Telephone (DTMF) Access", QD_FIELD(tTelcoConfig, phone_enabled), 1),
    binding::check("cb_enable_modem", "Enable the Data Modem", QD_FIELD(tTelcoConfig, modem_enabled), 1),
    binding::spin("spin_telephone_timeout", "Telephone Time-out (sec)", QD_FIELD(tTelcoConfig, phone_timeout), 30, 240,
                  10),
    binding::spin("spin_modem_timeout", "Modem Time-out (min)", QD_FIELD(tTelcoConfig, modem_timeout), 1, 30),
    binding::spin("spin_num_rings", "Rings before Answering", QD_FIELD(tTelcoConfig, rings), 1, 9),
};

// True only for the log-text and news-feed protocols, the two whose start and end tags stay
// editable.
bool carries_tags(int protocol)
{
    return protocol == device_config::kProtocolLogText || protocol == device_config::kProtocolNewsFeed;
}

// Both accessors reach into the shared working configuration on every call, so the show, read-back
// and registry byte views all work on the same records.
tComConfig& com_rec() { return config::working_config().device.rec.com; }
tTelcoConfig& telco_rec() { return config::working_config().device.rec.telco; }

} // namespace

// The device groups sit left of the network groups, both top-aligned, and the stretch takes any
// spare width.
InterfacesPage::InterfacesPage(const PageContext& context, QWidget* parent) : Page(context, parent)
{
    auto* columns = new QHBoxLayout(body());
    columns->addWidget(build_device_groups(), 0, Qt::AlignTop);
    columns->addWidget(build_network_groups(), 0, Qt::AlignTop);
    columns->addStretch(1);
}

// The member pointers are looked up by name after bound_group creates the widgets, so they are
// valid only once this returns; enable_com_markers and click_com_cfg_gui depend on them.
QGroupBox* InterfacesPage::build_device_groups()
{
    auto* box = new QGroupBox(QStringLiteral("Encoder/Decoder"), this);
    auto* column = new QVBoxLayout(box);
    auto* com = bound_group(box, "grp_com2", QStringLiteral("COM 2"), kComRows,
                            {"combo_com2_protocol", "combo_baud2", "edit_com2_start_tag", "edit_com2_end_tag"});
    auto* telco = bound_group(box, "grp_telco", QStringLiteral("Telephone/Modem"), kTelcoRows,
                              {"cb_enable_telephone", "cb_enable_modem", "spin_telephone_timeout",
                               "spin_modem_timeout", "spin_num_rings"});
    column->addWidget(com);
    column->addWidget(telco);
    column->addStretch(1);

    combo_com2_protocol = child<QComboBox>(*box, "combo_com2_protocol");
    edit_com2_start_tag = child<QLineEdit>(*box, "edit_com2_start_tag");
    edit_com2_end_tag = child<QLineEdit>(*box, "edit_com2_end_tag");
    // Half the advance of 24 'W's: if a 'W' is 10 pixels wide, each edit gets at least 240 / 2 =
    // 120 pixels.
    for (QLineEdit* e : {edit_com2_start_tag, edit_com2_end_tag})
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QString(24, QLatin1Char('W'))) / 2);

    // COM changes go through click_com_cfg_gui with the sender, so a protocol change can reset the
    // tags before the read-back.
    binding::connect_rows(*box, kComRows,
                          [this](QWidget& sender) { binding::on_edit(ctx_.state, [&] { click_com_cfg_gui(sender); }); });
    // Telephone changes need no sender and read back at once.
    binding::connect_rows(*box, kTelcoRows,
                          [this](QWidget&) { binding::on_edit(ctx_.state, [this] { get_telco_cfg_gui(); }); });
    // Each registry entry pairs a show and a read-back callback with the group box, its rows and a
    // byte view; the byte lambdas call the accessor each time instead of holding a reference.
    ctx_.registry.add({ConfigPage::devices, "COM ports", [this] { show_com_cfg(); }, [this] { get_com_cfg_gui(); },
                       {{box, kComRows, [] { return record_bytes(com_rec()); }}}});
    ctx_.registry.add({ConfigPage::devices, "telephone", [this] { show_telco_cfg(); }, [this] { get_telco_cfg_gui(); },
                       {{box, kTelcoRows, [] { return record_bytes(telco_rec()); }}}});
    return box;
}

// Dereferences the tag edits, so build_device_groups must have run. The greyed look takes the page
// palette's tooltip base colour, and disabling also clears the texts, so the edits hold empty text
// when next read back.
void InterfacesPage::enable_com_markers(bool enabled)
{
    // The form is looked up only to grey the captions as well; if the edits are not in a
    // QFormLayout, the edits alone change.
    auto* form = qobject_cast<QFormLayout*>(edit_com2_start_tag->parentWidget()->layout());
    for (QLineEdit* e : {edit_com2_start_tag, edit_com2_end_tag}) {
        e->setEnabled(enabled);
        if (form)
            if (QWidget* label = form->labelForField(e))
                label->setEnabled(enabled);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, palette().color(enabled ? QPalette::Base : QPalette::ToolTipBase));
        e->setPalette(p);
        if (!enabled)
            e->clear();
    }
}

// The record goes through com_validate before the fill, so the widgets show the validated values;
// the markers then follow the stored protocol, not the combo.
void InterfacesPage::show_com_cfg()
{
    tComConfig& rec = com_rec();
    device_config::com_validate(rec);
    binding::fill(*this, kComRows, record_bytes(rec));
    // Greying empties the edits, which the tags of such a protocol are already.
    enable_com_markers(carries_tags(rec.protocol));
}

// The lambda stores the widgets into the COM record and then validates it; read_back receives it
// together with the record bytes and the device's modified flag. show_stored then writes the
// stored record back to the widgets, so any value that validation changed is what the user sees.
void InterfacesPage::get_com_cfg_gui()
{
    auto& device = config::working_config().device;
    tComConfig& rec = device.rec.com;
    binding::read_back(ctx_.state, record_bytes(rec), device.modified, [&] {
        binding::store(*this, kComRows, record_bytes(rec));
        device_config::com_validate(rec);
    });
    binding::show_stored(*this, kComRows, record_bytes(rec));
}

// Returns at once while the shared state reports edits blocked.
void InterfacesPage::click_com_cfg_gui(QWidget& sender)
{
    if (ctx_.state.edits_blocked())
        return;
    const int protocol = combo_com2_protocol->currentIndex();
    // Acts only when the protocol combo itself sent the change and its index differs from the
    // stored protocol, so reselecting the current protocol leaves the typed tags alone.
    if (&sender == combo_com2_protocol && protocol != com_rec().protocol) {
        enable_com_markers(carries_tags(protocol));
        const bool news = protocol == device_config::kProtocolNewsFeed;
        // The tags are set before get_com_cfg_gui, so the read-back stores the new markers
        // together with the new protocol; for log text both edits become empty.
        edit_com2_start_tag->setText(news ? QString::fromLatin1(kNewsFeedStart) : QString());
        edit_com2_end_tag->setText(news ? QString::fromLatin1(kNewsFeedEnd) : QString());
    }
    get_com_cfg_gui();
}

// Unlike show_com_cfg, the telephone fill runs inside a QueryScope on the shared state, which
// lasts until this returns and covers the validation and the fill.
void InterfacesPage::show_telco_cfg()
{
    const binding::QueryScope quiet_handlers(ctx_.state);
    tTelcoConfig& rec = telco_rec();
    device_config::telco_validate(rec);
    binding::fill(*this, kTelcoRows, record_bytes(rec));
}

// Same read-back pattern as get_com_cfg_gui, over the telephone record and the same device
// modified flag.
void InterfacesPage::get_telco_cfg_gui()
{
    auto& device = config::working_config().device;
    tTelcoConfig& rec = device.rec.telco;
    binding::read_back(ctx_.state, record_bytes(rec), device.modified, [&] {
        binding::store(*this, kTelcoRows, record_bytes(rec));
        device_config::telco_validate(rec);
    });
    binding::show_stored(*this, kTelcoRows, record_bytes(rec));
}

} // namespace qdeck
