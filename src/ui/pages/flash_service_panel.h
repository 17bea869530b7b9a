#pragma once
// The utilities of the Debug page's FLASH tab (pnlFutils): the boot-loader
// service buttons, the memory dump, and the FIPS source writers.

#include "ui/pages/flash_srecord_panel.h"

#include <QGroupBox>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace qdeck {

class FlashServicePanel final : public QGroupBox {
    Q_OBJECT

public:
    FlashServicePanel(const PageContext& context, FlashTabHost host, QWidget* parent);

    void service_click(int button); // Button1 .. Button8
    void btnMemDumpClick();
    void btnMakeFIPSClick(QObject* sender);
    // The terminal's input line, which Button8 programs.
    std::function<std::string()> terminal_input;

private:
    PageContext ctx_;
    FlashTabHost host_;
    QLineEdit* editMemDumpAddress = nullptr;
    QLineEdit* editMemDumpSize = nullptr;
    QComboBox* combo_mem_dump_interface = nullptr;
    QPushButton* btnMemDump = nullptr;
    QPushButton* btnMakeFIPS = nullptr;
    QPushButton* btnMakeStates = nullptr;
};

} // namespace qdeck
