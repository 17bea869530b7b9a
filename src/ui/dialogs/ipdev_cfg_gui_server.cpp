// The server panel: EAC servers (DNCS/Evertz), DCM splicers, FTP recipients
// and middleware servers.
#include "ui/dialogs/ipdev_cfg_gui.h"
#include "ui/dialogs/ipdev_cfg_gui_widgets.h"

#include "config/record_text.h"
#include "ui/guarded_call.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cstring>

using namespace ipdev_gui;
using binding::latin1;
using binding::make;

namespace {

// Combo items are added in this order in show_dvs168_entry, so a combo index equals a Protocol
// value; the list, the enum and kDefaultPorts must stay in the same order.
const char* const kProtocols[] = {"SA DNCS / Evertz", "DCM Splicer", "FTP Alert Audio & Text",
                                  "iTVManager Socket Message"};
// These values serve as combo indices and as indices into kDefaultPorts.
enum Protocol { kDncs = 0, kSplicer = 1, kFtp = 2, kMiddleware = 3 };
// Default TCP port for each protocol, indexed by Protocol; for example, choosing DCM Splicer (1)
// sets the port to 80.
constexpr int kDefaultPorts[] = {4098, 80, 21, 4670};
constexpr int kUserLength = 127, kPasswordLength = 63;
// Upper bound of the message token spin box; a stored token outside 1..kMaxToken is shown as 1.
constexpr int kMaxToken = 9;

// Flag bits are tested in a fixed order: FTP, then middleware, then splicer. Flags carrying both
// the FTP and splicer bits give kFtp, and flags with none of them give kDncs.
int protocol_of(uint32_t flags)
{
    if (flags & dvs168_config::kFlagFtpRecipient)
        return kFtp;
    if (flags & dvs168_config::kFlagMiddleware)
        return kMiddleware;
    if (flags & dvs168_config::kFlagDcmSplicer)
        return kSplicer;
    return kDncs;
}

// Greyed edits take the info-background colour.
void set_edit_enabled(QLineEdit& e, bool on)
{
    e.setEnabled(on);
    QPalette p = e.palette();
    // The colour is read from the edit's own palette before the Base role is replaced, so an
    // enabled edit gets the Window colour rather than its previous base.
    p.setColor(QPalette::Base, e.palette().color(on ? QPalette::Window : QPalette::ToolTipBase));
    e.setPalette(p);
}

// A disabled box is forced to forced_tick (unticked by default), so an option that does not apply
// to a protocol always shows a fixed state. An enabled box keeps its current tick.
void set_box(QCheckBox& box, bool enabled, bool forced_tick = false)
{
    box.setEnabled(enabled);
    if (!enabled)
        box.setChecked(forced_tick);
}

} // namespace

// The object names given here are the same strings the other methods pass to w<...>, so renaming a
// widget means changing both places. The starting port 4098 equals kDefaultPorts[kDncs].
QWidget* Twnd_ipdev_cfg_gui::build_server_panel()
{
    auto* panel = make<QWidget>(this, "panel_sa_config");
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Friendly Name"), text_edit(panel, "edit_sa_name", kNameLength));
    auto* protocol = make<QComboBox>(panel, "combo_protocol_type");
    form->addRow(QStringLiteral("Protocol Type"), protocol);
    form->addRow(QStringLiteral("IP Address"), address_edit(panel, "edit_sa_ip"));
    form->addRow(QStringLiteral("TCP Port"), spin(panel, "spin_sa_port", 1, 65535, 4098));
    form->addRow(make<QLabel>(panel, "lbl_sa_username", QStringLiteral("FTP Username")),
                 text_edit(panel, "edit_sa_username", kUserLength));
    auto* password = text_edit(panel, "edit_sa_password", kPasswordLength);
    password->setEchoMode(QLineEdit::Password);
    form->addRow(make<QLabel>(panel, "lbl_sa_password", QStringLiteral("FTP Password")), password);
    form->addRow(QStringLiteral("Message Token"), spin(panel, "spin_msg_token", 1, kMaxToken, 1));
    form->addRow(make<QCheckBox>(panel, "cb_use_dur", QStringLiteral("Use the EAS Duration")));
    form->addRow(make<QCheckBox>(panel, "cb_use_ean_text", QStringLiteral("Include text file with an EAN")));
    form->addRow(make<QCheckBox>(panel, "cb_disable_eom_abort", QStringLiteral("Disable EOM Abort messages")));

    auto* buttons = new QHBoxLayout;
    auto* locations = make<QPushButton>(panel, "btn_sa_fips", QStringLiteral("Locations"));
    buttons->addWidget(locations);
    buttons->addStretch(1);
    buttons->addWidget(make<QPushButton>(panel, "btn_sa_accept", QStringLiteral("Accept")));
    buttons->addWidget(make<QPushButton>(panel, "btn_sa_cancel", QStringLiteral("Cancel")));
    auto* column = new QVBoxLayout(panel);
    column->addLayout(form);
    column->addStretch(1);
    column->addLayout(buttons);

    connect(locations, &QPushButton::clicked, this, [this] { click_show_fips_selection(); });
    // QComboBox::activated fires only on a user's choice, not on setCurrentIndex, which is why
    // show_dvs168_entry calls change_eac_protocol_type itself.
    connect(protocol, &QComboBox::activated, this,
            [this] { qdeck::guarded_call("protocol type", [&] { change_eac_protocol_type(); }); });
    return panel;
}

