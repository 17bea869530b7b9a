#pragma once
// The Utilities tab: the debug switch, the firmware upgrade and flash buttons,
// the encoder panel, the audio calibration panel and the device commands of
// its sections.

#include "ui/pages/page.h"

class QBoxLayout;
class QCheckBox;
class QFrame;
class QGroupBox;
class QPushButton;

namespace qdeck {

class EncoderPanel;
class UtilityTests;
class UtilityAlerts;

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
    // The encoder panel's send buttons, the tones and the CAP debug panel.
    UtilityAlerts& alerts() { return *alerts_; }

    // The encoder panel (`pnlEncoder`).
    EncoderPanel& encoder_panel() const { return *pnlEncoder; }

    // The audio calibration panel: the tone levels of the audio record.
    void show_audio_cal();
    void get_audio_cal_gui();
    void click_volume_gui(QWidget& sender);
    // Opens the calibration panel in its place over the button panels, or closes it.
    void click_open_audio_cal(bool open);

signals:
    // The operator clicked the debug switch.
    void debug_switched();
    // The operator asked for the firmware upgrade.
    void upgrade_clicked();

private:
    void build_encoder(QBoxLayout* layout);
    // The open button goes into `layout`; the panel's bevel into `panels`, where the test panels open.
    void build_audio_cal(QBoxLayout* layout, QBoxLayout* panels);

    EncoderPanel* pnlEncoder = nullptr;
    QGroupBox* panel_audio_cal = nullptr;
    QFrame* bevel_audio_cal = nullptr;
    QPushButton* btn_open_audio_cal = nullptr;
    QPushButton* btn_close_audio_cal = nullptr;
    QCheckBox* cbDebug = nullptr;
    QPushButton* btn_flash_firmware = nullptr;
    QWidget* panel_burn_firmware = nullptr; // shown by btn_flash_firmware
    QPushButton* btnGOflash = nullptr;
    UtilityTests* tests_ = nullptr;
    UtilityAlerts* alerts_ = nullptr;
};

} // namespace qdeck
