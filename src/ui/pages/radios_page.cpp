// The Radios tab over the receiver entries of the audio record.
#include "ui/pages/radios_page.h"

#include "config/working_config.h"
#include "link/config_transfer.h"
#include "ui/bind/page_registry.h"
#include "ui/bind/read_back.h"
#include "ui/bind/widget_helpers.h"
#include "ui/guarded_call.h"
#include "ui/pages/bound_groups.h"
#include "ui/pages/radio_tuning.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <string>

namespace qdeck {

using binding::make;

namespace {

// A button's id equals its item index, so id 2 is kBoardRadio.
constexpr const char* kBoardItems[] = {"Not Installed", "Baseband Audio Input Board", "Radio Receiver Board"};
constexpr const char* kNoaaItems[] = {"162.400 MHz", "162.425 MHz", "162.450 MHz", "162.475 MHz",
                                      "162.500 MHz", "162.525 MHz", "162.550 MHz"};
static_assert(std::size(kNoaaItems) == kNoaaChannels);
// The entry each board's type is read from: entry 1 for board 1, entry 4 for board 2.
constexpr int kBoardEntry[] = {0, 3};

// For example, named("pnlRadio", 3) gives "pnlRadio3".
std::string named(const char* stem, int n) { return stem + std::to_string(n); }

tAudioConfig& audio_rec() { return config::working_config().audio.rec; }

// Sets the defaults on a fresh record and copies entry r, so each entry that is read back starts
// from the default values.
tReceiverEntry default_entry(int r)
{
    tAudioConfig defaults{};
    audio_config::set_defaults(defaults);
    return defaults.receivers[r];
}

} // namespace

RadiosPage::RadiosPage(const PageContext& context, QWidget* parent) : Page(context, parent)
{
    auto* column = new QVBoxLayout(body());
    auto* grid = new QGridLayout;
    for (int b = 0; b < 2; ++b) {
        build_board(b);
        grid->addWidget(boards_[b].group, 0, b);
    }
    for (int r = 0; r < kReceivers; ++r) {
        build_receiver(r);
        // Receivers 1 and 2 sit in column 0 under board 1, and receivers 3 and 4 in column 1 under
        // board 2. For example, r = 2 goes to row 1, column 1.
        grid->addWidget(rx_[r].panel, 1 + r % 2, r / 2);
    }
    column->addLayout(grid);
    btn_program_radio = make<QPushButton>(this, "btn_program_radio", QStringLiteral("Upload Radio Configuration"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btn_program_radio);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);

    connect(btn_program_radio, &QPushButton::clicked, this,
            [this] { guarded_call("radio upload", [this] { ctx_.transfer.click_program_radio_config(); }); });
    // The receivers' handlers write the record as they go: the save of changed
    // sections reads back the audio page's sources and levels, not the receivers.
    ctx_.registry.add({ConfigPage::audio, "radios",
                       [this] {
                           // 0 selects all four receivers and all four panels.
                           show_radio_cfg(0);
                           enable_radio_panels(0);
                       },
                       {},
                       {}});
}

void RadiosPage::build_board(int b)
{
    Board& board = boards_[b];
    board.group = make<QGroupBox>(this, named("radAudio", b + 1).c_str());
    board.group->setTitle(QStringLiteral("Expansion Board %1").arg(b + 1));
    board.items = new QButtonGroup(board.group);
    auto* items = new QVBoxLayout(board.group);
    // Ids are item indexes, so checkedId gives the board type directly.
    for (int i = 0; i < int(std::size(kBoardItems)); ++i) {
        auto* button = new QRadioButton(QString::fromLatin1(kBoardItems[i]), board.group);
        board.items->addButton(button, i);
        items->addWidget(button);
    }
    // b is captured so the handler passes this board's own group, which click_radio_cfg_mode maps
    // back to the board.
    connect(board.items, &QButtonGroup::idClicked, this, [this, b] {
        guarded_call("board type", [&] { click_radio_cfg_mode(*boards_[b].group); });
    });
}

void RadiosPage::build_receiver(int r)
{
    const int n = r + 1;
    Receiver& rx = rx_[r];
    rx.panel = make<QGroupBox>(this, named("pnlRadio", n).c_str());
    rx.panel->setTitle(QStringLiteral("Receiver %1").arg(n));
    auto* line = new QHBoxLayout(rx.panel);
    auto* bands = new QButtonGroup(rx.panel);
    const auto band_button = [&](const char* stem, const char* caption) {
        auto* b = make<QToolButton>(rx.panel, named(stem, n).c_str(), QString::fromLatin1(caption));
        b->setCheckable(true);
        // Each band button is at least as wide as "NOAA" plus 16 pixels, so all three buttons come
        // out the same width.
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("NOAA")) + 16);
        bands->addButton(b);
        line->addWidget(b);
        return b;
    };
    rx.am = band_button("spdAM", "AM");
    rx.fm = band_button("spdFM", "FM");
    rx.noaa = band_button("spdNOAA", "NOAA");
    line->addSpacing(12);
    // One box holds kHz for AM and whole MHz for FM; show_band sets its range and step for the
    // band.
    rx.tuning = make<QSpinBox>(rx.panel, named("spnAM", n).c_str());
    rx.dot = new QLabel(QStringLiteral("."), rx.panel);
    rx.tenth = make<QSpinBox>(rx.panel, named("spnFM", n).c_str());
    // lowest_fm_tenth later raises the lower bound to 5 at 87 MHz.
    rx.tenth->setRange(0, 9);
    rx.unit = new QLabel(rx.panel);
    rx.channel = make<QComboBox>(rx.panel, named("cbxNOAA", n).c_str());
    for (const char* item : kNoaaItems)
        rx.channel->addItem(QString::fromLatin1(item));
    // All the tuning widgets share one line, and show_band hides the ones the current band does
    // not use.
    for (QWidget* w : std::initializer_list<QWidget*>{rx.tuning, rx.dot, rx.tenth, rx.unit, rx.channel})
        line->addWidget(w);
    line->addStretch(1);

    // Each closure captures its own sender, so click_radio_cfg_gui can find the receiver from the
    // widget's parent.
    const auto handler = [this](QWidget* sender) {
        return [this, sender] { guarded_call("receiver", [&] { click_radio_cfg_gui(*sender); }); };
    };
    for (QToolButton* b : {rx.am, rx.fm, rx.noaa})
        connect(b, &QToolButton::clicked, this, handler(b));
    // valueChanged also fires on setValue, which is why the fills block these boxes' signals.
    connect(rx.tuning, &QSpinBox::valueChanged, this, handler(rx.tuning));
    connect(rx.tenth, &QSpinBox::valueChanged, this, handler(rx.tenth));
    connect(rx.channel, &QComboBox::activated, this, handler(rx.channel));
}

