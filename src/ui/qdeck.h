#pragma once
// The main window: the current site's configuration on the tabbed pages of
// `pgcMain`, its start-up, page changes and close.

#include "link/config_host.h"
#include "link/config_transfer.h"
#include "link/device_link.h"
#include "link/link_window.h"
#include "link/operation_guard.h"
#include "ui/bind/page_registry.h"
#include "ui/dialogs/qdeck_dialog.h"
#include "ui/dialogs/wait_operation_view.h"
#include "ui/qdeck_state.h"
#include "ui/site_ops.h"
#include "ui/site_panel_ops.h"
#include "ui/startup.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QSpinBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;

namespace qdeck {
inline constexpr const char* application_title = "QuorDECK Management Tool";
inline constexpr const char* window_caption = "Corvantix QuorDECK Configuration Program Version 8.09";
inline constexpr char kUploadPromptTitle[] = "Configuration Changes Must Be Uploaded to the Encoder/Decoder";
inline constexpr char kUploadPromptText[] =
    "Configuration changes have not been uploaded to the Encoder/Decoder.\n\nChanges made to the configuration must "
    "be uploaded to the Encoder/Decoder before they take effect.\n\nWould you like to program the Encoder/Decoder "
    "configuration now?";
inline constexpr char kCannotCloseText[] = "Cannot Close the QuorDECK Software\n\nThis application cannot be closed "
                                           "while the\nEncoder/Decoder firmware is being upgraded.";
} // namespace qdeck

namespace qdeck {
class DialogSitePanel;
inline constexpr int kTerminalLines = 2000; // the terminal memo keeps this many lines
} // namespace qdeck

class TQuorDeckWnd : public QMainWindow,
                     public qdeck::LinkWindow,
                     public qdeck::ConfigHost,
                     public QdeckDialog::LinkControl {
    Q_OBJECT

public:
    explicit TQuorDeckWnd(QWidget* parent = nullptr);
    ~TQuorDeckWnd() override;

    // Lifecycle.
    void FormCreate(); // the start-up routine; the window is not shown
    void FormShow();
    bool FormCloseQuery();
    // A close from SIGTERM or SIGHUP: the changed records are saved without asking.
    void close_from_signal();

    void init_main_display(bool first_time);
    void pgcMainChange(int index);
    void cbDebugClick();
    void prompt_upload_changes();

    qdeck::WindowState& state() { return state_; }
    qdeck::OperationGuard& guard() { return link_->guard; }
    qdeck::DeviceLink& link() { return *link_; }
    TwndQDECKmsg& wait_dialog() { return *wndQDECKmsg; }
    qdeck::OperationView& operation_view() { return *op_view_; }
    binding::PageRegistry& page_registry() { return pages_; }
    qdeck::SiteHost& site_host() { return *host_; }

    // What the device link and later pages plug in.
    std::function<void()> disconnect_link;
    std::function<void()> upload_config; // the full upload of the changed indicator's prompt
    qdeck::ShutdownHooks link_shutdown;
    qdeck::SitePanel* site_panel = nullptr; // the wait dialog's site panel

    QTabWidget* pgcMain = nullptr;
    QWidget* tab_main = nullptr;
    QWidget* tab_general = nullptr;
    QWidget* tab_network = nullptr;
    QWidget* tab_county_cfg = nullptr;
    QWidget* tab_eas_cfg = nullptr;
    QWidget* tab_radio_cfg = nullptr;
    QWidget* tab_audio_cfg = nullptr;
    QWidget* tab_user_cfg = nullptr;
    QWidget* tab_ip_devices = nullptr;
    QWidget* tab_snmp_cfg = nullptr;
    QWidget* tab_logs = nullptr;
    QWidget* tab_utilities = nullptr;
    QWidget* tab_debug = nullptr;

    QLabel* panel_config_changed = nullptr;
    QStatusBar* main_status_bar = nullptr;
    QLabel* status_link = nullptr;
    QLabel* status_site = nullptr;
    QCheckBox* cbDebug = nullptr;
    QCheckBox* cbShowRXLog = nullptr;
    QPlainTextEdit* memo_eas_log = nullptr;
    QLabel* label_curr_site = nullptr;
    QLabel* lblAbout = nullptr;
    QPushButton* btn_select_site = nullptr;
    QPushButton* btn_delete_site = nullptr;
    QPushButton* btn_add_site = nullptr;
    QPushButton* btn_change_site = nullptr;
    QPushButton* btn_import_config = nullptr;
    QPushButton* btn_export_config = nullptr;
    QPushButton* btn_flash_firmware = nullptr;
    // The main page's communication settings.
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
    void show_comm_settings();
    void store_comm_settings();
    // The medium the text names becomes the link's; the text shows in edit_comm_device.
    void load_comm_device(const std::string& text);
    void click_select_comm_dev();
    // The device identity from the site's device information.
    QPlainTextEdit* memo_about = nullptr;
    QFrame* bevel_endec_type = nullptr;
    QLabel* label_endec_type = nullptr;
    void show_board_info(bool hide_kind);
    // The debug page's terminal.
    QPlainTextEdit* mmoRXtx = nullptr;
    QCheckBox* cbTXdsp = nullptr;
    QCheckBox* cbRXdsp = nullptr;
    QCheckBox* cbENterm = nullptr;

    // ---- LinkWindow ----
    bool display_transmit() const override;
    bool display_receive() const override;
    void terminal_line(const std::string& text) override;
    void terminal_append(const std::string& text) override;
    void sync_terminal_enable() override;
    void set_status(const std::string& text) override;
    void set_link_buttons_enabled(bool enabled) override;
    bool starting_up() const override;
    void device_info_changed() override;
    std::string comm_password() const override;

    // ---- ConfigHost ----
    bool config_changed_shown() const override;
    void show_config_changed(bool shown) override;
    void mark_config_changed() override;
    void set_query_in_progress(bool running) override;
    void refresh_page(qdeck::ConfigPage page) override;
    void read_back_network_page() override;
    void save_changed_config() override;

    qdeck::ConfigTransfer& transfer() { return *transfer_; }

    // ---- the wait dialog's CANCEL ----
    bool modem_link() const override;
    void click_disconnect() override;
    void set_user_cancel() override;
    void clear_connect_tag() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_site_controls();
    void build_logs_controls();
    void build_debug_controls();
    void show_log_file();
    void click_import_config(bool export_mode);
    // Shutdown from an accepted close: false when unsaved edits keep the window.
    bool shut_down();

    void build_terminal_controls(QTabWidget* debug_tabs);
    void build_comm_controls(QWidget* page, QBoxLayout* layout);
    void build_device_controls(QWidget* page, QBoxLayout* layout);
    void sync_link_settings();
    void load_stored_comm_device();
    void wire_operation_view();
    void wire_link();

    qdeck::WindowState state_;
    // The view over the wait dialog, then the link that shows through it.
    std::unique_ptr<qdeck::WaitOperationView> op_view_;
    std::unique_ptr<qdeck::DeviceLink> link_;
    std::unique_ptr<qdeck::ConfigTransfer> transfer_;
    TwndQDECKmsg* wndQDECKmsg = nullptr;
    std::unique_ptr<qdeck::DialogSitePanel> dialog_site_panel_;
    binding::PageRegistry pages_;
    std::unique_ptr<qdeck::SiteHost> host_;
    bool shown_once_ = false;
    bool closing_from_signal_ = false;
    bool close_accepted_ = false;
};
