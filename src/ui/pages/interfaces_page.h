#pragma once
// The Interfaces tab: the device's second serial port and telephone/modem
// board, and the network board's communications, network and SNTP settings
// with the upload of its IP address.

#include "ui/pages/page.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace qdeck {

class InterfacesPage final : public Page {
    Q_OBJECT

public:
    InterfacesPage(const PageContext& context, QWidget* parent);

    void show_com_cfg();
    void get_com_cfg_gui();
    void click_com_cfg_gui(QWidget& sender);
    // The tag edits and their labels: usable, or emptied and greyed.
    void enable_com_markers(bool enabled);

    void show_telco_cfg();
    void get_telco_cfg_gui();

    void show_nic_comm_cfg();
    void get_nic_comm_cfg_gui();
    void click_nic_comm_cfg_gui(QWidget& sender);
    void show_nic_cfg();
    void get_nic_cfg_gui();
    void show_ntp_cfg();
    void get_ntp_cfg_gui();

private:
    QGroupBox* build_device_groups();
    QGroupBox* build_network_groups();
    void enable_cap_server(bool enabled);

    QComboBox* combo_com2_protocol = nullptr;
    QLineEdit* edit_com2_start_tag = nullptr;
    QLineEdit* edit_com2_end_tag = nullptr;
    QCheckBox* cb_enable_cap_server = nullptr;
    QPushButton* btnBurnIP = nullptr;
};

} // namespace qdeck