// For example, n = 3 gives {2, 2}, while 0 or any other number outside 1 to 4 gives {0, 3}.
std::pair<int, int> RadiosPage::range_of(int n)
{
    if (n >= 1 && n <= kReceivers)
        return {n - 1, n - 1};
    return {0, kReceivers - 1};
}

// Board 0's type is kept in entry 0 and board 1's in entry 3.
uint8_t& RadiosPage::board_type(int b) { return audio_rec().receivers[kBoardEntry[b]].installed; }

// checkedId is -1 while no button is checked, which reads as item 0, "Not Installed".
int RadiosPage::board_item(int b) const { return std::max(boards_[b].items->checkedId(), 0); }

// This relies on every receiver widget being a direct child of its panel. It returns 1 to 4, or 0
// for a sender from no panel.
int RadiosPage::receiver_of(const QWidget& sender) const
{
    for (int r = 0; r < kReceivers; ++r)
        if (sender.parentWidget() == rx_[r].panel)
            return r + 1;
    return 0;
}

void RadiosPage::show_band(Receiver& rx, uint8_t band)
{
    rx.am->setChecked(band == kBandAM);
    rx.fm->setChecked(band == kBandFM);
    rx.noaa->setChecked(band == kBandNOAA);
    // The bands use the boxes differently: AM uses the tuning box only, FM adds the dot and the
    // tenths, and NOAA uses only the channel list.
    rx.tuning->setVisible(band != kBandNOAA);
    rx.dot->setVisible(band == kBandFM);
    rx.tenth->setVisible(band == kBandFM);
    rx.unit->setVisible(band != kBandNOAA);
    rx.unit->setText(band == kBandFM ? QStringLiteral("MHz") : QStringLiteral("KHz"));
    rx.channel->setVisible(band == kBandNOAA);
    if (band == kBandFM) {
        rx.tuning->setRange(kFmLowMHz, kFmHighMHz);
        rx.tuning->setSingleStep(1);
    } else {
        // NOAA also takes the AM range, though its tuning box is hidden.
        rx.tuning->setRange(kAmLowKHz, kAmHighKHz);
        rx.tuning->setSingleStep(kAmStepKHz);
    }
    // The checked band's button is drawn in bold.
    for (QToolButton* b : {rx.am, rx.fm, rx.noaa}) {
        QFont f = b->font();
        f.setBold(b->isChecked());
        b->setFont(f);
    }
}

