#pragma once
// The Utilities tab: the debug switch, the firmware flash button and the
// device commands of its sections.

#include "ui/pages/page.h"

class QCheckBox;
class QPushButton;

namespace qdeck {

class UtilityTests;

class UtilitiesPage final : public Page {
    Q_OBJECT

public:
    UtilitiesPage(const PageContext& context, QWidget* parent);

    // cbDebug: ticked by the operator, cleared at the first show.
    bool debug_mode() const;
    void set_debug_mode(bool on);
    void show_flash_firmware();
    void show_debug_widgets(bool shown) override;
    // Abort, reset, the test panels and the about panel.
    UtilityTests& tests() { return *tests_; }

signals:
    // The operator clicked the debug switch.
    void debug_switched();

private:
    QCheckBox* cbDebug = nullptr;
    QPushButton* btn_flash_firmware = nullptr;
    UtilityTests* tests_ = nullptr;
};

} // namespace qdeck
