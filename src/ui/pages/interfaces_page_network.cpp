// The Interfaces tab's network-board parts: communications, network
// addresses and SNTP, and the upload of the board's IP address.
#include "ui/pages/interfaces_page.h"

#include "config/working_config.h"
#include "link/config_transfer.h"
#include "ui/bind/build_rows.h"
#include "ui/bind/field_binding.h"
#include "ui/bind/page_registry.h"
#include "ui/bind/query_scope.h"
#include "ui/bind/read_back.h"
#include "ui/bind/widget_helpers.h"
#include "ui/guarded_call.h"
#include "ui/pages/bound_groups.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qdeck {

using binding::make;

namespace {

// Bit 31 of the CAP server word turns the server on, and bits 29 and 28 select local and non-EAS
// delivery; the port sits in the low half. Example: on, non-EAS delivery, port 8080 is 0x80000000
// | 0x10000000 | 8080 = 0x90000000 + 8080.
constexpr uint32_t kCapServerOn = 1u << 31;
constexpr uint32_t kCapLocalMessages = 1u << 29;
constexpr uint32_t kCapNonEasMessages = 1u << 28;
// The port is the low half of the CAP server word.
constexpr binding::Field kCapServerPort{offsetof(tNicComm, cap_server), 2, false};

// The read-back writes the CAP server word whole: the port, then the three bits.
constexpr binding::Row kNicCommRows[] = {
    binding::rewritten(binding::spin("spin_cap_server_tcp_port", "EAS-CAP Server TCP Port", kCapServerPort, 22, 65535)),
    binding::rewritten(binding::check("cb_enable_cap_server",
                                      "Enable the EAS-CAP Server to deliver EAS messages to external clients",
                                      QD_FIELD(tNicComm, cap_server), kCapServerOn)),
    binding::rewritten(binding::check("cb_deliver_local_msg", "Deliver locally generated EAS messages",
                                      QD_FIELD(tNicComm, cap_server), kCapLocalMessages)),
    binding::rewritten(binding::check("cb_deliver_non_eas_msg", "Deliver Non-EAS messages",
                                      QD_FIELD(tNicComm, cap_server), kCapNonEasMessages)),
    binding::spin("spin_endec_tcp_port", "Command TCP Port", QD_FIELD(tNicComm, control_port), 1, 65535),
    binding::spin("spin_audio_tcp_port", "Audio TCP Port", QD_FIELD(tNicComm, audio_port), 0, 65535),
    binding::spin("spin_nwrx_port", "Network Receiver UDP Port", QD_FIELD(tNicComm, receiver_port), 0, 65535),
    binding::check("cb_disable_ftp", "Disable the FTP Server", QD_FIELD(tNicComm, ftp_disabled), 1),
    binding::spin("spin_tcp_timeout", "TCP Connection Time-out (sec)", QD_FIELD(tNicComm, tcp_timeout), 2, 255),
    binding::spin("spin_ip_ttl", "IP Time to Live", QD_FIELD(tNicComm, ttl), 1, 255),
    binding::spin("spin_igmp_ttl", "IGMP Time to Live", QD_FIELD(tNicComm, multicast_ttl), 1, 255),
};

// The five addresses as dotted IPv4 edits over tNicNetwork.
constexpr binding::Row kNetworkRows[] = {
    binding::ipv4("edit_endec_ip", "IP Address", QD_FIELD(tNicNetwork, address)),
    binding::ipv4("edit_endec_ip_mask", "Subnet Mask", QD_FIELD(tNicNetwork, mask)),
    binding::ipv4("edit_endec_gateway", "Gateway", QD_FIELD(tNicNetwork, gateway)),
    binding::ipv4("edit_endec_dns1", "Primary DNS Server", QD_FIELD(tNicNetwork, dns1)),
    binding::ipv4("edit_endec_dns2", "Secondary DNS Server", QD_FIELD(tNicNetwork, dns2)),
};

// Passed to scaled_spin so the spin counts hours over an interval field held in seconds: a stored
// 7200 shows as 2, and choosing 3 writes 10800.
constexpr int64_t kSecondsPerHour = 3600;
constexpr binding::Row kSntpRows[] = {
    binding::check("cb_enable_ntp", "Enable SNTP", QD_FIELD(tNicSntp, enabled), 1),
    binding::ipv4("edit_ntp_ip1", "Primary NTP Server", QD_FIELD(tNicSntp, primary)),
    binding::ipv4("edit_ntp_ip2", "Secondary NTP Server", QD_FIELD(tNicSntp, secondary)),
    // Whole hours: the read-back writes the hours shown.
    binding::rewritten(binding::scaled_spin("spin_ntp_sync", "Synchronise Every (hours)", QD_FIELD(tNicSntp, interval),
                                            1, 24, kSecondsPerHour)),
};

// The whole network-board working record. Its single modified flag is shared by the
// communications, network and SNTP read-backs, so a change in any one of them marks the board's
// configuration changed.
config::WorkingRecord<tNicConfig>& nic() { return config::working_config().nic; }
// Read afresh from the system record on each call.
uint16_t time_zone() { return config::working_config().system.rec.time_zone; }

} // namespace

