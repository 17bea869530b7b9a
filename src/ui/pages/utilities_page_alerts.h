#pragma once
// The Utilities tab's alerts: the encoder panel's send buttons and its show
// and hide buttons, the calibration tones, and the CAP debug panel.

#include "ui/pages/page_context.h"

#include <QObject>

class QAbstractButton;
class QBoxLayout;
class QComboBox;
class QPushButton;
class QToolButton;
class QWidget;

namespace qdeck {

class CapDebugPanel;
class EncoderPanel;

class UtilityAlerts final : public QObject {
    Q_OBJECT

public:
    // Buttons go into `buttons`; the tone row and the CAP panel below `layout`'s widgets.
    UtilityAlerts(const PageContext& context, QWidget* page, EncoderPanel& encoder, QBoxLayout* buttons,
                  QBoxLayout* layout);

    // btnEncUp, btnEOMencode and spdPlayTone.
    void btnEncUpClick(QAbstractButton& sender);
    // The "EOM" button and the CAP debug button follow the debug switch.
    void show_debug_widgets(bool shown);
    CapDebugPanel& cap_panel() const { return *panel_cap_debug; }

private:
    void encode(bool end_of_message);
    void tone();

    const PageContext ctx_;
    QWidget* page_;
    EncoderPanel& pnlEncoder;
    QPushButton* btnEncoder = nullptr;
    QPushButton* btnExitEncoder = nullptr;
    QPushButton* btnEncUp = nullptr;
    QPushButton* btnEOMencode = nullptr;
    QToolButton* spdPlayTone = nullptr;
    QComboBox* cbxAudioTone = nullptr;
    CapDebugPanel* panel_cap_debug = nullptr;
};

} // namespace qdeck