void RadiosPage::show_receiver(int r)
{
    Receiver& rx = rx_[r];
    const tReceiverEntry& e = audio_rec().receivers[r];
    // The blockers keep the fill from running the edit handlers, which would otherwise read
    // half-filled boxes back into the record.
    const QSignalBlocker q1(rx.tuning), q2(rx.tenth), q3(rx.channel);
    show_band(rx, e.band);
    const RadioTuning t = tuning_of(e.band, e.channel);
    rx.tuning->setValue(e.band == kBandFM ? t.fm_mhz : t.am_khz);
    // The tenth range is set before the value so that a floor left over from 87 MHz cannot clamp
    // the new value. For example, at 88.0 the tenth would otherwise be held at 5.
    rx.tenth->setRange(lowest_fm_tenth(t.fm_mhz), 9);
    rx.tenth->setValue(t.fm_tenth);
    rx.channel->setCurrentIndex(t.noaa_item);
}

void RadiosPage::show_radio_cfg(int n)
{
    audio_config::validate(audio_rec());
    const auto [first, last] = range_of(n);
    for (int r = first; r <= last; ++r) {
        // Receivers 0 and 1 belong to board 0, and receivers 2 and 3 to board 1.
        const int b = r / 2;
        // button returns null for an id outside 0 to 2, and in that case the board's selection
        // stays as it was.
        if (QAbstractButton* item = boards_[b].items->button(board_type(b)))
            item->setChecked(true);
        show_receiver(r);
    }
}

void RadiosPage::enable_radio_panels(int n)
{
    // The ranges are: n = 0 gives panels 0 to 3, n = 1 or 2 gives 0 to 1, and n = 3 or 4 gives 2
    // to 3.
    const int first = n == 0 || n <= 2 ? 0 : 2;
    const int last = n == 0 || n >= 3 ? kReceivers - 1 : 1;
    for (int r = first; r <= last; ++r)
        rx_[r].panel->setEnabled(board_type(r / 2) == kBoardRadio);
}

void RadiosPage::get_radio_cfg_gui(int n)
{
    auto& audio = config::working_config().audio;
    binding::read_back_record(ctx_.state, audio.rec, audio.modified, [&] {
        const auto [first, last] = range_of(n);
        for (int r = first; r <= last; ++r) {
            const Receiver& rx = rx_[r];
            tReceiverEntry e = default_entry(r);
            // The installed type comes from the board group on screen, not from the record.
            e.installed = uint8_t(board_item(r / 2));
            if (e.installed == kBoardRadio) {
                // AM is taken when neither FM nor NOAA is checked.
                e.band = rx.fm->isChecked() ? kBandFM : rx.noaa->isChecked() ? kBandNOAA : kBandAM;
                RadioTuning t;
                t.am_khz = rx.tuning->value();
                // Both fields take the same box; code_of reads only the one that belongs to the
                // band.
                t.fm_mhz = rx.tuning->value();
                t.fm_tenth = rx.tenth->value();
                t.noaa_item = rx.channel->currentIndex();
                // For example, FM with 88 and 7 gives 887 - 875 = 12.
                e.channel = code_of(e.band, t);
            }
            // An entry whose board is not a radio board keeps the default band and channel.
            audio.rec.receivers[r] = e;
        }
        audio_config::validate(audio.rec);
    });
}

