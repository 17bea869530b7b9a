// The Utilities tab's alerts: the composed header or the end-of-message to
// the encoder, the calibration tones and the CAP debug panel.
#include "ui/pages/utilities_page_alerts.h"

#include "ops/alerts.h"
#include "ui/bind/widget_helpers.h"
#include "ui/guarded_call.h"
#include "ui/pages/audio_operations_panel.h"
#include "ui/pages/cap_debug_panel.h"
#include "ui/pages/encoder_panel.h"
#include "ui/pages/speed_button.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

namespace qdeck {

using binding::make;

namespace {

// The caption the tone toggle returns to when it comes back up.
constexpr const char* kToneCaption = "Play Tone";

// Finds the box by object name anywhere under the window; returns false when no such box exists.
bool audio_switch_ticked(QWidget* window)
{
    auto* box = window->findChild<QCheckBox*>(QStringLiteral("cbActivateAudioSwitch"));
    return box && box->isChecked();
}

} // namespace

UtilityAlerts::UtilityAlerts(const PageContext& context, QWidget* page, EncoderPanel& encoder, QBoxLayout* buttons,
                             QBoxLayout* layout)
    : QObject(page), ctx_(context), page_(page), pnlEncoder(encoder)
{
    btnEncoder = make<QPushButton>(page, "btnEncoder", QStringLiteral("Encoder"));
    // The send and exit buttons belong to the encoder panel and go into a row appended to its
    // column.
    btnExitEncoder = make<QPushButton>(&encoder, "btnExitEncoder", QStringLiteral("Exit"));
    btnEncUp = make<QPushButton>(&encoder, "btnEncUp", QStringLiteral("Send Event to\r\nthe Encoder"));
    btnEOMencode = make<QPushButton>(&encoder, "btnEOMencode", QStringLiteral("Send EOM"));
    // EOM stays hidden until show_debug_widgets(true).
    btnEOMencode->hide();
    auto* row = new QHBoxLayout;
    row->addWidget(btnEncUp);
    row->addWidget(btnEOMencode);
    row->addStretch(1);
    row->addWidget(btnExitEncoder);
    encoder.column()->addLayout(row);
    encoder.hide(); // until btnEncoder shows it

    auto* tones = make<QWidget>(page, "panel_tones");
    auto* tone_row = new QHBoxLayout(tones);
    tone_row->setContentsMargins(0, 0, 0, 0);
    cbxAudioTone = make<QComboBox>(tones, "cbxAudioTone");
    // The tone list starts on its first item.
    for (const char* item : kToneItems)
        cbxAudioTone->addItem(QString::fromLatin1(item));
    cbxAudioTone->setCurrentIndex(0);
    spdPlayTone = make_speed_button(tones, "spdPlayTone", QString::fromLatin1(kToneCaption));
    style_audio_toggle(*spdPlayTone);
    tone_row->addWidget(new QLabel(QStringLiteral("Audio Tone"), tones));
    tone_row->addWidget(cbxAudioTone);
    tone_row->addWidget(spdPlayTone);
    tone_row->addStretch(1);

    panel_cap_debug = new CapDebugPanel(ctx_, page);
    // The CAP panel's open button stays hidden until the debug switch shows it.
    panel_cap_debug->open_button()->hide();
    // The buttons stand above the column's closing stretch; the tones and the CAP panel follow the encoder.
    buttons->insertWidget(buttons->count() - 1, btnEncoder);
    buttons->insertWidget(buttons->count() - 1, panel_cap_debug->open_button());
    // If the encoder is not in the layout, indexOf gives -1 and both widgets go to the top.
    const int below_encoder = layout->indexOf(&encoder) + 1;
    layout->insertWidget(below_encoder, tones);
    layout->insertWidget(below_encoder + 1, panel_cap_debug);

    connect(btnEncoder, &QPushButton::clicked, this, [this] { pnlEncoder.show(); });
    connect(btnExitEncoder, &QPushButton::clicked, this, [this] { pnlEncoder.hide(); });
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{btnEncUp, btnEOMencode, spdPlayTone})
        connect(b, &QAbstractButton::clicked, this, [this, b] { guarded_call("alert", [&] { btnEncUpClick(*b); }); });
}

void UtilityAlerts::show_debug_widgets(bool shown)
{
    btnEOMencode->setVisible(shown);
    panel_cap_debug->open_button()->setVisible(shown);
}

void UtilityAlerts::btnEncUpClick(QAbstractButton& sender)
{
    // The tone toggle is told apart by pointer; any other sender encodes, with EOM only for
    // btnEOMencode.
    if (&sender == spdPlayTone)
        tone();
    else
        encode(&sender == btnEOMencode);
}

void UtilityAlerts::encode(bool end_of_message)
{
    EncoderRequest r;
    r.end_of_message = end_of_message;
    // Each value is read only when its child widget exists; otherwise the request keeps its
    // default.
    if (auto* memo = pnlEncoder.findChild<QPlainTextEdit*>(QStringLiteral("mmoEncHdr")))
        r.header = binding::to_latin1(memo->toPlainText().trimmed());
    if (auto* hours = pnlEncoder.findChild<QSpinBox*>(QStringLiteral("spnDurHr")))
        r.hours = hours->value();
    if (auto* minutes = pnlEncoder.findChild<QSpinBox*>(QStringLiteral("spnDurMin")))
        r.minutes = minutes->value();
    // The audio switch box is read from the top window, not from this page.
    r.audio_switch = audio_switch_ticked(page_->window());
    send_to_encoder(ctx_.link, ctx_.view, r);
}

void UtilityAlerts::tone()
{
    // isChecked already reflects the click's toggle, so down says whether the operator is starting
    // or stopping the tone.
    const TonePress press{cbxAudioTone->currentIndex(), spdPlayTone->isChecked(), audio_switch_ticked(page_->window())};
    const DspOutcome outcome = play_tone(ctx_.link, ctx_.view, press);
    // The outcome decides whether the toggle actually stays down.
    const bool down = toggle_stays_down(press.down, outcome);
    show_toggle_state(*spdPlayTone, down, QString::fromLatin1(kToneCaption));
    // The stop must name the tone that plays.
    cbxAudioTone->setEnabled(!down);
}

} // namespace qdeck