void Twnd_ipdev_cfg_gui::change_eac_protocol_type()
{
    // An index of -1 (an empty combo) is treated as DNCS, so kDefaultPorts is not indexed at -1.
    const int item = std::max(0, w<QComboBox>("combo_protocol_type")->currentIndex());
    const bool credentials = item != kMiddleware;
    auto* user = w<QLineEdit>("edit_sa_username");
    auto* password = w<QLineEdit>("edit_sa_password");
    // Middleware carries no credentials; the edits are emptied before being disabled so that no
    // stale text is stored.
    if (!credentials) {
        user->clear();
        password->clear();
    }
    set_edit_enabled(*user, credentials);
    set_edit_enabled(*password, credentials);
    w<QLabel>("lbl_sa_username")->setEnabled(credentials);
    w<QLabel>("lbl_sa_password")->setEnabled(credentials);
    w<QLabel>("lbl_sa_username")->setText(item == kSplicer ? QStringLiteral("Username") : QStringLiteral("FTP Username"));
    w<QLabel>("lbl_sa_password")->setText(item == kSplicer ? QStringLiteral("Password") : QStringLiteral("FTP Password"));
    auto* port = w<QSpinBox>("spin_sa_port");
    // The spin box's signals are held back for the rest of this method while the default port is
    // written.
    const QSignalBlocker quiet(port);
    // The protocol default overwrites whatever port was shown; show_dvs168_entry writes the stored
    // port only after this call.
    port->setValue(kDefaultPorts[item]);
    // FTP keeps the fixed port 21.
    port->setEnabled(item != kFtp);
    // For DNCS the box is free to change; for FTP it is disabled and forced ticked; for the
    // splicer and middleware it is disabled and unticked.
    set_box(*w<QCheckBox>("cb_use_ean_text"), item == kDncs, item == kFtp);
    set_box(*w<QCheckBox>("cb_use_dur"), item == kDncs || item == kSplicer);
    // The token applies only to middleware.
    w<QSpinBox>("spin_msg_token")->setEnabled(item == kMiddleware);
    set_box(*w<QCheckBox>("cb_disable_eom_abort"), item == kDncs);
}

void Twnd_ipdev_cfg_gui::show_dvs168_entry(const tDvs168Entry& entry, const QStringList& counties,
                                           const QStringList& users)
{
    // server_ keeps the whole entry so that store_dvs168_entry can start from it. counties_ and
    // users_ feed the location list.
    server_ = entry;
    counties_ = counties;
    users_ = users;
    auto* protocol = w<QComboBox>("combo_protocol_type");
    // The combo is refilled on every show, so the index set below always matches kProtocols.
    protocol->clear();
    for (const char* p : kProtocols)
        protocol->addItem(QString::fromLatin1(p));
    w<QLineEdit>("edit_sa_name")->setText(latin1(record_text::peek(entry.name)));
    const int item = protocol_of(entry.flags);
    protocol->setCurrentIndex(item);
    // The rules first, so that the stored values show over the defaults.
    change_eac_protocol_type();
    show_address(*w<QLineEdit>("edit_sa_ip"), entry.address);
    // An invalid stored port leaves the protocol default just set.
    if (list_rules::valid_port(entry.port))
        w<QSpinBox>("spin_sa_port")->setValue(int(entry.port));
    auto* user = w<QLineEdit>("edit_sa_username");
    auto* password = w<QLineEdit>("edit_sa_password");
    user->clear();
    password->clear();
    if (item != kMiddleware) {
        user->setText(latin1(record_text::peek(entry.ftp_user)));
        password->setText(latin1(record_text::peek(entry.ftp_password)));
    }
    // The token is read from field12 only for middleware. For example, field12 = 12, or any
    // non-middleware entry, shows 1.
    w<QSpinBox>("spin_msg_token")
        ->setValue(item == kMiddleware && entry.field12 >= 1 && entry.field12 <= kMaxToken ? int(entry.field12) : 1);
    // Only enabled boxes take the stored bit; a disabled box keeps the state forced by
    // change_eac_protocol_type. For example, an FTP entry's EAN box stays ticked whatever its bit
    // says.
    const auto show_bit = [&](const char* name, uint32_t bit) {
        if (auto* box = w<QCheckBox>(name); box->isEnabled())
            box->setChecked(entry.flags & bit);
    };
    show_bit("cb_use_dur", dvs168_config::kFlagUseEasDuration);
    show_bit("cb_use_ean_text", dvs168_config::kFlagTextWithEan);
    show_bit("cb_disable_eom_abort", dvs168_config::kFlagDisableEomAbort);
    Codes codes{};
    std::memcpy(codes.data(), entry.locations, sizeof codes);
    fill_location_list(*w<QListWidget>("list_selected_fips"), *w<QCheckBox>("cb_all_fips"), entry.location_count,
                       codes, counties_, users_);
    show_panel(Panel::server, kServerTitle);
}

