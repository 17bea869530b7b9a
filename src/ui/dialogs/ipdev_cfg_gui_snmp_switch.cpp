// The SNMP destination and IP switch panels.
#include "ui/dialogs/ipdev_cfg_gui.h"
#include "ui/dialogs/ipdev_cfg_gui_widgets.h"

#include "config/record_text.h"
#include "ui/guarded_call.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

using namespace ipdev_gui;
using binding::latin1;
using binding::make;

namespace {

// Default ports: 162 is the usual SNMP trap port; 9100 is the switch default used when a stored
// port is invalid.
constexpr int kSnmpPort = 162, kSwitchPort = 9100;

// The trap boxes and the bits each stands for; a box shows ticked when any is set.
struct TrapBox {
    const char* name;
    const char* caption;
    // The mask of kinds bits that one box stands for; the first two boxes each cover two bits.
    uint16_t bits;
};
const TrapBox kTrapBoxes[] = {
    {"cb_snmp_heartbeat", "Enable Heartbeat Trap Messages", 0x2100},
    {"cb_snmp_faults", "Enable Fault && Status Trap Messages", 0x4200},
    {"cb_eas_traps", "Enable EAS Activation Trap Messages", 0x0400},
    {"cb_log_traps", "Enable EAS Logging Trap Messages", 0x0800},
};

// The leading stretch pushes Accept and Cancel to the right edge.
QHBoxLayout* prompt_row(QWidget* panel, const char* accept, const char* cancel)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(make<QPushButton>(panel, accept, QStringLiteral("Accept")));
    row->addWidget(make<QPushButton>(panel, cancel, QStringLiteral("Cancel")));
    return row;
}

} // namespace

QWidget* Twnd_ipdev_cfg_gui::build_snmp_panel()
{
    auto* panel = make<QWidget>(this, "panel_snmp_server");
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("IP Address"), address_edit(panel, "edit_snmp_ip"));
    form->addRow(QStringLiteral("Port"), spin(panel, "spin_snmp_port", 1, 65535, kSnmpPort));
    // The alert-ready box is created hidden and not placed in the form. show_snmp_entry keeps it
    // unticked and hidden.
    auto* ready = make<QCheckBox>(panel, "cb_eas_ready_traps", QStringLiteral("Send Traps when an EAS Alert is Ready"));
    ready->hide();
    for (const TrapBox& b : kTrapBoxes)
        form->addRow(make<QCheckBox>(panel, b.name, QString::fromLatin1(b.caption)));
    auto* column = new QVBoxLayout(panel);
    column->addLayout(form);
    column->addStretch(1);
    column->addLayout(prompt_row(panel, "btn_accept_snmp_cfg", "btn_cancel_snmp_cfg"));
    return panel;
}

void Twnd_ipdev_cfg_gui::show_snmp_entry(const tSnmpDestination& dest, const std::string& title)
{
    snmp_ = dest;
    show_address(*w<QLineEdit>("edit_snmp_ip"), dest.address);
    // A stored port of 0 shows the default 162.
    w<QSpinBox>("spin_snmp_port")->setValue(dest.port == 0 ? kSnmpPort : dest.port);
    auto* ready = w<QCheckBox>("cb_eas_ready_traps");
    ready->setChecked(false);
    ready->hide();
    for (size_t i = 0; i < std::size(kTrapBoxes); ++i) {
        // snmp_boxes_ remembers each box's initial tick so that store_snmp_entry can tell which
        // boxes the operator changed. For example, kinds 0x0100 shows the heartbeat box ticked.
        snmp_boxes_[i] = (dest.kinds & kTrapBoxes[i].bits) != 0;
        w<QCheckBox>(kTrapBoxes[i].name)->setChecked(snmp_boxes_[i]);
    }
    show_panel(Panel::snmp, title);
}

bool Twnd_ipdev_cfg_gui::check_snmp_entry(int slot, const tSnmpConfig& rec) const
{
    const uint32_t address = read_address(*w<QLineEdit>("edit_snmp_ip"));
    const auto port = uint16_t(w<QSpinBox>("spin_snmp_port")->value());
    return list_rules::valid_address(address) && snmp_config::find_duplicate_destination(address, port, rec, slot) < 0;
}

