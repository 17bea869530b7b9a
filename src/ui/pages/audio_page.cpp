// The Audio tab: sources and levels over the audio record, the digital audio
// part of the network-board record.
#include "ui/pages/audio_page.h"

#include "config/working_config.h"
#include "link/config_transfer.h"
#include "ui/bind/build_rows.h"
#include "ui/bind/field_binding.h"
#include "ui/bind/page_registry.h"
#include "ui/bind/query_scope.h"
#include "ui/bind/read_back.h"
#include "ui/bind/widget_helpers.h"
#include "ui/guarded_call.h"
#include "ui/pages/audio_operations_panel.h"
#include "ui/pages/bound_groups.h"
#include "ui/pages/level_bars.h"

#include <QAbstractSlider>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qdeck {

using binding::Fallback;
using binding::Item;
using binding::make;

namespace {

// Item texts map to the record's source codes; the speaker list has no Mic item, so its codes skip
// 6.
constexpr Item kSpeakerSources[] = {{"CH 1", 0}, {"CH 2", 1}, {"CH 3", 2}, {"CH 4", 3},
                                    {"CH 5", 4}, {"CH 6", 5}, {"Telco", 7}, {"DSP", 15}};
constexpr Item kOutputSources[] = {{"CH 1", 0}, {"CH 2", 1}, {"CH 3", 2},   {"CH 4", 3}, {"CH 5", 4},
                                   {"CH 6", 5}, {"Mic", 6},  {"Telco", 7}, {"DSP", 15}};

// Each row names its widget, caption and the tAudioConfig field it reads and writes. The
// constructor picks rows out by widget name, the combos for the sources group and the sliders for
// the levels group, so the names must match those lookups.
constexpr binding::Row kAudioRows[] = {
    binding::combo_table("cboSpkrSrc", "Speaker Source", QD_FIELD(tAudioConfig, speaker_source), kSpeakerSources, 7,
                         Fallback::written),
    binding::combo_table("cboAudioSrc", "Master Output Source", QD_FIELD(tAudioConfig, output_source), kOutputSources,
                         8, Fallback::written),
    binding::slider("volSpkr", "Speaker Level", QD_FIELD(tAudioConfig, speaker_volume), -31, 0, 31),
    binding::slider("volAudio", "Master Output Level", QD_FIELD(tAudioConfig, output_volume), -31, 0, 31),
    binding::slider("volume_ask", "Hub-Site AFSK Level", QD_FIELD(tAudioConfig, prompt_volume), -31, 0, 31),
    binding::slider("volume_telephone", "Telephone Input Level", QD_FIELD(tAudioConfig, phone_volume), -31, 0, 31),
};
// Pairs each level bar with its position label; a null label makes add_bar put in a blank of the
// same width.
constexpr LevelBar kAudioBars[] = {
    {"volSpkr", "lblVolSpkr"}, {"volAudio", "lblVolAudio"}, {"volume_ask", nullptr}, {"volume_telephone", nullptr}};

constexpr Item kSampleSizes[] = {{"8 bits", 1}, {"16 bits", 2}};
constexpr Item kSampleRates[] = {{"5500 Hz", 5500}, {"8000 Hz", 8000}};

// The first row, volDIG, is built on its own in the constructor and inserted at the top of the WAV
// group; bound_group builds the two combos.
constexpr binding::Row kWavRows[] = {
    binding::slider_negated("volDIG", "File Volume", QD_FIELD(tNicWav, volume), -512, 0),
    binding::combo_table("cbxWavSampleSize", "Sample Size", QD_FIELD(tNicWav, sample_size), kSampleSizes, 0,
                         Fallback::written),
    binding::combo_table("cbxWavSampleRate", "Sample Rate", QD_FIELD(tNicWav, sample_rate), kSampleRates, 1,
                         Fallback::written),
};

// Both return references into the working configuration, so fill and store act on the live
// records.
tAudioConfig& audio_rec() { return config::working_config().audio.rec; }
tNicWav& wav_rec() { return config::working_config().nic.rec.wav; }

// A bar with its position label to the right.
void add_bar(QGroupBox* group, const binding::Row& row, const char* label_name)
{
    auto* line = new QHBoxLayout;
    QWidget* bar = binding::build(row, group);
    bar->setMinimumWidth(200);
    line->addWidget(bar, 1);
    // Bars without a label keep the same length as those with one.
    const int label_width = group->fontMetrics().horizontalAdvance(QStringLiteral("0000"));
    if (label_name) {
        auto* label = make<QLabel>(group, label_name, QStringLiteral("0"));
        label->setFixedWidth(label_width);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(label);
    } else {
        auto* blank = new QLabel(group);
        blank->setFixedWidth(label_width);
        line->addWidget(blank);
    }
    // The row's caption labels the whole line, bar and label together.
    form_of(group)->addRow(QString::fromLatin1(row.label), line);
}

// Finds a row by widget name; a bar naming no row throws logic_error, so a mismatch between the
// tables fails while the page is built.
const binding::Row& row_named(std::span<const binding::Row> rows, const char* name)
{
    for (const binding::Row& r : rows)
        if (QLatin1String(r.widget) == QLatin1String(name))
            return r;
    throw std::logic_error(std::string("no row ") + name);
}

} // namespace

