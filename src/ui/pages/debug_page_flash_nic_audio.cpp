// The network board's audio test on the FLASH tab: record a converted WAV file
// into the board, play it, and query its audio files.

#include "ui/pages/debug_page.h"

#include "ops/audio.h"
#include "ui/bind/widget_helpers.h"
#include "ui/guarded_call.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>

namespace qdeck {

using binding::make;

namespace {

// Order matters: nic_audio_query receives the combo box's current index, not its text, so index 0
// means "Play Audio" and index 2 means "Get available audio buffer".
constexpr const char* kNicAudioTests[] = {"Play Audio", "Get Audio Length", "Get available audio buffer"};

// The Audio tab's section choice decides the conversion's length warning.
int audio_section_item(QWidget* window)
{
    // The combo box is searched for by object name across the whole window, so this page needs no
    // pointer to the Audio tab. If no such box exists, the result is -1 rather than an index.
    auto* section = window->findChild<QComboBox*>(QStringLiteral("cboAudioSection"));
    return section ? section->currentIndex() : -1;
}

} // namespace

void DebugPage::build_flash_nic_audio()
{
    auto* panel = make<QGroupBox>(tab_flash, "pnlFlashNicAudio");
    panel->setTitle(QStringLiteral("Network Board Audio"));
    auto* BitBtn1 = make<QPushButton>(panel, "BitBtn1", QStringLiteral("nic audio"));
    auto* BitBtn2 = make<QPushButton>(panel, "BitBtn2", QStringLiteral("play nic"));
    auto* combo_nic_audio_test = make<QComboBox>(panel, "combo_nic_audio_test");
    for (const char* item : kNicAudioTests)
        combo_nic_audio_test->addItem(QString::fromLatin1(item));
    auto* spin_nic_audio_file = make<QSpinBox>(panel, "spin_nic_audio_file");
    // The audio file number runs from 0 to 5 and starts at 1. The query receives it as the spin
    // box's displayed text, such as "1", not as an int.
    spin_nic_audio_file->setRange(0, 5);
    spin_nic_audio_file->setValue(1);
    auto* btn_play_nic_audio = make<QPushButton>(panel, "btn_play_nic_audio", QStringLiteral("GO"));

    auto* grid = new QGridLayout(panel);
    grid->addWidget(BitBtn1, 0, 0);
    grid->addWidget(BitBtn2, 0, 1);
    grid->addWidget(combo_nic_audio_test, 1, 0);
    grid->addWidget(spin_nic_audio_file, 1, 1);
    grid->addWidget(btn_play_nic_audio, 1, 2);
    add_flash_panel(panel, FlashColumn::left);

    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        // The section index is read when the button is clicked, so the recording follows whatever
        // the Audio tab shows at that moment. Each handler runs inside guarded_call under its own
        // label.
        guarded_call("board audio", [&] { nic_audio_record(ctx_.link, ctx_.view, audio_section_item(window())); });
    });
    connect(BitBtn2, &QPushButton::clicked, this,
            [this] { guarded_call("board audio", [&] { nic_audio_play(ctx_.link, ctx_.view); }); });
    // The test choice and the file number are read when GO is clicked, not when the panel is
    // built.
    connect(btn_play_nic_audio, &QPushButton::clicked, this, [this, combo_nic_audio_test, spin_nic_audio_file] {
        guarded_call("board audio", [&] {
            nic_audio_query(ctx_.link, ctx_.view, combo_nic_audio_test->currentIndex(),
                            spin_nic_audio_file->text().toStdString());
        });
    });
}

} // namespace qdeck
