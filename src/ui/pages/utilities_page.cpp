/*
 * Lays out the Utilities tab: a button row and a panel column that UtilityTests fills, the upgrade
 * button, the encoder and audio calibration sections, the debug box, and a hidden advanced
 * firmware button with its panel. The order of construction matters: tests_ must exist before
 * alerts_, which inserts into the layout of tests_->button_panel(3), and build_encoder must set
 * pnlEncoder before alerts_ dereferences it. The debug box and upgrade button are forwarded as the
 * page's own signals.
 */
#include "ui/pages/utilities_page.h"

#include "ui/bind/widget_helpers.h"
#include "ui/pages/advanced_firmware_panel.h"
#include "ui/pages/utilities_page_alerts.h"
#include "ui/pages/utilities_page_tests.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace qdeck {

using binding::make;

UtilitiesPage::UtilitiesPage(const PageContext& context, QWidget* parent) : Page(context, parent)
{
    auto* layout = new QVBoxLayout(body());
    auto* buttons = new QHBoxLayout;
    auto* panels = new QVBoxLayout;
    layout->addLayout(buttons);
    layout->addLayout(panels);
    // The tests object fills the button row and the panel column itself, so it is built before
    // anything else is placed.
    tests_ = new UtilityTests(ctx_, this, buttons, panels);
    cbDebug = make<QCheckBox>(this, "cbDebug", QStringLiteral("Show Debug"));
    btn_flash_firmware = make<QPushButton>(this, "btn_flash_firmware", QStringLiteral("Advanced\nFirmware Upgrade"));
    // The flash button stays hidden until show_flash_firmware or show_debug_widgets(true).
    btn_flash_firmware->hide();
    panel_burn_firmware = new AdvancedFirmwarePanel(context, this);
    panel_burn_firmware->hide();
    btnGOflash = make<QPushButton>(this, "btnGOflash", QStringLiteral("Upgrade Firmware"));
    layout->addWidget(btnGOflash, 0, Qt::AlignLeft);
    build_encoder(layout);
    build_audio_cal(layout, panels);
    layout->addWidget(cbDebug);
    layout->addWidget(btn_flash_firmware, 0, Qt::AlignLeft);
    layout->addWidget(panel_burn_firmware);
    layout->addStretch(1);
    // The cast assumes button panel 3 is laid out by a QBoxLayout.
    alerts_ = new UtilityAlerts(ctx_, this, *pnlEncoder, static_cast<QBoxLayout*>(tests_->button_panel(3)->layout()),
                                layout);
    connect(cbDebug, &QCheckBox::clicked, this, &UtilitiesPage::debug_switched);
    // Clicking only shows the panel; nothing in this file hides it again.
    connect(btn_flash_firmware, &QPushButton::clicked, panel_burn_firmware, &QWidget::show);
    connect(btnGOflash, &QPushButton::clicked, this, &UtilitiesPage::upgrade_clicked);
}

bool UtilitiesPage::debug_mode() const { return cbDebug->isChecked(); }
void UtilitiesPage::set_debug_mode(bool on) { cbDebug->setChecked(on); }
void UtilitiesPage::show_flash_firmware() { btn_flash_firmware->show(); }
void UtilitiesPage::show_debug_widgets(bool shown)
{
    // The flash button's visibility now follows the debug switch, even after show_flash_firmware.
    btn_flash_firmware->setVisible(shown);
    alerts_->show_debug_widgets(shown);
}

} // namespace qdeck
