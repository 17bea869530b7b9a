#pragma once
// The Main tab: the program's caption, the current site and its buttons, the
// device identity and the communication settings.

#include "ui/pages/page.h"

#include <memory>
#include <string>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace qdeck {

class DialogSitePanel;

class MainPage final : public Page {
    Q_OBJECT

public:
    MainPage(const PageContext& context, QWidget* parent);
    ~MainPage() override;

    // The current site's name above its buttons.
    void show_site_name();
    void click_import_config(bool export_mode);

    // The communication settings.
    void show_comm_settings();
    void store_comm_settings();
    // The medium the text names becomes the link's; the text shows in edit_comm_device.
    void load_comm_device(const std::string& text);
    void load_stored_comm_device();
    void click_select_comm_dev();
    std::string comm_password() const;
    // The medium selection and connect buttons.
    void set_link_buttons_enabled(bool enabled);

    // The device identity from the site's device information.
    void show_board_info(bool hide_kind);

signals:
    // The service word was typed as a site name.
    void service_word_entered();

private:
    void build_site_controls(QBoxLayout* layout);
    void build_device_controls(QBoxLayout* layout);
    void build_comm_controls(QBoxLayout* layout);
    // Upload, download and the device clock.
    void build_config_buttons(QBoxLayout* layout);
    void sync_link_settings();

    std::unique_ptr<DialogSitePanel> site_panel_;

    QLabel* label_curr_site = nullptr;
    QPushButton* btn_select_site = nullptr;
    QPushButton* btn_delete_site = nullptr;
    QPushButton* btn_add_site = nullptr;
    QPushButton* btn_change_site = nullptr;
    QPushButton* btn_import_config = nullptr;
    QPushButton* btn_export_config = nullptr;

    QPlainTextEdit* memo_about = nullptr;
    QFrame* bevel_endec_type = nullptr;
    QLabel* label_endec_type = nullptr;

    QLineEdit* edit_comm_device = nullptr;
    QPushButton* btn_select_comm_dev = nullptr;
    QLineEdit* edit_comm_tel_num = nullptr;
    QLineEdit* edit_comm_password = nullptr;
    QCheckBox* cb_remember_password = nullptr;
    QLineEdit* edit_comm_ip = nullptr;
    QSpinBox* spin_comm_tcp_port = nullptr;
    QComboBox* cbxCOM1 = nullptr; // serial rate: "Auto", "9600", "19200", "38400"
    QPushButton* btn_connect = nullptr;
    QPushButton* btn_disconnect = nullptr;

    QPushButton* btn_program_config = nullptr;
    QPushButton* btn_query_config = nullptr;
    QPushButton* btn_program_time = nullptr;
    QPushButton* btn_get_time = nullptr;
};

} // namespace qdeck
