#pragma once
// The Audio tab: the audio sources and levels, the network board's digital
// audio (WAV) settings and the upload of the audio settings alone.

#include "ui/pages/page.h"

class QPushButton;

namespace qdeck {

class AudioPage final : public Page {
    Q_OBJECT

public:
    AudioPage(const PageContext& context, QWidget* parent);

    void show_audio_cfg();
    void get_audio_cfg_gui();
    void click_audio_cfg_gui();
    // A level bar moved: its label, and the record follows at once.
    void click_volume_gui(QWidget& sender);

    void show_wav_cfg();
    void get_wav_cfg_gui();

private:
    QPushButton* btn_program_audio = nullptr;
};

} // namespace qdeck
