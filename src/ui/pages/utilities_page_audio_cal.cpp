// The Utilities tab's audio calibration panel: the tone levels of the audio record.
#include "ui/pages/utilities_page.h"

#include "config/working_config.h"
#include "ui/bind/build_rows.h"
#include "ui/bind/field_binding.h"
#include "ui/bind/page_registry.h"
#include "ui/bind/read_back.h"
#include "ui/bind/widget_helpers.h"
#include "ui/guarded_call.h"
#include "ui/pages/bound_groups.h"
#include "ui/pages/level_bars.h"
#include "ui/pages/utilities_page_tests.h"

#include <QAbstractSlider>
#include <QBoxLayout>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qdeck {

using binding::make;

namespace {

// Four sliders, each spanning -127 to 0, bound to the four tone-level fields.
constexpr binding::Row kToneRows[] = {
    binding::slider_negated("vol853", "853 Hz", QD_FIELD(tAudioConfig, level_853), -127, 0),
    binding::slider_negated("vol960", "960 Hz", QD_FIELD(tAudioConfig, level_960), -127, 0),
    binding::slider_negated("vol1562", "1562.5 Hz", QD_FIELD(tAudioConfig, level_1562), -127, 0),
    binding::slider_negated("vol2083", "2083.3 Hz", QD_FIELD(tAudioConfig, level_2083), -127, 0),
};
// Pairs each slider's name with its value label; the order must match kToneRows.
constexpr LevelBar kToneBars[] = {
    {"vol853", "lblVol853"}, {"vol960", "lblVol960"}, {"vol1562", "lblVol1562"}, {"vol2083", "lblVol2083"}};
// The build loop indexes both arrays by the same i.
static_assert(std::size(kToneRows) == std::size(kToneBars));

tAudioConfig& audio_rec() { return config::working_config().audio.rec; }

} // namespace

void UtilitiesPage::build_audio_cal(QBoxLayout* layout, QBoxLayout* panels)
{
    btn_open_audio_cal = make<QPushButton>(this, "btn_open_audio_cal", QStringLiteral("Audio Calibration"));
    auto* open_line = new QHBoxLayout;
    open_line->addWidget(btn_open_audio_cal);
    open_line->addStretch(1);
    layout->addLayout(open_line);

    panel_audio_cal = make<QGroupBox>(this, "panel_audio_cal");
    panel_audio_cal->setTitle(QStringLiteral("Audio Calibration: Tone Amplitudes"));
    auto* form = new QFormLayout(panel_audio_cal);
    // Each tone row has a slider that stretches, followed by its value label.
    for (size_t i = 0; i < std::size(kToneRows); ++i) {
        auto* line = new QHBoxLayout;
        QWidget* bar = binding::build(kToneRows[i], panel_audio_cal);
        bar->setMinimumWidth(260);
        line->addWidget(bar, 1);
        // The label starts at "0" and is as wide as "0000", so a four-character value such as
        // "-127" fits without the row resizing.
        auto* label = make<QLabel>(panel_audio_cal, kToneBars[i].label, QStringLiteral("0"));
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("0000")));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(label);
        form->addRow(QString::fromLatin1(kToneRows[i].label), line);
    }
    btn_close_audio_cal = make<QPushButton>(panel_audio_cal, "btn_close_audio_cal", QStringLiteral("Close"));
    auto* close_line = new QHBoxLayout;
    close_line->addStretch(1);
    close_line->addWidget(btn_close_audio_cal);
    form->addRow(close_line);
    // Closed, the panel and its bevel are both hidden.
    panel_audio_cal->hide();
    // The panel opens on the bounds of its bevel; closed, neither takes room.
    bevel_audio_cal = make<QFrame>(this, "bevel_audio_cal");
    bevel_audio_cal->hide();
    auto* place = new QVBoxLayout(bevel_audio_cal);
    place->setContentsMargins(0, 0, 0, 0);
    place->addWidget(panel_audio_cal);
    // The bevel goes into the panel column, where the test panels also open.
    panels->addWidget(bevel_audio_cal);

    connect(btn_open_audio_cal, &QPushButton::clicked, this,
            [this] { guarded_call("audio calibration", [&] { click_open_audio_cal(true); }); });
    connect(btn_close_audio_cal, &QPushButton::clicked, this,
            [this] { guarded_call("audio calibration", [&] { click_open_audio_cal(false); }); });
    // Every slider move reaches click_volume_gui with the slider as sender.
    binding::connect_rows(*panel_audio_cal, kToneRows, [this](QWidget& sender) { click_volume_gui(sender); });

    // Registered under the audio page, with the show and read-back pair and the panel's rows over
    // the audio record.
    ctx_.registry.add({ConfigPage::audio, "audio calibration", [this] { show_audio_cal(); },
                       [this] { get_audio_cal_gui(); },
                       {{panel_audio_cal, kToneRows, [] { return record_bytes(audio_rec()); }}}});
}

void UtilitiesPage::click_open_audio_cal(bool open)
{
    // Bevel and panel are shown or hidden together.
    bevel_audio_cal->setVisible(open);
    panel_audio_cal->setVisible(open);
    // Over an open test panel the button panels stay hidden: only that panel's
    // Close may leave it, as it stops a test the device is running.
    tests_->show_button_panels(!open && !tests_->test_panel_open());
}

void UtilitiesPage::show_audio_cal()
{
    tAudioConfig& rec = audio_rec();
    // Validating first means the sliders show corrected levels.
    audio_config::validate(rec);
    binding::fill(*panel_audio_cal, kToneRows, record_bytes(rec));
    // The labels are refreshed after the fill so they match the sliders.
    show_levels(*panel_audio_cal, kToneBars);
}

void UtilitiesPage::get_audio_cal_gui()
{
    auto& audio = config::working_config().audio;
    // Inside the callback, store writes the sliders into the record and validate then corrects it;
    // the audio modified flag goes to read_back_record.
    binding::read_back_record(ctx_.state, audio.rec, audio.modified, [&] {
        binding::store(*panel_audio_cal, kToneRows, record_bytes(audio.rec));
        audio_config::validate(audio.rec);
    });
}

void UtilitiesPage::click_volume_gui(QWidget& sender)
{
    // Senders that are not sliders are ignored; a read-back happens only when level_moved returns
    // true and edits are not blocked.
    auto* bar = qobject_cast<QAbstractSlider*>(&sender);
    if (bar && level_moved(*panel_audio_cal, *bar, kToneBars) && !ctx_.state.edits_blocked())
        get_audio_cal_gui();
}

} // namespace qdeck
