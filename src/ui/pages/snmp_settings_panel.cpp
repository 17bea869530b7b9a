/*
 * Builds a panel with two bound check-box groups: one over the SNMP record's enabled word and
 * permission bits, and one over the network board's FTP alert-files flag. The constructor
 * registers each group with its config page, pairing a show method (record to boxes) with a get
 * method (boxes to record). When the operator edits a box, the edit goes through binding::on_edit
 * on the shared page state and then runs the matching get method. The SNMP get method marks the
 * record modified only when the enabled word or the permissions actually changed.
 */
#include "ui/pages/snmp_settings_panel.h"

#include "config/working_config.h"
#include "ui/bind/build_rows.h"
#include "ui/bind/field_binding.h"
#include "ui/bind/page_registry.h"
#include "ui/bind/query_scope.h"
#include "ui/bind/read_back.h"
#include "ui/pages/bound_groups.h"

#include <QGroupBox>
#include <QVBoxLayout>

namespace qdeck {

namespace {

using binding::Match;

// The read-back writes the enabled word and rebuilds the flags from the four boxes.
constexpr binding::Row kSnmpRows[] = {
    binding::rewritten(binding::check("cb_enable_snmp", "ENABLE SNMP", QD_FIELD(tSnmpConfig, enabled), 1)),
    binding::rewritten(binding::check("cb_snmp_config", "Allow Configuration via SNMP",
                                      QD_FIELD(tSnmpConfig, permissions), 0x03, Match::any)),
    binding::rewritten(binding::check("cb_snmp_aborts", "Allow Alerts to be Aborted", QD_FIELD(tSnmpConfig, permissions),
                                      0x20)),
    binding::rewritten(binding::check("cb_snmp_encode", "Allow Alerts to be Encoded", QD_FIELD(tSnmpConfig, permissions),
                                      0x40)),
    binding::rewritten(binding::check("cb_snmp_tests", "Allow System Control && Tests",
                                      QD_FIELD(tSnmpConfig, permissions), 0x90, Match::any)),
};

// One row binds the FTP alert-files box to the value 1 of tNicComm::ftp_alert_files, inside the
// network board's comm record.
constexpr binding::Row kFtpRows[] = {
    binding::check("cb_ftp_alert_files", "Ensure alert files are available via FTP", QD_FIELD(tNicComm, ftp_alert_files), 1),
};

// Gives the working SNMP record together with its modified flag; both SNMP show and read-back go
// through it.
config::WorkingRecord<tSnmpConfig>& snmp() { return config::working_config().snmp; }

} // namespace

SnmpSettingsPanel::SnmpSettingsPanel(const PageContext& context, QWidget* parent)
    : QWidget(parent), ctx_(context)
{
    setObjectName(QStringLiteral("grp_snmp_settings"));
    // Zero margins keep the two groups flush with the panel's own edges.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* settings = bound_group(this, "grp_snmp", QStringLiteral("SNMP"), kSnmpRows,
                                 {"cb_enable_snmp", "cb_snmp_config", "cb_snmp_aborts", "cb_snmp_encode",
                                  "cb_snmp_tests"});
    auto* ftp = bound_group(this, "grp_ftp", QStringLiteral("FTP"), kFtpRows, {"cb_ftp_alert_files"});
    column->addWidget(settings);
    column->addWidget(ftp);

    // Every SNMP box edit passes through on_edit and then click_snmp_gui, which checks
    // edits_blocked once more before reading back.
    binding::connect_rows(*this, kSnmpRows, [this](QWidget&) { binding::on_edit(ctx_.state, [this] { click_snmp_gui(); }); });
    binding::connect_rows(*this, kFtpRows,
                          [this](QWidget&) { binding::on_edit(ctx_.state, [this] { get_ftp_alert_files_gui(); }); });

    // The FTP row is registered under the nic_comm page, not the SNMP page, so that page's show
    // and read-back reach this box; the bytes come from nic.rec.comm.
    ctx_.registry.add({ConfigPage::nic_comm, "alert files for FTP", [this] { show_ftp_alert_files(); },
                       [this] { get_ftp_alert_files_gui(); },
                       {{this, kFtpRows, [] { return record_bytes(config::working_config().nic.rec.comm); }}}});
    ctx_.registry.add({ConfigPage::snmp, "SNMP settings", [this] { show_snmp_cfg(); }, [this] { get_snmp_cfg_gui(); },
                       {{this, kSnmpRows, [] { return record_bytes(snmp().rec); }}}});
}

void SnmpSettingsPanel::show_snmp_cfg()
{
    tSnmpConfig& rec = snmp().rec;
    // The mask is written straight into the record and s.modified is left untouched, so clearing
    // unknown bits never raises the changed indicator.
    rec.permissions &= snmp_config::kPermissionsMask; // not a change of the operator's
    binding::fill(*this, kSnmpRows, record_bytes(rec));
}

void SnmpSettingsPanel::get_snmp_cfg_gui()
{
    auto& s = snmp();
    // Both values are captured before store so the comparison below can tell whether the boxes
    // really changed anything.
    const uint32_t enabled = s.rec.enabled;
    const uint16_t permissions = s.rec.permissions;
    binding::store(*this, kSnmpRows, record_bytes(s.rec));
    // Only a real difference sets modified; a store that leaves both values equal, for example
    // re-reading unchanged boxes, leaves the flag as it was.
    if (!s.modified && (s.rec.enabled != enabled || s.rec.permissions != permissions))
        s.modified = true;
    // This tests the flag rather than the comparison, so a record that was already modified raises
    // config_changed and the indicator again on every read-back.
    if (s.modified) {
        ctx_.state.config_changed = true;
        ctx_.state.show_changed_indicator(true);
    }
}

void SnmpSettingsPanel::click_snmp_gui()
{
    // While edits are blocked, box changes are not read back into the record.
    if (!ctx_.state.edits_blocked())
        get_snmp_cfg_gui();
}

void SnmpSettingsPanel::show_ftp_alert_files()
{
    // The scope lives until the function returns, so it covers both the validation and the fill
    // below.
    const binding::QueryScope quiet_handlers(ctx_.state);
    tNicComm& rec = config::working_config().nic.rec.comm;
    // Validating before the fill means the box shows the corrected record, not the raw one.
    nic_config::validate_comm(rec);
    binding::fill(*this, kFtpRows, record_bytes(rec));
}

void SnmpSettingsPanel::get_ftp_alert_files_gui()
{
    auto& nic = config::working_config().nic;
    // Inside the callback, store writes the box into the record first and validate_comm then
    // corrects it; read_back receives the record bytes and the board's modified flag.
    binding::read_back(ctx_.state, record_bytes(nic.rec.comm), nic.modified, [&] {
        binding::store(*this, kFtpRows, record_bytes(nic.rec.comm));
        nic_config::validate_comm(nic.rec.comm);
    });
    // Shows the stored value back, so the box reflects whatever validate_comm left rather than
    // what the operator ticked.
    binding::show_stored(*this, kFtpRows, record_bytes(nic.rec.comm));
}

} // namespace qdeck
