// The main page's communication settings: how the current site is reached, the
// choice of medium through the wait dialog's port-type panel and the modem
// line's own selection, and their read-back into the main record.
#include "ui/qdeck.h"

#include "config/main_config.h"
#include "config/record_text.h"
#include "config/working_config.h"
#include "link/comm_medium.h"
#include "platform/prompts.h"
#include "ui/guarded_call.h"
#include "ui/bind/read_back.h"
#include "util/quor_utils_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <cstring>
#include <iterator>

namespace {

// These convert byte for byte between the records' Latin-1 text and Qt strings, so characters
// Latin-1 cannot hold are not kept as typed.
QString latin1(const std::string& s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }
std::string from_latin1(const QString& s) { return s.toLatin1().toStdString(); }

// Sets the object name and hands back the same pointer, so creating, naming and storing a widget
// fit in one expression.
template <class W>
W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

constexpr int kPortTypeEthernet = 1; // "ETHERNET" of the port-type panel
// The shown medium text is cut to this many characters before it is loaded into the link and
// compared with or stored in the record.
constexpr int kMediumTextCapacity = 127;
// The items of cbxCOM1, in the order of the link's rate choices.
constexpr const char* kRateItems[] = {"Auto", "9600", "19200", "38400"};
// The combo's index is used directly as the link's rate choice, so the item count must end exactly
// at kRate38400 and the items must follow the order of the rate constants.
static_assert(std::size(kRateItems) == qdeck::kRate38400 + 1);

} // namespace

