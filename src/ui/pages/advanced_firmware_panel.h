#pragma once
// The advanced firmware panel (panel_burn_firmware): one firmware type
// programmed from the upgrade package or from the operator's own file, and
// the hardware restart into the boot loader.

#include "firmware/firmware_burn.h"
#include "ui/pages/page_context.h"

#include <QGroupBox>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qdeck {

class AdvancedFirmwarePanel final : public QGroupBox {
    Q_OBJECT

public:
    AdvancedFirmwarePanel(const PageContext& context, QWidget* parent);

    void click_flash_firmware(QObject* sender);
    void click_burn_firmware();
    FirmwareChoice choice() const;

private:
    PageContext ctx_;
    QComboBox* combo_firmware_type = nullptr;
    QGroupBox* radio_firmware_file = nullptr;
    QButtonGroup* file_choice_ = nullptr;
    QLineEdit* edit_firmware_file = nullptr;
    QPushButton* btn_select_firmware = nullptr;
    QPushButton* btn_burn_firmware = nullptr;
    QPushButton* btn_reboot_qdeck = nullptr;
    QPushButton* btn_close_flash_firmware = nullptr;
    QLabel* label_cur_firmware = nullptr;
};

} // namespace qdeck