// Builds the network, SNTP and communications groups, wires their signals and the upload button,
// and registers the three sections. Network and SNTP share the top row; communications spans the
// column below them.
QGroupBox* InterfacesPage::build_network_groups()
{
    auto* box = new QGroupBox(QStringLiteral("QuorLAN Network Board"), this);
    box->setObjectName(QStringLiteral("grp_network_board"));
    auto* column = new QVBoxLayout(box);
    auto* network = bound_group(box, "grp_network", QStringLiteral("Network"), kNetworkRows,
                                {"edit_endec_ip", "edit_endec_ip_mask", "edit_endec_gateway", "edit_endec_dns1",
                                 "edit_endec_dns2"});
    // The upload button sits in the Network group and is kept in the member so that the click
    // connection below can reach it.
    btnBurnIP = group_button(network, "btnBurnIP", QStringLiteral("Upload IP Settings"));
    auto* comm = bound_group(box, "grp_nic_comm", QStringLiteral("Communications"), kNicCommRows,
                             {"spin_endec_tcp_port", "spin_audio_tcp_port", "spin_nwrx_port", "spin_tcp_timeout",
                              "spin_ip_ttl", "spin_igmp_ttl", "cb_disable_ftp", "cb_enable_cap_server",
                              "spin_cap_server_tcp_port", "cb_deliver_local_msg", "cb_deliver_non_eas_msg"});
    auto* sntp = bound_group(box, "grp_sntp", QStringLiteral("SNTP"), kSntpRows,
                             {"cb_enable_ntp", "edit_ntp_ip1", "edit_ntp_ip2", "spin_ntp_sync"});
    auto* top = new QHBoxLayout;
    top->addWidget(network, 0, Qt::AlignTop);
    top->addWidget(sntp, 0, Qt::AlignTop);
    top->addStretch(1);
    column->addLayout(top);
    column->addWidget(comm); // its long captions take the width of both
    column->addStretch(1);

    // Kept so click_nic_comm_cfg_gui can compare it with the sender and read its state after each
    // read-back.
    cb_enable_cap_server = child<QCheckBox>(*box, "cb_enable_cap_server");
    auto* cap_port = child<QSpinBox>(*box, "spin_cap_server_tcp_port");
    // The port spin's caption is given an object name so enable_cap_server can find it with a
    // child lookup.
    if (QWidget* label = form_of(comm)->labelForField(cap_port))
        label->setObjectName(QStringLiteral("label_cap_server"));

    // Communications changes pass the sender, so toggling the server checkbox can update its
    // dependent widgets before the read-back.
    binding::connect_rows(*box, kNicCommRows, [this](QWidget& sender) {
        binding::on_edit(ctx_.state, [&] { click_nic_comm_cfg_gui(sender); });
    });
    binding::connect_rows(*box, kNetworkRows,
                          [this](QWidget&) { binding::on_edit(ctx_.state, [this] { get_nic_cfg_gui(); }); });
    binding::connect_rows(*box, kSntpRows,
                          [this](QWidget&) { binding::on_edit(ctx_.state, [this] { get_ntp_cfg_gui(); }); });
    // The network widgets are read into the working record first, so the transfer sends what is on
    // screen; guarded_call wraps both steps under the label "IP upload".
    connect(btnBurnIP, &QPushButton::clicked, this, [this] {
        guarded_call("IP upload", [this] {
            get_nic_cfg_gui();
            ctx_.transfer.click_program_ip_cfg();
        });
    });

    // Three sections, each with its own show and read-back, all over this one group box and byte
    // views into the shared nic record.
    ctx_.registry.add({ConfigPage::nic_comm, "network-board communications", [this] { show_nic_comm_cfg(); },
                       [this] { get_nic_comm_cfg_gui(); },
                       {{box, kNicCommRows, [] { return record_bytes(nic().rec.comm); }}}});
    ctx_.registry.add({ConfigPage::nic_network, "network settings", [this] { show_nic_cfg(); },
                       [this] { get_nic_cfg_gui(); },
                       {{box, kNetworkRows, [] { return record_bytes(nic().rec.network); }}}});
    ctx_.registry.add({ConfigPage::sntp, "SNTP", [this] { show_ntp_cfg(); }, [this] { get_ntp_cfg_gui(); },
                       {{box, kSntpRows, [] { return record_bytes(nic().rec.sntp); }}}});
    return box;
}

