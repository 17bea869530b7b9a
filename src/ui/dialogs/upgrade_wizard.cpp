// The wizard's widgets and how they are laid out.
#include "ui/dialogs/upgrade_wizard.h"

#include "firmware/upgrade_texts.h"
#include "platform/event_wait.h"
#include "ui/bind/widget_helpers.h"
#include "ui/guarded_call.h"

#include <QCheckBox>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qdeck {

using binding::make;

namespace {

// Every stage panel is a frame with the styled-panel shape, created through make with the wizard
// as parent and the given object name.
QFrame* stage_frame(QWidget* parent, const char* name)
{
    auto* f = make<QFrame>(parent, name);
    f->setFrameShape(QFrame::StyledPanel);
    return f;
}

} // namespace

// The wizard starts hidden with both window flags cleared: build creates every widget and stage,
// then hide_wizard hides them all.
UpgradeWizard::UpgradeWizard(Context context, QWidget* parent)
    : QFrame(parent), ctx_(std::move(context))
{
    // The default wait passes the milliseconds to platform::pause_with_events; RunView::pause
    // forwards to this member.
    pause = [](uint32_t ms) { platform::pause_with_events(ms); };
    setObjectName(QStringLiteral("pnlUpgradeFirmware"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    // build must come before hide_wizard, because show_stage reads every panel pointer and
    // button_row_, which stay null until build sets them.
    build();
    hide_wizard();
}

UpgradeWizard::~UpgradeWizard() = default;

void UpgradeWizard::build()
{
    // One column from top to bottom: the title, the memo, the five stage panels and the continue
    // and cancel row.
    auto* column = new QVBoxLayout(this);
    lblUpgradeTitle = make<QLabel>(this, "lblUpgradeTitle", QString::fromLatin1(upgrade_text::kTitle));
    QFont title = lblUpgradeTitle->font();
    title.setBold(true);
    // The title is bold at 1.3 times the inherited point size, so a 10 pt font becomes 13 pt.
    title.setPointSizeF(title.pointSizeF() * 1.3);
    lblUpgradeTitle->setFont(title);
    column->addWidget(lblUpgradeTitle);

    mmoUpgradeInfo = make<QPlainTextEdit>(this, "mmoUpgradeInfo");
    mmoUpgradeInfo->setReadOnly(true);
    mmoUpgradeInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmoUpgradeInfo->setFont(QFont(QStringLiteral("Monospace")));
    // Stretch factor 1 gives the memo all spare height, since the other rows are added without
    // stretch.
    column->addWidget(mmoUpgradeInfo, 1);

    // Each builder also stores its panel in the matching member, which show_stage later compares
    // against; the list order is the panels' top-to-bottom order.
    for (QWidget* stage : {build_coms_panel(), build_start_panel(), build_advanced_panel(), build_progress_panel(),
                           build_complete_panel()})
        column->addWidget(stage);

    // Continue and cancel get their own widget so show_stage can toggle both with one setVisible
    // call.
    button_row_ = new QWidget(this);
    auto* buttons = new QHBoxLayout(button_row_);
    buttons->setContentsMargins(0, 0, 0, 0);
    btnContinueUpgrade = make<QPushButton>(button_row_, "btnContinueUpgrade", QStringLiteral("Continue"));
    btnCancelUpgrade = make<QPushButton>(button_row_, "btnCancelUpgrade", QStringLiteral("Cancel"));
    buttons->addStretch(1);
    buttons->addWidget(btnContinueUpgrade);
    buttons->addWidget(btnCancelUpgrade);
    column->addWidget(button_row_);

    // Connects a button to a member handler that takes the sender; the call runs inside
    // guarded_call, labelled with the button's object name, e.g. btnCancelUpgrade.
    auto on_click = [this](QPushButton* b, auto handler) {
        connect(b, &QPushButton::clicked, this, [this, b, handler] {
            guarded_call(b->objectName().toLatin1().constData(), [&] { (this->*handler)(b); });
        });
    };
    // Placed after every panel is built, since btnUpgradeComs and the other senders are created in
    // the build_* methods.
    for (QPushButton* b : {btnUpgradeComs, btnCancelUpgrade, btnCancelUpgradeFiles, btnUpgradeComplete})
        on_click(b, &UpgradeWizard::ClickUpgradeButtons);
    // The advanced choice's three buttons share one handler that tells them apart by sender.
    for (QPushButton* b : {btn_advanced_upgrade, btn_advanced_upgrade_accept, btn_advanced_upgrade_cancel})
        on_click(b, &UpgradeWizard::click_advanced_upgrade);
    // Both start buttons run the same ClickStartFlashUpgrade, with a fixed guarded_call label
    // rather than the button's name.
    for (QPushButton* b : {btnUpgradeOldFiles, btnUpgradeAllFiles})
        connect(b, &QPushButton::clicked, this,
                [this] { guarded_call("firmware upgrade", [this] { ClickStartFlashUpgrade(); }); });
    connect(btnContinueUpgrade, &QPushButton::clicked, this,
            [this] { guarded_call("upgrade continue", [this] { ClickContinueUpgrade(); }); });
    // QCheckBox::clicked fires on user clicks, not on setChecked, so start and
    // ClickContinueUpgrade can change the box without running this handler.
    connect(cb_serial_upgrade, &QCheckBox::clicked, this,
            [this] { guarded_call("upgrade serial choice", [this] { cb_serial_upgradeClick(); }); });
}

QWidget* UpgradeWizard::build_coms_panel()
{
    auto* panel = stage_frame(this, "pnlUpgradeComs");
    pnlUpgradeComs = panel;
    auto* grid = new QGridLayout(panel);
    cb_serial_upgrade = make<QCheckBox>(panel, "cb_serial_upgrade", QStringLiteral("Use a Serial Port"));
    lblUpgradeComs = make<QLabel>(panel, "lblUpgradeComs");
    edUpgradeComs = make<QLineEdit>(panel, "edUpgradeComs");
    edUpgradeComs->setReadOnly(true);
    btnUpgradeComs = make<QPushButton>(panel, "btnUpgradeComs", QStringLiteral("Select COM Port"));
    lblUpgradeIp = make<QLabel>(panel, "lblUpgradeIp");
    edUpgradeIp = make<QLineEdit>(panel, "edUpgradeIp");
    edUpgradeIp->setMaxLength(15);
    edUpgradeIp->setMaximumWidth(edUpgradeIp->fontMetrics().horizontalAdvance(QStringLiteral("000.000.000.0000")));
    edUpgradeTcpPort = make<QSpinBox>(panel, "edUpgradeTcpPort");
    // The full 16-bit port range, so the uint16_t casts of this value elsewhere never truncate.
    edUpgradeTcpPort->setRange(0, 65535);

    // Wide enough for a direct COM text with a three-digit port number, the form that
    // fill_com_field writes.
    edUpgradeComs->setMinimumWidth(edUpgradeComs->fontMetrics().horizontalAdvance(QStringLiteral("Direct to COM 000")));
    // Rows are the checkbox, the serial note, the COM field with its button, the Ethernet note,
    // the address and the port; the checkbox and the two notes span three columns.
    grid->addWidget(cb_serial_upgrade, 0, 0, 1, 3);
    grid->addWidget(lblUpgradeComs, 1, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("COM Port"), panel), 2, 0);
    grid->addWidget(edUpgradeComs, 2, 1);
    grid->addWidget(btnUpgradeComs, 2, 2);
    grid->addWidget(lblUpgradeIp, 3, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("IP Address"), panel), 4, 0);
    grid->addWidget(edUpgradeIp, 4, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("TCP Port"), panel), 5, 0);
    grid->addWidget(edUpgradeTcpPort, 5, 1, Qt::AlignLeft);
    // Column 3 holds no widget; its stretch takes the extra width, keeping the fields packed on
    // the left.
    grid->setColumnStretch(3, 1);
    return panel;
}

