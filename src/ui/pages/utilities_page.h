#pragma once
// The Utilities tab: the debug switch, the firmware upgrade and the firmware flash button.

#include "ui/pages/page.h"

class QCheckBox;
class QPushButton;

namespace qdeck {

class UtilitiesPage final : public Page {
    Q_OBJECT

public:
    UtilitiesPage(const PageContext& context, QWidget* parent);

    // cbDebug: ticked by the operator, cleared at the first show.
    bool debug_mode() const;
    void set_debug_mode(bool on);
    void show_flash_firmware();
    void show_debug_widgets(bool shown) override;

signals:
    // The operator clicked the debug switch.
    void debug_switched();
    // The operator asked for the firmware upgrade.
    void upgrade_clicked();

private:
    QCheckBox* cbDebug = nullptr;
    QPushButton* btn_flash_firmware = nullptr;
    QPushButton* btnGOflash = nullptr;
};

} // namespace qdeck