AudioPage::AudioPage(const PageContext& context, QWidget* parent) : Page(context, parent)
{
    auto* column = new QVBoxLayout(body());
    // Only the two source combos go into this group; the sliders from the same rows go into the
    // levels group through add_bar.
    auto* sources = bound_group(this, "grp_audio_sources", QStringLiteral("Audio Sources"), kAudioRows,
                                {"cboSpkrSrc", "cboAudioSrc"});
    // An empty name list gives an empty form, which the add_bar loop fills.
    auto* levels = bound_group(this, "grp_audio_levels", QStringLiteral("Audio Levels"), kAudioRows, {});
    form_of(levels)->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (const LevelBar& b : kAudioBars)
        add_bar(levels, row_named(kAudioRows, b.bar), b.label);
    auto* wav = bound_group(this, "grp_wav", QStringLiteral("Digital Audio (WAV Files)"), kWavRows,
                            {"cbxWavSampleSize", "cbxWavSampleRate"});
    QWidget* file_volume = binding::build(kWavRows[0], wav);
    file_volume->setMinimumWidth(200);
    // Inserted at row 0, so the file volume stands above the sample size and rate.
    form_of(wav)->insertRow(0, QString::fromLatin1(kWavRows[0].label), file_volume);

    btn_program_audio = make<QPushButton>(this, "btn_program_audio", QStringLiteral("Upload Audio Configuration"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btn_program_audio);
    buttons->addStretch(1);

    auto* top = new QHBoxLayout;
    top->addWidget(sources);
    top->addWidget(wav);
    top->addStretch(1);
    column->addLayout(top);
    column->addWidget(levels);
    column->addWidget(new AudioOperationsPanel(ctx_, this));
    column->addLayout(buttons);
    column->addStretch(1);

    // Sliders go to click_volume_gui, which updates the level labels; every other audio widget
    // reads the record back through binding::on_edit.
    binding::connect_rows(*this, kAudioRows, [this](QWidget& sender) {
        if (qobject_cast<QAbstractSlider*>(&sender))
            click_volume_gui(sender);
        else
            binding::on_edit(ctx_.state, [this] { click_audio_cfg_gui(); });
    });
    binding::connect_rows(*this, kWavRows,
                          [this](QWidget&) { binding::on_edit(ctx_.state, [this] { get_wav_cfg_gui(); }); });
    connect(btn_program_audio, &QPushButton::clicked, this,
            [this] { guarded_call("audio upload", [this] { ctx_.transfer.click_program_audio_config(); }); });

    // Registers each page with its show and read-back functions and the bytes of the record its
    // rows cover.
    ctx_.registry.add({ConfigPage::audio, "audio sources and levels", [this] { show_audio_cfg(); },
                       [this] { get_audio_cfg_gui(); },
                       {{this, kAudioRows, [] { return record_bytes(audio_rec()); }}}});
    ctx_.registry.add({ConfigPage::digital_audio, "digital audio", [this] { show_wav_cfg(); },
                       [this] { get_wav_cfg_gui(); }, {{this, kWavRows, [] { return record_bytes(wav_rec()); }}}});
}

void AudioPage::show_audio_cfg()
{
    tAudioConfig& rec = audio_rec();
    // Validation runs before the fill, so the widgets show the validated record.
    audio_config::validate(rec);
    binding::fill(*this, kAudioRows, record_bytes(rec));
    // After fill has set the bar positions, the level labels are brought in line with them.
    show_levels(*this, kAudioBars);
}

void AudioPage::get_audio_cfg_gui()
{
    auto& audio = config::working_config().audio;
    binding::read_back_record(ctx_.state, audio.rec, audio.modified, [&] {
        binding::store(*this, kAudioRows, record_bytes(audio.rec));
        // After the widgets are stored, level is reset from a defaulted record, so this tab never
        // changes it; validation follows.
        tAudioConfig defaults{};
        audio_config::set_defaults(defaults);
        audio.rec.level = defaults.level;
        audio_config::validate(audio.rec);
    });
    // The stored values go back on the widgets, so the screen shows what validation kept.
    binding::show_stored(*this, kAudioRows, record_bytes(audio.rec));
}

void AudioPage::click_audio_cfg_gui()
{
    // Nothing is read back while the state blocks edits.
    if (ctx_.state.edits_blocked())
        return;
    get_audio_cfg_gui();
}

void AudioPage::click_volume_gui(QWidget& sender)
{
    auto* bar = qobject_cast<QAbstractSlider*>(&sender);
    if (!bar)
        return;
    // Only a move that level_moved reports leads to a read-back.
    const bool moved = level_moved(*this, *bar, kAudioBars);
    if (moved && !ctx_.state.edits_blocked())
        get_audio_cfg_gui();
}

void AudioPage::show_wav_cfg()
{
    // Held for the whole fill, so the widget changes it makes are meant not to run the edit
    // handlers and call get_wav_cfg_gui.
    const binding::QueryScope quiet_handlers(ctx_.state);
    tNicWav& rec = wav_rec();
    nic_config::validate_wav(rec);
    binding::fill(*this, kWavRows, record_bytes(rec));
}

void AudioPage::get_wav_cfg_gui()
{
    auto& nic = config::working_config().nic;
    binding::read_back(ctx_.state, record_bytes(nic.rec.wav), nic.modified, [&] {
        binding::store(*this, kWavRows, record_bytes(nic.rec.wav));
        // Validated after the store, before show_stored puts the result back on the widgets.
        nic_config::validate_wav(nic.rec.wav);
    });
    binding::show_stored(*this, kWavRows, record_bytes(nic.rec.wav));
}

} // namespace qdeck