QWidget* UpgradeWizard::build_start_panel()
{
    auto* panel = stage_frame(this, "pnlStartUpgrade");
    pnlStartUpgrade = panel;
    auto* row = new QHBoxLayout(panel);
    btnUpgradeOldFiles = make<QPushButton>(panel, "btnUpgradeOldFiles", QStringLiteral("Start Upgrade"));
    // Runs the same plan as the start button: the files the memo lists.
    btnUpgradeAllFiles = make<QPushButton>(panel, "btnUpgradeAllFiles", QStringLiteral("Upgrade Listed Files"));
    btn_advanced_upgrade = make<QPushButton>(panel, "btn_advanced_upgrade", QStringLiteral("Advanced"));
    btnCancelUpgradeFiles = make<QPushButton>(panel, "btnCancelUpgradeFiles", QStringLiteral("Cancel"));
    // Advanced sits at the left, and the stretch pushes the start, listed-files and cancel buttons
    // to the right.
    row->addWidget(btn_advanced_upgrade);
    row->addStretch(1);
    row->addWidget(btnUpgradeOldFiles);
    row->addWidget(btnUpgradeAllFiles);
    row->addWidget(btnCancelUpgradeFiles);
    return panel;
}

QWidget* UpgradeWizard::build_advanced_panel()
{
    auto* panel = stage_frame(this, "panel_advanced_upgrade");
    panel_advanced_upgrade = panel;
    auto* column = new QVBoxLayout(panel);
    // Two columns of entry boxes: application, DSP and FIPS on the left, network board and boot
    // loader on the right.
    auto* boxes = new QGridLayout;
    cb_upgrade_endec = make<QCheckBox>(panel, "cb_upgrade_endec", QStringLiteral("QuorDECK Application Firmware"));
    cb_upgrade_qlan = make<QCheckBox>(panel, "cb_upgrade_qlan", QStringLiteral("QuorLAN Firmware"));
    cb_upgrade_dsp = make<QCheckBox>(panel, "cb_upgrade_dsp", QStringLiteral("DSP Firmware"));
    cb_upgrade_fips = make<QCheckBox>(panel, "cb_upgrade_fips", QStringLiteral("FIPS Codes Table"));
    cb_upgrade_boot = make<QCheckBox>(panel, "cb_upgrade_boot", QStringLiteral("Boot Loader"));
    boxes->addWidget(cb_upgrade_endec, 0, 0);
    boxes->addWidget(cb_upgrade_dsp, 1, 0);
    boxes->addWidget(cb_upgrade_fips, 2, 0);
    boxes->addWidget(cb_upgrade_qlan, 0, 1);
    boxes->addWidget(cb_upgrade_boot, 1, 1);
    column->addLayout(boxes);

    auto* row = new QHBoxLayout;
    // Accept applies the ticked boxes to the plan and cancel leaves the plan alone; both hide this
    // panel in click_advanced_upgrade.
    btn_advanced_upgrade_accept = make<QPushButton>(panel, "btn_advanced_upgrade_accept", QStringLiteral("Accept"));
    btn_advanced_upgrade_cancel = make<QPushButton>(panel, "btn_advanced_upgrade_cancel", QStringLiteral("Cancel"));
    row->addStretch(1);
    row->addWidget(btn_advanced_upgrade_accept);
    row->addWidget(btn_advanced_upgrade_cancel);
    column->addLayout(row);
    return panel;
}

