#include "ui/pages/utilities_page.h"

#include "ui/bind/widget_helpers.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace qdeck {

using binding::make;

UtilitiesPage::UtilitiesPage(const PageContext& context, QWidget* parent) : Page(context, parent)
{
    auto* layout = new QVBoxLayout(this);
    cbDebug = make<QCheckBox>(this, "cbDebug", QStringLiteral("Debug"));
    btn_flash_firmware = make<QPushButton>(this, "btn_flash_firmware", QStringLiteral("Advanced Firmware"));
    btn_flash_firmware->hide();
    build_encoder(layout);
    build_audio_cal(layout);
    layout->addWidget(cbDebug);
    layout->addWidget(btn_flash_firmware);
    layout->addStretch(1);
    connect(cbDebug, &QCheckBox::clicked, this, &UtilitiesPage::debug_switched);
}

bool UtilitiesPage::debug_mode() const { return cbDebug->isChecked(); }
void UtilitiesPage::set_debug_mode(bool on) { cbDebug->setChecked(on); }
void UtilitiesPage::show_flash_firmware() { btn_flash_firmware->show(); }
void UtilitiesPage::show_debug_widgets(bool shown) { btn_flash_firmware->setVisible(shown); }

} // namespace qdeck
