#pragma once
// The Radios tab: the two expansion boards and their four receivers, and the
// upload of the receiver settings alone.

#include "ui/pages/page.h"

#include <array>
#include <cstdint>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace qdeck {

class RadiosPage final : public Page {
    Q_OBJECT

public:
    RadiosPage(const PageContext& context, QWidget* parent);

    // Receiver 1..4, or 0 for all four.
    void show_radio_cfg(int n);
    void enable_radio_panels(int n);
    void get_radio_cfg_gui(int n);
    // A board group (radAudio1, radAudio2) changed.
    void click_radio_cfg_mode(QWidget& sender);
    // A band button, tuning box or channel list of a receiver changed.
    void click_radio_cfg_gui(QWidget& sender);

    static constexpr int kReceivers = 4;

private:
    struct Receiver {
        QGroupBox* panel = nullptr; // pnlRadio<n>
        QToolButton* am = nullptr;
        QToolButton* fm = nullptr;
        QToolButton* noaa = nullptr;
        QSpinBox* tuning = nullptr; // spnAM<n>: kHz for AM, whole MHz for FM
        QLabel* dot = nullptr;
        QSpinBox* tenth = nullptr;  // spnFM<n>
        QLabel* unit = nullptr;
        QComboBox* channel = nullptr; // cbxNOAA<n>
    };
    struct Board {
        QGroupBox* group = nullptr; // radAudio<n>
        QButtonGroup* items = nullptr;
    };

    void build_board(int b);
    void build_receiver(int r);
    void show_receiver(int r);
    void show_band(Receiver& rx, uint8_t band);
    // Which receivers `n` names: [first, last] as indexes 0..3.
    static std::pair<int, int> range_of(int n);
    int board_item(int b) const;
    uint8_t& board_type(int b); // the entry that keeps the board's type
    int receiver_of(const QWidget& sender) const;

    std::array<Board, 2> boards_{};
    std::array<Receiver, kReceivers> rx_{};
    QPushButton* btn_program_radio = nullptr;
};

} // namespace qdeck
