// The Main tab's communication settings: how the current site is reached, the
// choice of medium through the wait dialog's port-type panel and the modem
// line's own selection, and their read-back into the main record.
#include "ui/pages/main_page.h"

#include "config/main_config.h"
#include "config/record_text.h"
#include "config/working_config.h"
#include "link/comm_medium.h"
#include "link/device_link.h"
#include "link/operation_guard.h"
#include "link/operation_view.h"
#include "platform/prompts.h"
#include "ui/bind/build_rows.h"
#include "ui/bind/field_binding.h"
#include "ui/bind/page_registry.h"
#include "ui/bind/read_back.h"
#include "ui/bind/widget_helpers.h"
#include "ui/dialogs/qdeck_dialog.h"
#include "ui/guarded_call.h"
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
#include <span>

namespace qdeck {

using binding::latin1;
using binding::make;
using binding::to_latin1;

namespace {

// This value is compared with the port-type panel's selected radio index to decide whether the
// choice was Ethernet.
constexpr int kPortTypeEthernet = 1; // "ETHERNET" of the port-type panel
// The medium text is cut to this many characters before it is shown, applied to the link and
// stored in comm_device. For example, a 200-character device name keeps only its first 127.
constexpr int kMediumTextCapacity = 127;
// The items of cbxCOM1, in the order of the link's rate choices.
constexpr const char* kRateItems[] = {"Auto", "9600", "19200", "38400"};
// Ties the combo's items to the rate constants, so that a combo index can be used directly as
// settings.rate_choice; adding an item without a matching constant fails to compile.
static_assert(std::size(kRateItems) == kRate38400 + 1);

// The settings bound to the main record, in the page's order.
constexpr binding::Row kCommRows[] = {
    binding::text("edit_comm_tel_num", "Telephone Number", QD_FIELD(tMainConfig, phone_number)),
    binding::ipv4("edit_comm_ip", "IP Address", QD_FIELD(tMainConfig, ip_address)),
    // Port 0 would be stored as the default port: the box never shows it.
    binding::spin("spin_comm_tcp_port", "TCP Port", QD_FIELD(tMainConfig, tcp_port), 1, 65535),
    binding::text("edit_comm_password", "Password", QD_FIELD(tMainConfig, password)),
    binding::check("cb_remember_password", "Remember Password", QD_FIELD(tMainConfig, flags),
                   main_config::kRememberPassword),
};
// The device row is inserted at index 0 first. After that the rows are device, telephone, IP and
// port (indices 0 to 3), so inserting at 4 places Serial Rate just before Password; the two
// insertions must keep this order.
constexpr int kSerialRateRow = 4; // in the form: after the device and the three rows before the password

// The whole main record as a byte span. The fill, store and registry calls all take it this way.
std::span<uint8_t> bytes_of(tMainConfig& rec) { return {reinterpret_cast<uint8_t*>(&rec), sizeof rec}; }

bool remembers_password(const tMainConfig& rec) { return (rec.flags & main_config::kRememberPassword) != 0; }

} // namespace

// Builds the Communications group. It creates the bound rows, then the device, rate and connect
// rows, wires every edit and button, and registers the show and store pair with the page registry.
void MainPage::build_comm_controls(QBoxLayout* layout)
{
    auto* group = make<QGroupBox>(this, "grp_comm");
    group->setTitle(QStringLiteral("Communications"));
    auto* form = new QFormLayout(group);
    for (const binding::Row& row : kCommRows) {
        // The widgets are found again below by object name, so each name in kCommRows must match
        // the string passed to findChild. A mismatch leaves the member null, and the width calls
        // that follow would then dereference it.
        QWidget* w = binding::build(row, group);
        // The check box lines up with the fields, as the buttons below do.
        form->addRow(row.kind == binding::Kind::check ? QString() : QString::fromLatin1(row.label), w);
    }
    edit_comm_tel_num = group->findChild<QLineEdit*>(QStringLiteral("edit_comm_tel_num"));
    edit_comm_ip = group->findChild<QLineEdit*>(QStringLiteral("edit_comm_ip"));
    spin_comm_tcp_port = group->findChild<QSpinBox*>(QStringLiteral("spin_comm_tcp_port"));
    edit_comm_password = group->findChild<QLineEdit*>(QStringLiteral("edit_comm_password"));
    cb_remember_password = group->findChild<QCheckBox*>(QStringLiteral("cb_remember_password"));
    // Each edit as wide as what it holds, not as the window.
    const auto chars = [](QWidget* w, int n) { return w->fontMetrics().horizontalAdvance(QLatin1Char('0')) * n; };
    edit_comm_ip->setMaximumWidth(chars(edit_comm_ip, 18));
    spin_comm_tcp_port->setMaximumWidth(chars(spin_comm_tcp_port, 10));
    edit_comm_tel_num->setMaximumWidth(chars(edit_comm_tel_num, 34));
    edit_comm_password->setMaximumWidth(chars(edit_comm_password, 34));
    edit_comm_password->setEchoMode(QLineEdit::Password);

    edit_comm_device = make<QLineEdit>(group, "edit_comm_device");
    // The device text cannot be typed into; only the Select button and load_comm_device change it.
    edit_comm_device->setReadOnly(true);
    btn_select_comm_dev = make<QPushButton>(group, "btn_select_comm_dev", QStringLiteral("Select"));
    edit_comm_device->setMaximumWidth(chars(edit_comm_device, 60));
    auto* device_row = new QHBoxLayout;
    device_row->addWidget(edit_comm_device, 1);
    device_row->addWidget(btn_select_comm_dev);
    device_row->addStretch(0);
    form->insertRow(0, QStringLiteral("Communications Port"), device_row);

    cbxCOM1 = make<QComboBox>(group, "cbxCOM1");
    for (const char* item : kRateItems)
        cbxCOM1->addItem(QString::fromLatin1(item));
    cbxCOM1->setCurrentIndex(kRateAuto);
    auto* rate_row = new QHBoxLayout;
    rate_row->addWidget(cbxCOM1);
    rate_row->addStretch(1);
    form->insertRow(kSerialRateRow, QStringLiteral("Serial Rate"), rate_row);

    btn_connect = make<QPushButton>(group, "btn_connect", QStringLiteral("Connect"));
    btn_disconnect = make<QPushButton>(group, "btn_disconnect", QStringLiteral("Disconnect"));
    auto* link_row = new QHBoxLayout;
    link_row->addWidget(btn_connect);
    link_row->addWidget(btn_disconnect);
    link_row->addStretch(1);
    // The empty label lines the Connect and Disconnect buttons up with the field column.
    form->addRow(QString(), link_row);
    layout->addWidget(group);

    // Any edit in a bound row stores the whole set at once through store_comm_settings.
    binding::connect_rows(*this, kCommRows, [this](QWidget&) { store_comm_settings(); });
    // The serial rate has no row in the main record: changing it only updates the link settings
    // and never marks the site file modified.
    connect(cbxCOM1, &QComboBox::currentIndexChanged, this,
            [this] { guarded_call("serial rate", [this] { sync_link_settings(); }); });
    connect(btn_select_comm_dev, &QPushButton::clicked, this,
            [this] { guarded_call("medium choice", [this] { click_select_comm_dev(); }); });
    connect(btn_connect, &QPushButton::clicked, this,
            [this] { guarded_call("connect", [this] { ctx_.link.ConnectClick(); }); });
    connect(btn_disconnect, &QPushButton::clicked, this,
            [this] { guarded_call("disconnect", [this] { ctx_.link.click_disconnect(); }); });

    // The byte span is fetched from working_config on each call, so the registry always binds to
    // the current record rather than to one captured when the page was built.
    ctx_.registry.add({ConfigPage::main_comm, "communication settings", [this] { show_comm_settings(); },
                       [this] { store_comm_settings(); },
                       {{this, kCommRows, [] { return bytes_of(config::working_config().main.rec); }}}});
}

// The IP address and port come from the stored record, but the telephone number comes from the
// edit's live text. A combo index outside the rate range, such as -1 when nothing is selected,
// falls back to Auto.
void MainPage::sync_link_settings()
{
    LinkSettings& settings = ctx_.link.settings;
    // The link goes where the site file says, never to an address the edit
    // shows but the record refused.
    const tMainConfig& rec = config::working_config().main.rec;
    settings.ip_text = QuorUtils::ip_to_text(rec.ip_address);
    settings.tcp_port = rec.tcp_port;
    settings.phone = to_latin1(edit_comm_tel_num->text());
    int rate = cbxCOM1->currentIndex();
    if (rate < kRateAuto || rate > kRate38400) {
        rate = kRateAuto;
        // Without the blocker, resetting the index would fire currentIndexChanged and run this
        // method again from inside itself.
        const QSignalBlocker quiet(cbxCOM1);
        cbxCOM1->setCurrentIndex(rate);
    }
    settings.rate_choice = rate;
}

void MainPage::show_comm_settings()
{
    tMainConfig& rec = config::working_config().main.rec;
    // Validation corrects the record before the widgets show it, so out-of-range stored values are
    // never displayed.
    main_config::validate(rec);
    binding::fill(*this, kCommRows, bytes_of(rec));
    edit_comm_device->setText(latin1(record_text::peek(rec.comm_device)));
    show_site_name();
    // The edit is cleared after the fill, so a password that is not to be remembered does not stay
    // visible from the record.
    if (!remembers_password(rec))
        edit_comm_password->clear();
    sync_link_settings();
}

void MainPage::store_comm_settings()
{
    // Returns without touching the record while the shared state reports edits blocked.
    if (ctx_.state.edits_blocked())
        return;
    auto& main = config::working_config().main;
    tMainConfig& rec = main.rec;
    // The callback writes every bound row into the record, clears the password when it is not to
    // be remembered, and then validates. Main's modified flag is passed in alongside the
    // comm_settings mark.
    binding::read_back_record(
        ctx_.state, rec, main.modified,
        [&] {
            binding::store(*this, kCommRows, bytes_of(rec));
            // A password not to be remembered leaves no trace in the site file.
            if (!remembers_password(rec))
                std::memset(rec.password, 0, sizeof rec.password);
            main_config::validate(rec);
        },
        binding::Mark::comm_settings);
    // The link is synchronised after the validation above, so it picks up the corrected address
    // and port.
    sync_link_settings();
}

void MainPage::load_comm_device(const std::string& text)
{
    edit_comm_device->setText(latin1(text));
    // Only the widget and the link change here; the record's comm_device is left as it was.
    apply_medium(ctx_.link, parse_medium(text));
}

void MainPage::load_stored_comm_device()
{
    load_comm_device(record_text::peek(config::working_config().main.rec.comm_device));
}

// Returns the edit's text whether or not the password is remembered, because storing clears only
// the record's copy and not the edit.
std::string MainPage::comm_password() const { return to_latin1(edit_comm_password->text()); }

void MainPage::set_link_buttons_enabled(bool enabled)
{
    // Disconnect is not affected and keeps whatever enabled state it already had.
    btn_select_comm_dev->setEnabled(enabled);
    btn_connect->setEnabled(enabled);
}

// An empty IP leaves the address and port widgets as they are. A serial medium whose COM number
// differs from the record replaces com_port. The last step, store_comm_settings, always runs here
// and reads the widgets, including the new IP and port, back into the record.
void MainPage::take_upgrade_medium(const std::string& device, const std::string& ip, int port)
{
    if (!ip.empty()) {
        edit_comm_ip->setText(latin1(ip));
        spin_comm_tcp_port->setValue(port);
    }
    auto& main = config::working_config().main;
    tMainConfig& rec = main.rec;
    if (const MediumChoice medium = parse_medium(device);
        medium.kind == MediumKind::serial && rec.com_port != medium.com_number) {
        rec.com_port = uint16_t(medium.com_number);
        main.modified = true;
    }
    const std::string shown = device.substr(0, kMediumTextCapacity);
    load_comm_device(shown);
    if (record_text::peek(rec.comm_device) != shown) {
        record_text::set(rec.comm_device, shown);
        main.modified = true;
    }
    // config_changed is raised only when something above actually changed the record.
    if (main.modified)
        ctx_.state.config_changed = true;
    store_comm_settings();
}

// Resets the link to a non-modem, non-TCP, binary-protocol state before any choice is made, then
// asks for the port type in the wait dialog.
void MainPage::click_select_comm_dev()
{
    const OperationGuard::Scope busy = ctx_.guard.begin();
    if (!busy)
        return;
    DeviceLink& link = ctx_.link;
    link.state.modem_link = false;
    link.state.tcp_link = false;
    link.state.binary_protocol = true;

    TwndQDECKmsg& d = ctx_.dialog;
    ctx_.view.set_pages_enabled(false);
    // The tag is set to zero before the dialog appears, and the wait lasts while it stays zero. A
    // result above zero counts as accepted; anything else is treated as a cancel, and Ethernet is
    // then never chosen.
    d.btnComSel_tag = 0;
    d.set_shown(QdeckDialog::Part::port_type_panel, true);
    d.show_dialog();
    const bool accepted = TwndQDECKmsg::wait_while_tag(d.btnComSel_tag, 0) > 0;
    const bool ethernet = accepted && d.radComSel_index() == kPortTypeEthernet;
    d.set_shown(QdeckDialog::Part::port_type_panel, false);
    // The dialog is hidden and the pages are enabled again before the modem line's own device
    // selection runs.
    d.hide_dialog();
    ctx_.view.set_pages_enabled(true);

    auto& main = config::working_config().main;
    tMainConfig& rec = main.rec;
    if (ethernet) {
        edit_comm_device->setText(QString::fromLatin1(kEthernetMedium));
    } else if (accepted && link.mdm.SelectDevice() == 1) {
        if (link.com232.TapiMode() == PkPort::tmOn) {
            edit_comm_device->setText(latin1(link.mdm.SelectedDevice()));
            const uint16_t port = link.com232.ComNumber();
            if (rec.modem_port != port) {
                rec.modem_port = port;
                main.modified = true;
            }
        } else if (const uint16_t port = link.com232.ComNumber(); port == 0) {
            edit_comm_device->clear();
            platform::show_message("No Communications Port Selected");
        } else {
            edit_comm_device->setText(latin1(kDirectToCom + std::to_string(port)));
            if (rec.com_port != port) {
                rec.com_port = port;
                main.modified = true;
            }
        }
    }
    // Whatever was chosen, refused or cancelled, the link follows the medium shown.
    const std::string shown = to_latin1(edit_comm_device->text()).substr(0, kMediumTextCapacity);
    load_comm_device(shown);
    if (record_text::peek(rec.comm_device) != shown) {
        record_text::set(rec.comm_device, shown);
        main.modified = true;
    }
    if (main.modified)
        ctx_.state.config_changed = true;
    // During start-up or while a query is in progress, the widgets are not read back into the
    // record.
    if (!ctx_.state.starting_up && !ctx_.state.query_in_progress)
        store_comm_settings();
}

} // namespace qdeck