// Enables or greys the port spin, its caption and the two delivery checkboxes together; the server
// checkbox itself stays usable so it can turn them back on.
void InterfacesPage::enable_cap_server(bool enabled)
{
    child<QSpinBox>(*this, "spin_cap_server_tcp_port")->setEnabled(enabled);
    child<QWidget>(*this, "label_cap_server")->setEnabled(enabled);
    child<QCheckBox>(*this, "cb_deliver_local_msg")->setEnabled(enabled);
    child<QCheckBox>(*this, "cb_deliver_non_eas_msg")->setEnabled(enabled);
}

// Fills inside a QueryScope, then sets the dependent widgets from the on bit of the stored word
// rather than from the checkbox.
void InterfacesPage::show_nic_comm_cfg()
{
    const binding::QueryScope quiet_handlers(ctx_.state);
    tNicComm& rec = nic().rec.comm;
    nic_config::validate_comm(rec);
    binding::fill(*this, kNicCommRows, record_bytes(rec));
    enable_cap_server((rec.cap_server & kCapServerOn) != 0);
}

// After show_stored, the dependent widgets follow the checkbox as it is now shown, which includes
// any change that validation made to the word.
void InterfacesPage::get_nic_comm_cfg_gui()
{
    auto& n = nic();
    binding::read_back(ctx_.state, record_bytes(n.rec.comm), n.modified, [&] {
        binding::store(*this, kNicCommRows, record_bytes(n.rec.comm));
        nic_config::validate_comm(n.rec.comm);
    });
    binding::show_stored(*this, kNicCommRows, record_bytes(n.rec.comm));
    enable_cap_server(cb_enable_cap_server->isChecked());
}

// Returns at once while edits are blocked. A toggle of the server checkbox updates the dependents
// before the read-back; any other sender only triggers the read-back, which sets them too.
void InterfacesPage::click_nic_comm_cfg_gui(QWidget& sender)
{
    if (ctx_.state.edits_blocked())
        return;
    if (&sender == cb_enable_cap_server)
        enable_cap_server(cb_enable_cap_server->isChecked());
    get_nic_comm_cfg_gui();
}

void InterfacesPage::show_nic_cfg()
{
    const binding::QueryScope quiet_handlers(ctx_.state);
    tNicNetwork& rec = nic().rec.network;
    nic_config::validate_network(rec);
    binding::fill(*this, kNetworkRows, record_bytes(rec));
}

// Same pattern over the network record, except that the reserved field is zeroed on every
// read-back before validation.
void InterfacesPage::get_nic_cfg_gui()
{
    auto& n = nic();
    binding::read_back(ctx_.state, record_bytes(n.rec.network), n.modified, [&] {
        binding::store(*this, kNetworkRows, record_bytes(n.rec.network));
        n.rec.network.reserved152 = 0;
        nic_config::validate_network(n.rec.network);
    });
    binding::show_stored(*this, kNetworkRows, record_bytes(n.rec.network));
}

// Validation takes the system time zone as well as the SNTP record.
void InterfacesPage::show_ntp_cfg()
{
    const binding::QueryScope quiet_handlers(ctx_.state);
    tNicSntp& rec = nic().rec.sntp;
    nic_config::validate_sntp(rec, time_zone());
    binding::fill(*this, kSntpRows, record_bytes(rec));
}

// The zone is read at the time of each edit, so a later change on the General page reaches this
// record only at the next show or read-back.
void InterfacesPage::get_ntp_cfg_gui()
{
    auto& n = nic();
    binding::read_back(ctx_.state, record_bytes(n.rec.sntp), n.modified, [&] {
        binding::store(*this, kSntpRows, record_bytes(n.rec.sntp));
        // The zone is the system record's, which the General page edits.
        nic_config::validate_sntp(n.rec.sntp, time_zone());
    });
    binding::show_stored(*this, kSntpRows, record_bytes(n.rec.sntp));
}

} // namespace qdeck
