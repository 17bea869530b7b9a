// The wizard's handlers: each stage's buttons call the steps of src/firmware
// and move the wizard on.
#include "ui/dialogs/upgrade_wizard.h"

#include "config/working_config.h"
#include "firmware/upgrade_connection.h"
#include "firmware/upgrade_package_search.h"
#include "firmware/upgrade_texts.h"
#include "link/comm_medium.h"
#include "link/device_link.h"
#include "link/operation_view.h"
#include "platform/prompts.h"
#include "ui/address_fields.h"
#include "ui/bind/widget_helpers.h"
#include "ui/dialogs/deferred_bar_value.h"
#include "ui/qdeck_state.h"
#include "util/quor_utils_text.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>

#include <array>

namespace qdeck {

using binding::latin1;
using binding::to_latin1;

// The programming panel's bars and label, the window's status and the memo.
class UpgradeWizard::RunView final : public UpgradeRunView {
public:
    // file_bar_ refers to the DeferredBarValue of the programming panel's file bar, so file
    // positions go through it while the total bar is set directly.
    explicit RunView(UpgradeWizard& w) : w_(w), file_bar_(DeferredBarValue::of(*w.barFileProgress)) {}
    void set_label(const std::string& text) override { w_.lblFileProgress->setText(latin1(text)); }
    void set_status(const std::string& text) override { w_.ctx_.state.set_status_text(0, text); }
    void set_range(int maximum) override
    {
        // Any value still pending for the previous file is dropped before the new range is set, so
        // it cannot land on the new file's bar.
        file_bar_.drop();
        w_.barFileProgress->setRange(0, maximum);
    }
    void set_progress(int position) override { file_bar_.set(position); }
    // This view always reports no abort, so the run is never stopped from the wizard.
    bool aborted() const override { return false; }
    void add_line(const std::string& text) override { w_.add_memo_line(text); }
    void set_total_range(int maximum) override
    {
        w_.barTotalProgress->setRange(0, maximum);
        w_.barTotalProgress->setValue(0);
    }
    void step_total() override
    {
        // Adds one step, held at the maximum: with a range of 3 and a value of 3, the bar stays at
        // 3.
        w_.barTotalProgress->setValue(std::min(w_.barTotalProgress->value() + 1, w_.barTotalProgress->maximum()));
    }
    void pause(uint32_t ms) override { w_.pause(ms); }

private:
    UpgradeWizard& w_;
    DeferredBarValue& file_bar_; // the file bar's steps, taken at the loop's turn
};

namespace {

// The text is trimmed first, and a result of 0xFFFFFFFF from ip_from_text becomes 0, the value
// test_connection rejects as no usable address.
uint32_t usable_ip(const QString& text)
{
    const uint32_t a = QuorUtils::ip_from_text(to_latin1(text.trimmed()));
    return a == 0xFFFFFFFF ? 0 : a;
}

tBoardInfo& board_info() { return config::working_config().board_info.rec; }

} // namespace

// ---- the memo ----

std::string UpgradeWizard::memo_text() const { return to_latin1(mmoUpgradeInfo->toPlainText()); }

void UpgradeWizard::set_memo(const std::string& text)
{
    QString shown = latin1(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    mmoUpgradeInfo->setPlainText(shown);
}

// Prepends the line so the newest one is on top: a memo holding A plus a new line B shows B above
// A; on an empty memo no newline is added.
void UpgradeWizard::add_memo_line(const std::string& text)
{
    QString line = latin1(text);
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QString now = mmoUpgradeInfo->toPlainText();
    mmoUpgradeInfo->setPlainText(now.isEmpty() ? line : line + QLatin1Char('\n') + now);
}

// ---- stages ----

void UpgradeWizard::show_stage(QWidget* stage)
{
    // Only the given stage stays visible; nullptr hides all five, leaving the memo and the button
    // row as the introduction.
    for (QWidget* s : {pnlUpgradeComs, pnlStartUpgrade, panel_advanced_upgrade, pnlUpgradingFirmwareFiles,
                       pnlUpgradeComplete})
        s->setVisible(s == stage);
    // Continue and cancel show only for the introduction and the connection panel; the other
    // stages have their own buttons.
    button_row_->setVisible(stage == nullptr || stage == pnlUpgradeComs);
    ctx_.state.upgrading_files_shown = stage == pnlUpgradingFirmwareFiles;
}

void UpgradeWizard::show_wizard()
{
    ctx_.state.upgrade_panel_shown = true;
    show();
    raise();
}

void UpgradeWizard::hide_wizard()
{
    // show_stage(nullptr) would show the button row, but hide() below hides the whole frame; both
    // window flags end false.
    show_stage(nullptr);
    ctx_.state.upgrade_panel_shown = false;
    ctx_.state.upgrading_files_shown = false;
    hide();
}

void UpgradeWizard::show_intro_text()
{
    // The first of the package's two text slots that holds a non-empty intro text fills the memo;
    // if neither does, the default intro is used.
    for (size_t slot = 0; slot < 2; ++slot)
        if (const auto& t = upgrade_.package.texts[slot];
            t.type == miSeFileSupport::kIntroText && !t.text.empty()) {
            set_memo(t.text);
            return;
        }
    set_memo(upgrade_text::kDefaultIntro);
}

// ---- start ----

void UpgradeWizard::start()
{
    if (!platform::ask_ok_cancel(upgrade_text::kConfigureTitle, upgrade_text::kConfigureText,
                                 platform::PromptIcon::warning))
        return;
    DeviceLink& link = ctx_.link;
    if (link.state.modem_link) {
        platform::show_message(upgrade_text::kNoModem);
        return;
    }
    // The wizard's fallback connect goes to the stored address: not while the field shows another.
    if (link.state.tcp_link && !addresses_sendable(*window(), kConnectAddressFields))
        return;
    // setChecked does not emit clicked, so the serial fields keep their state until
    // ClickContinueUpgrade calls the handler.
    cb_serial_upgrade->setChecked(false);
    bool connected = false;
    {
        // Only connect_for_wizard runs inside this busy scope; if begin() yields a false scope,
        // start returns with no message.
        const OperationGuard::Scope busy = link.guard.begin();
        if (!busy)
            return;
        connected = connect_for_wizard(link);
    }
    if (!connected) {
        platform::show_message(upgrade_text::kCannotConnect);
        hide_wizard();
        return;
    }
    // The device's answer decides which media the upgrade needs; both flags drive the connection
    // panel and test_connection.
    const UpgradeAccess access = access_of_device(link);
    upgrade_.upgrade_by_serial = access.by_serial;
    upgrade_.upgrade_by_ethernet = access.by_ethernet;

    lblUpgradeTitle->setText(QString::fromLatin1(upgrade_text::kTitle));
    continue_step = 0;
    mmoUpgradeInfo->clear();
    show_stage(nullptr);
    // A result above 0 shows the intro; 0 shows the corrupt-package message and a result below 0,
    // e.g. -1, the missing-package one.
    const int found = find_upgrade_package(upgrade_, ctx_.state.program_dir, program_file);
    if (found > 0) {
        show_intro_text();
        show_wizard();
        return;
    }
    hide_wizard();
    if (found == 0)
        platform::inform(upgrade_text::kCorruptTitle, upgrade_text::kCorruptText, platform::PromptIcon::error);
    else
        platform::inform(upgrade_text::kMissingTitle, upgrade_text::kMissingText, platform::PromptIcon::error);
}

// ---- the connection panel ----

void UpgradeWizard::fill_com_field()
{
    // A port outside 1 to kMaxComNumber leaves the field and the medium as they were; e.g. port 0
    // does nothing.
    const int port = ctx_.link.com232.ComNumber();
    if (port < 1 || port > kMaxComNumber)
        return;
    edUpgradeComs->setText(latin1(upgrade_text::kDirectToCom + std::to_string(port)));
    // The Main page keeps the form its medium is read from.
    ctx_.take_medium(kDirectToCom + std::to_string(port), "", 0);
}

void UpgradeWizard::cb_serial_upgradeClick()
{
    upgrade_.upgrade_by_serial = cb_serial_upgrade->isChecked();
    const bool serial = upgrade_.upgrade_by_serial;
    for (QWidget* w : std::initializer_list<QWidget*>{lblUpgradeComs, edUpgradeComs, btnUpgradeComs})
        w->setEnabled(serial);
    lblUpgradeComs->setText(QString::fromLatin1(serial ? upgrade_text::kSerialNeeded : upgrade_text::kSerialNotNeeded));
    if (serial && edUpgradeComs->text().isEmpty())
        fill_com_field();
    const bool ethernet = upgrade_.upgrade_by_ethernet;
    for (QWidget* w : std::initializer_list<QWidget*>{lblUpgradeIp, edUpgradeIp, edUpgradeTcpPort})
        w->setEnabled(ethernet);
    // With Ethernet off the note is kNoEthernet; with Ethernet on it is kEthernetForBoard when
    // serial is ticked and kEthernetForAll otherwise.
    lblUpgradeIp->setText(QString::fromLatin1(!ethernet ? upgrade_text::kNoEthernet
                                              : serial  ? upgrade_text::kEthernetForBoard
                                                        : upgrade_text::kEthernetForAll));
}

void UpgradeWizard::choose_com_port()
{
    DeviceLink& link = ctx_.link;
    // The TCP and modem flags are cleared before the selection, so they stay cleared even when the
    // function returns early below.
    link.state.tcp_link = false;
    link.state.modem_link = false;
    if (link.mdm.SelectDevice() != 1 || link.com232.TapiMode() == PkPort::tmOn)
        return;
    const int port = link.com232.ComNumber();
    if (port < 1 || port > kMaxComNumber)
        return;
    const std::string text = kDirectToCom + std::to_string(port);
    edUpgradeComs->setText(latin1(text));
    ctx_.take_medium(text, "", 0);
}

bool UpgradeWizard::test_connection()
{
    DeviceLink& link = ctx_.link;
    // The whole test runs under the busy scope; a busy link makes it fail without a message.
    const OperationGuard::Scope busy = link.guard.begin();
    if (!busy)
        return false;
    // Serial is checked before Ethernet; when both flags are set both must answer, and the first
    // failure shows its message and returns false.
    if (upgrade_.upgrade_by_serial) {
        if (edUpgradeComs->text().isEmpty()) {
            platform::show_message(upgrade_text::kNoComPort);
            return false;
        }
        if (!serial_port_answers(link)) {
            platform::show_message(upgrade_text::kComPortSilent);
            return false;
        }
    }
    if (upgrade_.upgrade_by_ethernet) {
        const uint32_t address = usable_ip(edUpgradeIp->text());
        if (address == 0) {
            platform::show_message(upgrade_text::kNoIpAddress);
            return false;
        }
        const auto port = uint16_t(edUpgradeTcpPort->value());
        // The Main page takes the Ethernet address only when Ethernet is the sole medium; with
        // serial as well, the COM text stays its medium.
        if (!upgrade_.upgrade_by_serial)
            ctx_.take_medium(kEthernetMedium, QuorUtils::ip_to_text(address), port);
        if (!ethernet_answers(link, ctx_.view, address, port, upgrade_.upgrade_by_serial)) {
            platform::show_message(upgrade_text::kIpSilent);
            return false;
        }
    }
    return true;
}

void UpgradeWizard::ClickContinueUpgrade()
{
    if (continue_step == 0) {
        continue_step = 1;
        const bool serial = upgrade_.upgrade_by_serial;
        if (serial)
            fill_com_field();
        cb_serial_upgrade->setChecked(serial);
        // When the device needs serial, the box is ticked and locked; otherwise the user may tick
        // it.
        cb_serial_upgrade->setEnabled(!serial);
        if (upgrade_.upgrade_by_ethernet) {
            const LinkSettings& s = ctx_.link.settings;
            if (!s.ip_text.empty())
                edUpgradeIp->setText(latin1(s.ip_text));
            if (s.tcp_port > 0)
                edUpgradeTcpPort->setValue(s.tcp_port);
        }
        // Called directly because setChecked above did not emit clicked; this enables the fields
        // and sets the notes.
        cb_serial_upgradeClick();
        show_stage(pnlUpgradeComs);
        return;
    }
    if (!test_connection())
        return;
    // The plan is rebuilt from the package, the board info, the forced flag and the Ethernet flag
    // before the version list is shown.
    count_upgrade_entries(upgrade_.plan, upgrade_.package, board_info(), upgrade_.upgrade_forced,
                          upgrade_.upgrade_by_ethernet);
    continue_step = 0;
    show_stage(pnlStartUpgrade);
    set_memo(upgrade_text::kNeedUpdate + list_upgrade_versions(upgrade_.plan));
}

// ---- the entry choice ----

namespace {

// Pairs an entry kind with a pointer to the wizard's checkbox member, so one table both fills the
// boxes and reads them back.
struct KindBox {
    EntryKind kind;
    QCheckBox* UpgradeWizard::*box;
};
constexpr KindBox kKindBoxes[] = {
    {EntryKind::boot_loader, &UpgradeWizard::cb_upgrade_boot},
    {EntryKind::application, &UpgradeWizard::cb_upgrade_endec},
    {EntryKind::dsp, &UpgradeWizard::cb_upgrade_dsp},
    {EntryKind::fips, &UpgradeWizard::cb_upgrade_fips},
    {EntryKind::network_board, &UpgradeWizard::cb_upgrade_qlan},
};

} // namespace

void UpgradeWizard::click_advanced_upgrade(QPushButton* sender)
{
    const UpgradePlan& plan = upgrade_.plan;
    if (sender == btn_advanced_upgrade) {
        for (const KindBox& k : kKindBoxes) {
            QCheckBox* box = this->*k.box;
            box->setEnabled(plan.in_package(k.kind));
            box->setChecked(plan.planned(k.kind));
        }
        // Shown directly rather than through show_stage, so the start panel stays visible beside
        // it.
        panel_advanced_upgrade->show();
        return;
    }
    if (sender == btn_advanced_upgrade_accept) {
        // Value-initialised to false; each kind's slot is its enum value used as an index, e.g.
        // ticked[size_t(EntryKind::dsp)].
        std::array<bool, kEntryKinds> ticked{};
        for (const KindBox& k : kKindBoxes)
            ticked[size_t(k.kind)] = (this->*k.box)->isChecked();
        choose_upgrade_entries(upgrade_.plan, upgrade_.package, ticked);
        set_memo(upgrade_text::kUserSelected + list_upgrade_versions(upgrade_.plan));
    }
    panel_advanced_upgrade->hide();
}

// ---- the run ----

void UpgradeWizard::ClickStartFlashUpgrade()
{
    DeviceLink& link = ctx_.link;
    // The busy scope spans the whole run; if the link is busy nothing changes, the pages included.
    const OperationGuard::Scope busy = link.guard.begin();
    if (!busy)
        return;
    // Every ending gives the pages back, also one with nothing to program.
    struct PagesOff {
        OperationView& view;
        // Pages are disabled here and re-enabled by the destructor on any exit after pages_off is
        // built, including an exception from run_upgrade.
        explicit PagesOff(OperationView& v) : view(v) { view.set_pages_enabled(false); }
        ~PagesOff() { view.set_pages_enabled(true); }
        PagesOff(const PagesOff&) = delete;
        PagesOff& operator=(const PagesOff&) = delete;
    } pages_off(ctx_.view);
    show_stage(pnlUpgradingFirmwareFiles);
    RunView view(*this);
    const UpgradeTarget target{usable_ip(edUpgradeIp->text()), uint16_t(edUpgradeTcpPort->value()),
                               ctx_.state.program_dir};
    run_upgrade(link, upgrade_, view, target);
    // Reached only when run_upgrade returns; an exception skips this step, though pages_off still
    // re-enables the pages.
    show_stage(pnlUpgradeComplete);
}

// ---- the other buttons ----

void UpgradeWizard::ClickUpgradeButtons(QPushButton* sender)
{
    if (sender == btnUpgradeComs) {
        choose_com_port();
    } else if (sender == btnCancelUpgrade || sender == btnCancelUpgradeFiles) {
        // Cancel on the introduction, connection or entry stage disconnects the link before
        // hiding.
        ctx_.link.click_disconnect();
        hide_wizard();
    } else if (sender == btnUpgradeComplete) {
        mmoUpgradeInfo->clear();
        hide_wizard();
    }
}

} // namespace qdeck