// The entry is accepted only when the address is valid and find_by_address, given slot, address
// and port, returns a negative result.
bool Twnd_ipdev_cfg_gui::check_dvs168_entry(int slot, const tDvs168List& list) const
{
    const uint32_t address = read_address(*w<QLineEdit>("edit_sa_ip"));
    const uint32_t port = uint32_t(w<QSpinBox>("spin_sa_port")->value());
    return list_rules::valid_address(address) && dvs168_config::find_by_address(list, slot, address, port) < 0;
}

tDvs168Entry Twnd_ipdev_cfg_gui::store_dvs168_entry() const
{
    // From the entry shown: what the panel cannot show (flag bits 0 and 31,
    // the reserved texts) stays as it was.
    tDvs168Entry e = server_;
    record_text::set(e.name, text_of(*w<QLineEdit>("edit_sa_name")));
    e.address = read_address(*w<QLineEdit>("edit_sa_ip"));
    // For non-middleware entries field12 holds the address; middleware replaces it with the token
    // below.
    e.field12 = e.address;
    e.port = uint32_t(w<QSpinBox>("spin_sa_port")->value());
    // Every protocol and option bit is cleared here, keeping only the two masked bits, so the bits
    // set below come from the panel alone.
    e.flags &= dvs168_config::kFlagTextProtocol | dvs168_config::kFlagKeepReserved;
    const int item = std::max(0, w<QComboBox>("combo_protocol_type")->currentIndex());
    // For middleware the credentials are stored empty and the boxes are ignored, since they are
    // disabled for this protocol.
    if (item == kMiddleware) {
        e.field12 = uint32_t(w<QSpinBox>("spin_msg_token")->value());
        e.flags |= dvs168_config::kFlagMiddleware;
        record_text::set(e.ftp_user, "");
        record_text::set(e.ftp_password, "");
    } else {
        record_text::set(e.ftp_user, text_of(*w<QLineEdit>("edit_sa_username")));
        record_text::set(e.ftp_password, text_of(*w<QLineEdit>("edit_sa_password")));
        if (item == kSplicer)
            e.flags |= dvs168_config::kFlagDcmSplicer;
        if (item == kFtp)
            e.flags |= dvs168_config::kFlagFtpRecipient | dvs168_config::kFlagTextWithEan;
        if (w<QCheckBox>("cb_use_dur")->isChecked())
            e.flags |= dvs168_config::kFlagUseEasDuration;
        if (w<QCheckBox>("cb_use_ean_text")->isChecked())
            e.flags |= dvs168_config::kFlagTextWithEan;
        if (w<QCheckBox>("cb_disable_eom_abort")->isChecked())
            e.flags |= dvs168_config::kFlagDisableEomAbort;
    }
    Codes codes{};
    uint32_t count = read_locations(codes);
    // When no location is chosen, one code of 0 is stored, so location_count is never 0. For
    // example, an empty selection gives count 1 and codes[0] = 0.
    if (count == 0) {
        count = 1;
        codes[0] = 0;
    }
    e.location_count = count;
    std::memcpy(e.locations, codes.data(), sizeof codes);
    return e;
}
