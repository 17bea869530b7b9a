#pragma once
// The main window: the current site's configuration on the tabbed pages of
// `pgcMain`, its start-up, page changes and close.

#include "ui/bind/page_registry.h"
#include "ui/operation_guard.h"
#include "ui/qdeck_state.h"
#include "ui/site_ops.h"
#include "ui/site_panel_ops.h"
#include "ui/startup.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QCheckBox;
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

class TQuorDeckWnd : public QMainWindow {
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
    qdeck::OperationGuard& guard() { return guard_; }
    bind::PageRegistry& page_registry() { return pages_; }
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

    qdeck::WindowState state_;
    qdeck::OperationGuard guard_;
    bind::PageRegistry pages_;
    std::unique_ptr<qdeck::SiteHost> host_;
    bool shown_once_ = false;
    bool closing_from_signal_ = false;
    bool close_accepted_ = false;
};