QWidget* UpgradeWizard::build_progress_panel()
{
    auto* panel = stage_frame(this, "pnlUpgradingFirmwareFiles");
    pnlUpgradingFirmwareFiles = panel;
    auto* form = new QFormLayout(panel);
    // The label starts with the package text and is replaced by RunView::set_label during the run.
    lblFileProgress = make<QLabel>(panel, "lblFileProgress", QString::fromLatin1(upgrade_text::kFileProgress));
    barFileProgress = make<QProgressBar>(panel, "barFileProgress");
    barTotalProgress = make<QProgressBar>(panel, "barTotalProgress");
    form->addRow(lblFileProgress);
    form->addRow(barFileProgress);
    // RunView drives the file bar through DeferredBarValue, and the total bar directly through
    // set_total_range and step_total.
    form->addRow(QStringLiteral("Total Progress"), barTotalProgress);
    return panel;
}

QWidget* UpgradeWizard::build_complete_panel()
{
    auto* panel = stage_frame(this, "pnlUpgradeComplete");
    pnlUpgradeComplete = panel;
    auto* row = new QHBoxLayout(panel);
    // Finish clears the memo and hides the wizard without disconnecting, unlike the cancel
    // buttons.
    btnUpgradeComplete = make<QPushButton>(panel, "btnUpgradeComplete", QStringLiteral("Finish"));
    row->addStretch(1);
    row->addWidget(btnUpgradeComplete);
    return panel;
}

} // namespace qdeck
