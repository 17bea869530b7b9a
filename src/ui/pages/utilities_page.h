#pragma once
// The Utilities tab: the debug switch and the firmware flash button.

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

private:
    QCheckBox* cbDebug = nullptr;
    QPushButton* btn_flash_firmware = nullptr;
    QWidget* panel_burn_firmware = nullptr; // shown by btn_flash_firmware
};

} // namespace qdeck
