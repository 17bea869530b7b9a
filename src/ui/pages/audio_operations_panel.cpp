/*
 * Builds the Audio Messages group and turns toggle presses into DSP requests. A playback or record
 * press gathers the section, the source tag and the switch option into a DspPress, hands it to the
 * ops-layer btnDSPplay, and puts the outcome back on screen with show_toggle_state. The recording
 * source code is kept on cboRECsrc as its "tag" property and refreshed when an item is activated,
 * so a press reads it directly.
 */
#include "ui/pages/audio_operations_panel.h"

#include "ui/bind/widget_helpers.h"
#include "ui/guarded_call.h"
#include "ui/pages/speed_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace qdeck {

using binding::make;

namespace {

// Each toggle and its caption while up; one down disables the others.
struct ToggleName {
    const char* name;
    const char* caption;
};
// Looked up in the whole window by name, so a toggle placed elsewhere in the window, such as
// spdPlayTone, is covered too.
constexpr ToggleName kToggles[] = {{"spdPlayAudio", "Playback"}, {"spdRecordAudio", "Record"}, {"spdPlayTone", "Play Tone"}};

} // namespace

void show_toggle_state(QAbstractButton& button, bool down, const QString& up_caption)
{
    button.setChecked(down);
    style_audio_toggle(button);
    button.setText(down ? QString::fromLatin1(kStopCaption) : up_caption);
    QWidget* top = button.window();
    // A toggle going down disables each other listed toggle found; going up enables them again. A
    // name with no widget in the window is skipped.
    for (const ToggleName& t : kToggles)
        if (auto* other = top->findChild<QAbstractButton*>(QString::fromLatin1(t.name)); other && other != &button)
            other->setEnabled(!down);
}

AudioOperationsPanel::AudioOperationsPanel(const PageContext& context, QWidget* parent)
    : QGroupBox(QStringLiteral("Audio Messages"), parent), ctx_(context)
{
    setObjectName(QStringLiteral("grp_audio_messages"));
    spdPlayAudio = make_speed_button(this, "spdPlayAudio", QStringLiteral("Playback"));
    spdRecordAudio = make_speed_button(this, "spdRecordAudio", QStringLiteral("Record"));
    cboAudioSection = make<QComboBox>(this, "cboAudioSection");
    for (const char* item : kAudioSectionItems)
        cboAudioSection->addItem(QString::fromLatin1(item));
    cboRECsrc = make<QComboBox>(this, "cboRECsrc");
    for (const char* item : kRecordSourceItems)
        cboRECsrc->addItem(QString::fromLatin1(item));
    // Until the operator activates an item, the tag holds kMicSource.
    cboRECsrc->setProperty("tag", int(kMicSource));
    cbActivateAudioSwitch =
        make<QCheckBox>(this, "cbActivateAudioSwitch", QStringLiteral("Activate audio switches during playback"));
    btn_upload_audio = make<QPushButton>(this, "btn_upload_audio", QStringLiteral("Upload\r\nAudio File"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Audio Section"), this), 0, 0);
    grid->addWidget(cboAudioSection, 0, 1);
    grid->addWidget(spdPlayAudio, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Record Source"), this), 1, 0);
    grid->addWidget(cboRECsrc, 1, 1);
    grid->addWidget(spdRecordAudio, 1, 2);
    grid->addWidget(cbActivateAudioSwitch, 2, 0, 1, 3);
    grid->addWidget(btn_upload_audio, 0, 3, 2, 1);
    grid->setColumnStretch(4, 1);

    for (QToolButton* b : {spdPlayAudio, spdRecordAudio}) {
        style_audio_toggle(*b);
        connect(b, &QToolButton::clicked, this, [this, b] { guarded_call("audio toggle", [&] { btnDSPplay(*b); }); });
    }
    // activated fires only on the operator's choice, not on setCurrentIndex, so cboRECsrcChange
    // setting the index does not call itself again.
    connect(cboRECsrc, &QComboBox::activated, this, [this] { cboRECsrcChange(); });
    connect(btn_upload_audio, &QPushButton::clicked, this,
            [this] { guarded_call("audio upload", [this] { click_upload_audio(); }); });
}

void AudioOperationsPanel::cboRECsrcChange()
{
    // An index of -1 (nothing selected) falls back to item 0 before the code is looked up.
    if (cboRECsrc->currentIndex() < 1)
        cboRECsrc->setCurrentIndex(0);
    cboRECsrc->setProperty("tag", int(record_source_code(cboRECsrc->currentIndex())));
}

void AudioOperationsPanel::btnDSPplay(QAbstractButton& sender)
{
    const bool record = &sender == spdRecordAudio;
    DspPress press;
    press.button = record ? AudioToggle::record_audio : AudioToggle::play_audio;
    press.down = sender.isChecked();
    // Section numbers start at 1, so combo item 0 sends section 1.
    press.section = cboAudioSection->currentIndex() + 1;
    press.source = uint16_t(cboRECsrc->property("tag").toInt());
    press.audio_switch = cbActivateAudioSwitch->isChecked();
    const DspOutcome outcome = qdeck::btnDSPplay(ctx_.link, ctx_.view, press);
    // toggle_stays_down weighs the request against the outcome to decide whether the toggle is
    // shown down.
    show_toggle_state(sender, toggle_stays_down(press.down, outcome),
                      QString::fromLatin1(record ? "Record" : "Playback"));
}

void AudioOperationsPanel::click_upload_audio()
{
    // The upload takes the zero-based combo index, unlike btnDSPplay, which adds one.
    qdeck::click_upload_audio(ctx_.link, ctx_.view, cboAudioSection->currentIndex());
}

} // namespace qdeck
