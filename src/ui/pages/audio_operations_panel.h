#pragma once
// The Audio tab's audio messages: playback and recording of a section through
// the DSP, the recording source, the audio switches and the upload of a WAV
// file into a section. The toggles carry the device's play and record state.

#include "ops/audio.h"
#include "ui/pages/page_context.h"

#include <QGroupBox>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QPushButton;
class QToolButton;

namespace qdeck {

class AudioOperationsPanel final : public QGroupBox {
    Q_OBJECT

public:
    AudioOperationsPanel(const PageContext& context, QWidget* parent);

    // spdPlayAudio or spdRecordAudio was pressed: its new state is the request.
    void btnDSPplay(QAbstractButton& sender);
    void cboRECsrcChange();
    void click_upload_audio();

private:
    const PageContext ctx_;
    QToolButton* spdPlayAudio = nullptr;
    QToolButton* spdRecordAudio = nullptr;
    QComboBox* cboAudioSection = nullptr;
    QComboBox* cboRECsrc = nullptr;
    QCheckBox* cbActivateAudioSwitch = nullptr;
    QPushButton* btn_upload_audio = nullptr;
};

// Puts a DSP toggle's outcome on the screen: the toggle down or back up, its
// caption and style, and the other toggles enabled while it is up. The other
// toggles are looked up by name in the window, wherever they stand.
void show_toggle_state(QAbstractButton& button, bool down, const QString& up_caption);

} // namespace qdeck