void TQuorDeckWnd::build_comm_controls(QWidget* page, QBoxLayout* layout)
{
    auto* group = named(new QGroupBox(QStringLiteral("Communications"), page), "grp_comm");
    auto* form = new QFormLayout(group);

    edit_comm_device = named(new QLineEdit(group), "edit_comm_device");
    edit_comm_device->setReadOnly(true);
    btn_select_comm_dev = named(new QPushButton(QStringLiteral("Select"), group), "btn_select_comm_dev");
    auto* device_row = new QHBoxLayout;
    device_row->addWidget(edit_comm_device, 1);
    device_row->addWidget(btn_select_comm_dev);
    form->addRow(QStringLiteral("Communications Port"), device_row);

    edit_comm_tel_num = named(new QLineEdit(group), "edit_comm_tel_num");
    // The phone number takes at most 31 characters, like the password; the IP entry's 15 fit the
    // longest dotted address, 255.255.255.255.
    edit_comm_tel_num->setMaxLength(31);
    form->addRow(QStringLiteral("Telephone Number"), edit_comm_tel_num);

    edit_comm_ip = named(new QLineEdit(group), "edit_comm_ip");
    edit_comm_ip->setMaxLength(15);
    form->addRow(QStringLiteral("IP Address"), edit_comm_ip);
    spin_comm_tcp_port = named(new QSpinBox(group), "spin_comm_tcp_port");
    spin_comm_tcp_port->setRange(0, 65535);
    spin_comm_tcp_port->setMaximumWidth(spin_comm_tcp_port->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")));
    edit_comm_ip->setMaximumWidth(edit_comm_ip->fontMetrics().horizontalAdvance(QStringLiteral("000.000.000.0000")));
    form->addRow(QStringLiteral("TCP Port"), spin_comm_tcp_port);

    cbxCOM1 = named(new QComboBox(group), "cbxCOM1");
    for (const char* item : kRateItems)
        cbxCOM1->addItem(QString::fromLatin1(item));
    cbxCOM1->setCurrentIndex(qdeck::kRateAuto);
    auto* rate_row = new QHBoxLayout;
    rate_row->addWidget(cbxCOM1);
    rate_row->addStretch(1);
    form->addRow(QStringLiteral("Serial Rate"), rate_row);

    edit_comm_password = named(new QLineEdit(group), "edit_comm_password");
    edit_comm_password->setMaxLength(31);
    edit_comm_password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Password"), edit_comm_password);
    cb_remember_password =
        named(new QCheckBox(QStringLiteral("Remember Password"), group), "cb_remember_password");
    form->addRow(QString(), cb_remember_password);

    btn_connect = named(new QPushButton(QStringLiteral("Connect"), group), "btn_connect");
    btn_disconnect = named(new QPushButton(QStringLiteral("Disconnect"), group), "btn_disconnect");
    auto* link_row = new QHBoxLayout;
    link_row->addWidget(btn_connect);
    link_row->addWidget(btn_disconnect);
    link_row->addStretch(1);
    form->addRow(QString(), link_row);
    layout->addWidget(group);

    // User edits of the phone, address, password, port and remember box go straight back into the
    // main record. textEdited and clicked fire only on user action, while the spin box's
    // valueChanged also fires on setValue.
    const auto edited = [this] { qdeck::guarded_call("communication settings", [this] { store_comm_settings(); }); };
    for (QLineEdit* e : {edit_comm_tel_num, edit_comm_ip, edit_comm_password})
        connect(e, &QLineEdit::textEdited, this, edited);
    connect(spin_comm_tcp_port, &QSpinBox::valueChanged, this, edited);
    connect(cb_remember_password, &QCheckBox::clicked, this, edited);
    // A rate change only updates the link's settings, because the rate is not part of what
    // store_comm_settings writes into the record.
    connect(cbxCOM1, &QComboBox::currentIndexChanged, this,
            [this] { qdeck::guarded_call("serial rate", [this] { sync_link_settings(); }); });
    connect(btn_select_comm_dev, &QPushButton::clicked, this,
            [this] { qdeck::guarded_call("medium choice", [this] { click_select_comm_dev(); }); });
    connect(btn_connect, &QPushButton::clicked, this, [this] { qdeck::guarded_call("connect", [this] { link_->ConnectClick(); }); });
    connect(btn_disconnect, &QPushButton::clicked, this,
            [this] { qdeck::guarded_call("disconnect", [this] { link_->click_disconnect(); }); });

    pages_.add({qdeck::ConfigPage::main_comm, "communication settings", [this] { show_comm_settings(); },
                [this] { store_comm_settings(); }, {}});
}

// Copies the shown address, port, phone and rate into the link's settings. An index outside
// Auto..38400, such as -1 from a combo with no current item, falls back to Auto. The combo is
// reset with its signals blocked, so this handler is not entered again.
void TQuorDeckWnd::sync_link_settings()
{
    link_->settings.ip_text = from_latin1(edit_comm_ip->text());
    link_->settings.tcp_port = uint16_t(spin_comm_tcp_port->value());
    link_->settings.phone = from_latin1(edit_comm_tel_num->text());
    int rate = cbxCOM1->currentIndex();
    if (rate < qdeck::kRateAuto || rate > qdeck::kRate38400) {
        rate = qdeck::kRateAuto;
        const QSignalBlocker quiet(cbxCOM1);
        cbxCOM1->setCurrentIndex(rate);
    }
    link_->settings.rate_choice = rate;
}

// Validates the record in place, fills the fields from it, then passes the shown values on to the
// link.
void TQuorDeckWnd::show_comm_settings()
{
    tMainConfig& rec = config::working_config().main.rec;
    main_config::validate(rec);
    // Without these blockers, setValue on the spin box would store the half-filled page through
    // valueChanged.
    const QSignalBlocker b1(spin_comm_tcp_port), b2(cb_remember_password);
    const uint32_t ip = rec.ip_address;
    const uint16_t port = rec.tcp_port;
    const uint16_t flags = rec.flags;
    edit_comm_ip->setText(latin1(QuorUtils::ip_to_text(ip)));
    edit_comm_device->setText(latin1(record_text::peek(rec.comm_device)));
    spin_comm_tcp_port->setValue(port);
    edit_comm_tel_num->setText(latin1(record_text::peek(rec.phone_number)));
    label_curr_site->setText(latin1(state_.site.name));
    // Bit 0 of flags says whether the password is remembered; a password that is not remembered is
    // shown as empty.
    const bool remember = (flags & 1u) != 0;
    cb_remember_password->setChecked(remember);
    edit_comm_password->setText(remember ? latin1(record_text::peek(rec.password)) : QString());
    sync_link_settings();
}

void TQuorDeckWnd::store_comm_settings()
{
    // Nothing is read back while start-up or a query blocks edits.
    if (state_.edits_blocked())
        return;
    auto& main = config::working_config().main;
    tMainConfig& rec = main.rec;
    binding::read_back_record(
        state_, rec, main.modified,
        [&] {
            // Only bit 0 is touched: with flags 0x0005 and the box cleared, uint16_t(~1u) leaves
            // 0x0004. With the box checked, the typed password is stored as well.
            uint16_t flags = rec.flags;
            if (cb_remember_password->isChecked()) {
                flags |= 1u;
                record_text::set(rec.password, from_latin1(edit_comm_password->text()));
            } else {
                flags &= uint16_t(~1u);
                // A password not to be remembered leaves no trace in the site file.
                std::memset(rec.password, 0, sizeof rec.password);
            }
            rec.flags = flags;
            rec.tcp_port = uint16_t(spin_comm_tcp_port->value());
            record_text::set(rec.phone_number, from_latin1(edit_comm_tel_num->text()));
            rec.ip_address = QuorUtils::ip_from_text(from_latin1(edit_comm_ip->text()));
            // The record is validated after every field is written, as show_comm_settings does
            // before reading it.
            main_config::validate(rec);
        },
        binding::Mark::comm_settings);
    sync_link_settings();
}

// Shows the medium text and applies the medium parsed from it to the link; the record is not
// touched here.
void TQuorDeckWnd::load_comm_device(const std::string& text)
{
    edit_comm_device->setText(latin1(text));
    qdeck::apply_medium(*link_, qdeck::parse_medium(text));
}

void TQuorDeckWnd::load_stored_comm_device()
{
    load_comm_device(record_text::peek(config::working_config().main.rec.comm_device));
}

// Lets the user pick the medium in the wait dialog's port-type panel. Ethernet is taken as it is,
// while any other accepted choice goes on to the modem's device selection, which yields a TAPI
// device or a direct COM port. A cancel or refusal keeps the earlier text, yet the shown text is
// always loaded into the link and stored when it differs.
void TQuorDeckWnd::click_select_comm_dev()
{
    // Does nothing when the guard cannot be begun.
    const qdeck::OperationGuard::Scope busy = guard().begin();
    if (!busy)
        return;
    // The link starts with no modem and no TCP link and with the binary protocol; load_comm_device
    // below applies the medium that ends up shown.
    link_->state.modem_link = false;
    link_->state.tcp_link = false;
    link_->state.binary_protocol = true;

    TwndQDECKmsg& d = *wndQDECKmsg;
    // The pages are disabled for the wait, so they cannot be edited while the dialog is open.
    pgcMain->setEnabled(false);
    d.btnComSel_tag = 0;
    d.set_shown(QdeckDialog::Part::port_type_panel, true);
    d.show_dialog();
    // The wait lasts while btnComSel_tag stays 0. A positive result counts as accepted, and only
    // then is the radio index read.
    const bool accepted = TwndQDECKmsg::wait_while_tag(d.btnComSel_tag, 0) > 0;
    const bool ethernet = accepted && d.radComSel_index() == kPortTypeEthernet;
    d.set_shown(QdeckDialog::Part::port_type_panel, false);
    d.hide_dialog();
    pgcMain->setEnabled(true);

    auto& main = config::working_config().main;
    tMainConfig& rec = main.rec;
    if (ethernet) {
        edit_comm_device->setText(QString::fromLatin1(qdeck::kEthernetMedium));
    } else if (accepted && link_->mdm.SelectDevice() == 1) {
        if (link_->com232.TapiMode() == PkPort::tmOn) {
            edit_comm_device->setText(latin1(link_->mdm.SelectedDevice()));
            const uint16_t port = link_->com232.ComNumber();
            // Each port number is written, and the record marked, only when it differs, so
            // re-choosing the same port leaves the record unmodified.
            if (rec.modem_port != port) {
                rec.modem_port = port;
                main.modified = true;
            }
        } else if (const uint16_t port = link_->com232.ComNumber(); port == 0) {
            edit_comm_device->clear();
            platform::show_message("No Communications Port Selected");
        } else {
            edit_comm_device->setText(latin1(qdeck::kDirectToCom + std::to_string(port)));
            if (rec.com_port != port) {
                rec.com_port = port;
                main.modified = true;
            }
        }
    }
    // Whatever was chosen, refused or cancelled, the link follows the medium shown.
    const std::string shown = from_latin1(edit_comm_device->text()).substr(0, kMediumTextCapacity);
    load_comm_device(shown);
    if (record_text::peek(rec.comm_device) != shown) {
        record_text::set(rec.comm_device, shown);
        main.modified = true;
    }
    // main.modified may also remain from earlier edits; either way the window's unsaved-change
    // flag is raised.
    if (main.modified)
        state_.config_changed = true;
    // Outside start-up and queries, the other comm fields are read back too, which also brings the
    // link in step again.
    if (!state_.starting_up && !state_.query_in_progress)
        store_comm_settings();
}
