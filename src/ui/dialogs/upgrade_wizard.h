#pragma once
// The firmware upgrade wizard on the main window: `pnlUpgradeFirmware` with
// its memo and stage panels (connection, entry choice with the advanced
// choice, programming, result). The steps themselves are plain functions of
// src/firmware; this panel shows them and keeps the window's two upgrade
// flags, which refuse the window's close.

#include "firmware/upgrade_run.h"
#include "firmware/upgrade_state.h"

#include <QFrame>

#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace qdeck {

class DeviceLink;
class OperationView;
class WindowState;

class UpgradeWizard final : public QFrame {
    Q_OBJECT

public:
    struct Context {
        DeviceLink& link;
        OperationView& view; // the page control and the wait dialog
        WindowState& state;
        // The Main page takes the medium the wizard chose: its device text and,
        // for Ethernet, the address and port.
        std::function<void(const std::string& device, const std::string& ip, int port)> take_medium;
    };

    UpgradeWizard(Context context, QWidget* parent);
    ~UpgradeWizard() override;

    // The button on the Utilities page that starts the wizard.
    void start();

    // Handlers of the wizard's buttons.
    void ClickUpgradeButtons(QPushButton* sender);
    void ClickContinueUpgrade();
    void cb_serial_upgradeClick();
    void click_advanced_upgrade(QPushButton* sender);
    void ClickStartFlashUpgrade();

    // Hides the wizard and all its stages (also at start-up).
    void hide_wizard();

    UpgradeState& upgrade() { return upgrade_; }
    // Where the package appended to the program comes from (the running executable).
    std::string program_file;
    // The run's waits of whole seconds; tests shorten them.
    std::function<void(uint32_t ms)> pause;

    // The memo's text, newest line first.
    std::string memo_text() const;

private:
    class RunView;
    void build();
    QWidget* build_coms_panel();
    QWidget* build_start_panel();
    QWidget* build_advanced_panel();
    QWidget* build_progress_panel();
    QWidget* build_complete_panel();

    void show_wizard();
    void show_stage(QWidget* stage); // one stage panel, or none: the introduction
    void set_memo(const std::string& text);
    void add_memo_line(const std::string& text);
    void fill_com_field();
    void choose_com_port();
    bool test_connection();
    void show_intro_text();

    Context ctx_;
    UpgradeState upgrade_;

public:
    QLabel* lblUpgradeTitle = nullptr;
    QPlainTextEdit* mmoUpgradeInfo = nullptr;
    QPushButton* btnContinueUpgrade = nullptr;
    QPushButton* btnCancelUpgrade = nullptr;
    int continue_step = 0; // btnContinueUpgrade's tag: 0 show the connection panel, 1 test it

    QWidget* pnlUpgradeComs = nullptr;
    QCheckBox* cb_serial_upgrade = nullptr;
    QLabel* lblUpgradeComs = nullptr;
    QLineEdit* edUpgradeComs = nullptr;
    QPushButton* btnUpgradeComs = nullptr;
    QLabel* lblUpgradeIp = nullptr;
    QLineEdit* edUpgradeIp = nullptr;
    QSpinBox* edUpgradeTcpPort = nullptr;

    QWidget* pnlStartUpgrade = nullptr;
    QPushButton* btnUpgradeOldFiles = nullptr;
    QPushButton* btnUpgradeAllFiles = nullptr;
    QPushButton* btn_advanced_upgrade = nullptr;
    QPushButton* btnCancelUpgradeFiles = nullptr;

    QWidget* panel_advanced_upgrade = nullptr;
    QCheckBox* cb_upgrade_endec = nullptr;
    QCheckBox* cb_upgrade_qlan = nullptr;
    QCheckBox* cb_upgrade_dsp = nullptr;
    QCheckBox* cb_upgrade_fips = nullptr;
    QCheckBox* cb_upgrade_boot = nullptr;
    QPushButton* btn_advanced_upgrade_accept = nullptr;
    QPushButton* btn_advanced_upgrade_cancel = nullptr;

    QWidget* pnlUpgradingFirmwareFiles = nullptr;
    QLabel* lblFileProgress = nullptr;
    QProgressBar* barFileProgress = nullptr;
    QProgressBar* barTotalProgress = nullptr;

    QWidget* pnlUpgradeComplete = nullptr;
    QPushButton* btnUpgradeComplete = nullptr;

private:
    QWidget* button_row_ = nullptr; // continue and cancel: the introduction and the connection panel
};

} // namespace qdeck
