#pragma once
// The Utilities page's device commands: abort and reset, the four output test
// panels with their start/stop buttons, and the about panel.

#include "ops/device_tests.h"

#include <QObject>

class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace qdeck {

struct PageContext;

// Bit i set when item i of a check list is checked; 0 for a control that is
// no check list or one of more than 32 items.
uint32_t checklist_mask(const QWidget* control);

class UtilityTests final : public QObject {
    Q_OBJECT

public:
    // Builds its widgets onto `page`: the button panels into `buttons`, the
    // test and about panels into `panels`.
    UtilityTests(const PageContext& context, QWidget* page, QBoxLayout* buttons, QBoxLayout* panels);

    void btnAbortClick(QObject* sender);
    void btnUtilAClick(QObject* sender);
    void btnTestCGClick(QObject* sender);
    void click_gpo_test(QObject* sender);
    void click_ask_cal(QObject* sender);
    void btnAboutClick(QObject* sender);

    // The three button panels, hidden while a test panel is open.
    void show_button_panels(bool shown);
    bool test_panel_open() const;
    QWidget* button_panel(int n) const; // 1..3

private:
    struct Panel {
        device_tests::TestPanel kind;
        QGroupBox* box = nullptr;
        QPushButton* open = nullptr;
        QPushButton* start = nullptr;
        QPushButton* close = nullptr;
        const char* start_caption = "";
        const char* running_caption = "";
    };
    void build_panels(QWidget* page, QBoxLayout* panels);
    void build_about(QWidget* page, QBoxLayout* panels);
    // The one pattern of the four panels; `sender` tells which button.
    void panel_click(Panel& p, QObject* sender);
    device_tests::Bytes start_payload(const Panel& p) const;
    static bool running(const QPushButton* start);
    static void set_running(Panel& p, bool on);

    const PageContext& ctx_;
    QWidget* panel_utils[3] = {};
    QPushButton* btnAbort = nullptr;
    QPushButton* btnReset = nullptr;
    QPushButton* btnAbout = nullptr;
    QPushButton* btnAboutOK = nullptr;
    QGroupBox* pnlAbout = nullptr;
    QLabel* lblAbout = nullptr;
    QLabel* lblAboutDevice = nullptr;
    Panel audio_, cg_, gpo_, calibration_;
    QButtonGroup* radAudioTest = nullptr;
    QListWidget* cbsATTLs = nullptr;
    QButtonGroup* radCGtest = nullptr;
    QLineEdit* edCGtest = nullptr;
    QComboBox* cbxTCGadr = nullptr;
    QCheckBox* cbTCGaudio = nullptr;
    QCheckBox* cb_test_ask = nullptr;
    QListWidget* cbsCGtest = nullptr;
    QListWidget* cb_list_gpo_test = nullptr;
    QListWidget* cb_list_exp_gpo_test = nullptr;
    QCheckBox* cb_enable_test_ask = nullptr;
};

} // namespace qdeck