void RadiosPage::click_radio_cfg_mode(QWidget& sender)
{
    if (ctx_.state.edits_blocked())
        return;
    // Any sender other than board 2's group counts as board 1.
    const int b = &sender == boards_[1].group ? 1 : 0;
    auto& audio = config::working_config().audio;
    const uint8_t item = uint8_t(board_item(b));
    // Both entries take the item, so a change of either is a change.
    if (audio.rec.receivers[2 * b].installed != item || audio.rec.receivers[2 * b + 1].installed != item)
        audio.modified = true;
    // Both entries of board b hold the type, although board_type reads it from only one of them.
    audio.rec.receivers[2 * b].installed = item;
    audio.rec.receivers[2 * b + 1].installed = item;
    // 2b + 1 is 1 or 3, which enables the panels of receivers 1 and 2 or 3 and 4.
    enable_radio_panels(2 * b + 1);
    // The changed state is flagged whenever the section is marked modified, which includes changes
    // made by earlier edits.
    if (audio.modified) {
        ctx_.state.config_changed = true;
        ctx_.state.show_changed_indicator(true);
    }
}

void RadiosPage::click_radio_cfg_gui(QWidget& sender)
{
    if (ctx_.state.edits_blocked())
        return;
    // Only band buttons, spin boxes and the channel list lead to a read-back.
    if (!qobject_cast<QToolButton*>(&sender) && !qobject_cast<QSpinBox*>(&sender) &&
        !qobject_cast<QComboBox*>(&sender))
        return;
    const int n = receiver_of(sender);
    if (n == 0)
        return;
    Receiver& rx = rx_[n - 1];
    // Moving FM to 87 MHz raises the tenth's floor, and setRange can move the value itself. For
    // example, a tenth of 2 becomes 5 without a signal, so 87.5 is read back.
    if (&sender == rx.tuning && rx.fm->isChecked()) {
        const QSignalBlocker quiet(rx.tenth);
        rx.tenth->setRange(lowest_fm_tenth(rx.tuning->value()), 9);
    }
    const bool band_button = qobject_cast<QToolButton*>(&sender) != nullptr;
    if (band_button) {
        // The boxes of the new band start at its first channel.
        const QSignalBlocker q1(rx.tuning), q2(rx.tenth), q3(rx.channel);
        const uint8_t band = rx.fm->isChecked() ? kBandFM : rx.noaa->isChecked() ? kBandNOAA : kBandAM;
        const tReceiverEntry& e = audio_rec().receivers[n - 1];
        // Clicking the band that is already stored leaves the boxes as they are. A new band starts
        // at code 0, which is 520 kHz, 87.5 MHz or the first NOAA item.
        if (e.band != band) {
            const RadioTuning t = tuning_of(band, 0);
            show_band(rx, band);
            rx.tuning->setValue(band == kBandFM ? t.fm_mhz : t.am_khz);
            rx.tenth->setRange(lowest_fm_tenth(t.fm_mhz), 9);
            rx.tenth->setValue(t.fm_tenth);
            rx.channel->setCurrentIndex(t.noaa_item);
        }
    }
    // Only receiver n is rebuilt from its boxes.
    get_radio_cfg_gui(n);
    // After a band change, the receiver and its board are redrawn from the validated record.
    if (band_button)
        show_radio_cfg(n);
}

} // namespace qdeck
