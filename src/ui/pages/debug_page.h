#pragma once
// The Debug tab: the terminal of the device link's traffic and its switches.

#include "ui/pages/page.h"

#include <QString>

#include <string>
#include <vector>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimer;

namespace qdeck {

struct FlashTabHost;
class FlashSrecordPanel;

inline constexpr int kTerminalLines = 2000;   // the terminal memo keeps this many lines
inline constexpr int kTerminalRepaintMs = 50; // gathered text waits this long for a shown memo
inline constexpr qsizetype kTerminalPendingChars = 1 << 20; // a hidden memo takes its text beyond this

class DebugPage final : public Page {
    Q_OBJECT

public:
    DebugPage(const PageContext& context, QWidget* parent);

    // "Display Transmit" and "Display Receive".
    bool display_transmit() const;
    bool display_receive() const;
    // A new line, and text joined onto the last line. Both only gather the
    // text: it reaches a shown memo at the next repaint, at most
    // kTerminalRepaintMs later, and a hidden one when it is shown, so that a
    // busy link pays for one layout per repaint, not per line.
    void terminal_line(const std::string& text);
    void terminal_append(const std::string& text);
    // "Display Terminal" follows the wait dialog's "Enable Terminal".
    void show_terminal_enabled(bool enabled);
    void clear_terminal();
    void repaint_terminal();
    // From now on every line is kept beside the memo, which shows only its
    // newest kTerminalLines, until they are taken: a run's log holds the
    // whole run.
    void keep_terminal_lines();
    // The terminal's lines: the memo's, and every one kept since
    // keep_terminal_lines(); the keeping ends.
    std::vector<std::string> take_terminal_lines();
    // The gathered text into the memo now, its last lines' starts in sight.
    void flush_terminal();
    void show_first_tab();

    // The FLASH tab: its panels stand in two columns, each panel below the
    // ones added before it in the same column.
    enum class FlashColumn { left, right };
    QWidget* flash_tab() const { return tab_flash; }
    void add_flash_panel(QWidget* panel, FlashColumn column);

    // The terminal tab's commands.
    void btnQRYClick(QObject* sender);
    void click_debug_command(QObject* sender);
    void btnTermClick();
    void btnClearTermClick();
    void btnSaveTermClick();
    void cbENtermClick();
    void cbTXdspClick();
    // The FLASH tab's network-board file put.
    void Button5Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void gathered();
    void memo_shown();
    void build_terminal_controls();
    void build_terminal_commands(QBoxLayout* layout);
    void connect_terminal_commands();
    void build_flash_tab();
    // Each section of the FLASH tab builds itself in a file of its own
    // (debug_page_flash_<section>.cpp) and places its panel by add_flash_panel.
    void build_flash_service();
    void build_flash_srecord();
    void build_flash_nic_audio();
    FlashTabHost flash_tab_host(); // what the FLASH tab's panels reach of this page

    QTabWidget* tab_ctl_debug = nullptr;
    QWidget* tab_flash = nullptr;
    QGridLayout* flash_grid = nullptr;
    QPlainTextEdit* mmoRXtx = nullptr;
    QString pending_;               // gathered for the memo since the last repaint
    bool pending_new_line_ = false; // the gathered text starts a line of its own
    int pending_lines_ = 0;
    bool keeping_ = false;  // every line goes to kept_ too
    std::string kept_;      // the lines kept, '\n' between them
    bool kept_empty_ = true; // no line yet (an empty first line is one)
    bool text_pending() const { return !pending_.isEmpty() || pending_new_line_; }
    bool text_while_hidden_ = false; // shown next time from the newest lines
    bool follow_newest_ = true;      // the memo shows its last line
    QTimer* repaint_timer_ = nullptr;
    FlashSrecordPanel* srecord_panel_ = nullptr; // holds the S-record lines "Clear Screen" drops
    QCheckBox* cbTXdsp = nullptr;
    QCheckBox* cbRXdsp = nullptr;
    QCheckBox* cbENterm = nullptr;
    bool en_term_busy_ = false; // the echo switches' handlers, not calling each other in a loop
    bool tx_dsp_busy_ = false;
    QLineEdit* edTerm = nullptr;
    QSpinBox* spnStartCode = nullptr;
    QSpinBox* spnEndCode = nullptr;
    QSpinBox* spnTest = nullptr;
    QComboBox* cboQRY = nullptr;
    QPushButton* btnQRY = nullptr;
    QComboBox* cboTest = nullptr;
    QPushButton* btnTesting = nullptr;
    QPushButton* btnEPreset = nullptr;
    QPushButton* btnBLdr = nullptr;
    QPushButton* btnTerm = nullptr;
    QPushButton* btnClearTerm = nullptr;
    QPushButton* btnSaveTerm = nullptr;
    QPushButton* btnEraseAmap = nullptr;
    QCheckBox* cbAFLASHraw = nullptr;
    QPushButton* Button5 = nullptr;
};

} // namespace qdeck