tSnmpDestination Twnd_ipdev_cfg_gui::store_snmp_entry() const
{
    tSnmpDestination d = snmp_;
    d.address = read_address(*w<QLineEdit>("edit_snmp_ip"));
    d.port = uint16_t(w<QSpinBox>("spin_snmp_port")->value());
    // A box the operator left as shown keeps its bits as stored (one of a
    // pair may be set alone); the hidden alert-ready bit always stays.
    for (size_t i = 0; i < std::size(kTrapBoxes); ++i) {
        const bool ticked = w<QCheckBox>(kTrapBoxes[i].name)->isChecked();
        // Worked case: stored kinds 0x0100 with heartbeat shown ticked. Left alone, 0x0100 is kept
        // rather than widened to 0x2100. Unticked, it becomes 0x0100 & ~0x2100 = 0. Ticking an
        // unticked box ORs in both of its bits.
        if (ticked != snmp_boxes_[i])
            d.kinds = uint16_t(ticked ? d.kinds | kTrapBoxes[i].bits : d.kinds & ~kTrapBoxes[i].bits);
    }
    return d;
}

QWidget* Twnd_ipdev_cfg_gui::build_switch_panel()
{
    auto* panel = make<QWidget>(this, "panel_ipgpo_device");
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Device Name"), text_edit(panel, "edit_ipgpo_name", kNameLength));
    form->addRow(QStringLiteral("IP Address"), address_edit(panel, "edit_ipgpo_ip"));
    form->addRow(QStringLiteral("Port"), spin(panel, "spin_ipgpo_port", 1, 65535, kSwitchPort));
    auto* all = make<QCheckBox>(panel, "cb_ipgpo_all_fips", QStringLiteral("Enable All Locations"));
    form->addRow(all);
    auto* list = make<QListWidget>(panel, "list_ipgpo_fips");
    auto* column = new QVBoxLayout(panel);
    column->addLayout(form);
    column->addWidget(list, 1);
    column->addLayout(prompt_row(panel, "btn_accept_ipgpo_cfg", "btn_cancel_ipgpo_cfg"));
    // clicked fires only on a user's click, not on setChecked, so the list's enabled state follows
    // the box only for clicks made here.
    connect(all, &QCheckBox::clicked, list, [list](bool on) { list->setEnabled(!on); });
    // Each tick change on a list item goes through click_select_fips_code, wrapped in
    // guarded_call.
    connect(list, &QListWidget::itemChanged, this, [this, list](QListWidgetItem* item) {
        qdeck::guarded_call("location tick", [&] { click_select_fips_code(*list, item); });
    });
    return panel;
}

void Twnd_ipdev_cfg_gui::show_ipswitch_entry(const tIpDevEntry& entry, const QStringList& counties,
                                             const QStringList& users)
{
    switch_ = entry;
    counties_ = counties;
    users_ = users;
    w<QLineEdit>("edit_ipgpo_name")->setText(latin1(record_text::peek(entry.name)));
    show_address(*w<QLineEdit>("edit_ipgpo_ip"), entry.address);
    // An invalid stored port falls back to 9100.
    w<QSpinBox>("spin_ipgpo_port")->setValue(list_rules::valid_port(entry.port) ? int(entry.port) : kSwitchPort);
    Codes codes{};
    std::memcpy(codes.data(), entry.codes, sizeof codes);
    fill_location_list(*w<QListWidget>("list_ipgpo_fips"), *w<QCheckBox>("cb_ipgpo_all_fips"), entry.code_count,
                       codes, counties_, users_);
    show_panel(Panel::ip_switch, kSwitchTitle);
}

bool Twnd_ipdev_cfg_gui::check_ipswitch_entry(int slot, const tIpDevList& list) const
{
    const uint32_t address = read_address(*w<QLineEdit>("edit_ipgpo_ip"));
    Codes codes{};
    const uint32_t count =
        read_location_list(*w<QListWidget>("list_ipgpo_fips"), *w<QCheckBox>("cb_ipgpo_all_fips"), codes);
    // A switch needs at least one chosen location, whereas a server entry with none is stored with
    // code 0.
    return list_rules::valid_address(address) && ipdev_config::find_by_ip(address, list, slot) < 0 && count >= 1;
}

tIpDevEntry Twnd_ipdev_cfg_gui::store_ipswitch_entry() const
{
    // The entry starts zeroed, so unlike the server and SNMP entries, nothing from switch_ carries
    // over.
    tIpDevEntry e{};
    record_text::set(e.name, text_of(*w<QLineEdit>("edit_ipgpo_name")));
    e.address = read_address(*w<QLineEdit>("edit_ipgpo_ip"));
    e.port = uint32_t(w<QSpinBox>("spin_ipgpo_port")->value());
    Codes codes{};
    e.code_count = read_location_list(*w<QListWidget>("list_ipgpo_fips"), *w<QCheckBox>("cb_ipgpo_all_fips"), codes);
    std::memcpy(e.codes, codes.data(), sizeof codes);
    return e;
}
