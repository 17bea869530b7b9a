#pragma once
// The General tab: the system settings, the general-purpose I/O and the
// character generators, and the EAN test message.

#include "ui/pages/page.h"
#include "ui/pages/rwt_window.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;

namespace qdeck {

class GeneralPage final : public Page {
    Q_OBJECT

public:
    GeneralPage(const PageContext& context, QWidget* parent);

    void show_system_cfg();
    void get_system_cfg_gui();
    void click_system_cfg_gui(QWidget& sender);
    // The time zone: the system record, then the SNTP part.
    void click_ntp_cfg_gui(QWidget& sender);

    void show_gpio_cfg();
    void get_gpio_cfg_gui();
    void show_scg_cfg();
    void get_scg_cfg_gui();

private:
    RwtWindow rwt_window() const;
    void show_rwt_window(const RwtWindow& w);

    QComboBox* combo_time_zone = nullptr;
    QComboBox* combo_originator = nullptr;
    QComboBox* combo_auto_rwt_mode = nullptr;
    QComboBox* combo_rwt_min_day = nullptr;
    QComboBox* combo_rwt_max_day = nullptr;
    QSpinBox* spin_rwt_min_hour = nullptr;
    QSpinBox* spin_rwt_max_hour = nullptr;
    QCheckBox* cb_zone_routing = nullptr;
    QPushButton* btn_ean_test = nullptr;
};

} // namespace qdeck
