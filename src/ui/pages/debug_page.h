#pragma once
// The Debug tab: the terminal of the device link's traffic and its switches.

#include "ui/pages/page.h"

#include <string>

class QCheckBox;
class QPlainTextEdit;
class QTabWidget;

namespace qdeck {

inline constexpr int kTerminalLines = 2000; // the terminal memo keeps this many lines

class DebugPage final : public Page {
    Q_OBJECT

public:
    DebugPage(const PageContext& context, QWidget* parent);

    // "Display Transmit" and "Display Receive".
    bool display_transmit() const;
    bool display_receive() const;
    // A new line, and text joined onto the last line.
    void terminal_line(const std::string& text);
    void terminal_append(const std::string& text);
    // "Display Terminal" follows the wait dialog's "Enable Terminal".
    void show_terminal_enabled(bool enabled);
    void clear_terminal();
    void repaint_terminal();
    void show_first_tab();

private:
    void build_terminal_controls();

    QTabWidget* tab_ctl_debug = nullptr;
    QPlainTextEdit* mmoRXtx = nullptr;
    QCheckBox* cbTXdsp = nullptr;
    QCheckBox* cbRXdsp = nullptr;
    QCheckBox* cbENterm = nullptr;
};

} // namespace qdeck
