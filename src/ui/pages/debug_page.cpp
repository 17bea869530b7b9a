#include "ui/pages/debug_page.h"

#include "ui/bind/widget_helpers.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QVBoxLayout>

namespace qdeck {

using binding::latin1;
using binding::make;

namespace {

QCheckBox* check_box(QWidget* parent, const char* name, const char* text, bool checked)
{
    auto* box = make<QCheckBox>(parent, name, QString::fromLatin1(text));
    box->setChecked(checked);
    return box;
}

} // namespace

DebugPage::DebugPage(const PageContext& context, QWidget* parent) : Page(context, parent)
{
    tab_ctl_debug = make<QTabWidget>(this, "tab_ctl_debug");
    auto* layout = new QVBoxLayout(body());
    layout->addWidget(tab_ctl_debug);
    build_terminal_controls();
    build_flash_tab();
}

void DebugPage::build_terminal_controls()
{
    auto* page = make<QWidget>(tab_ctl_debug, "tab_terminal");
    auto* layout = new QVBoxLayout(page);
    mmoRXtx = make<QPlainTextEdit>(page, "mmoRXtx");
    mmoRXtx->setReadOnly(true);
    mmoRXtx->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmoRXtx->setMaximumBlockCount(kTerminalLines);
    layout->addWidget(mmoRXtx, 1);
    build_terminal_commands(layout);
    auto* switches = new QHBoxLayout;
    cbENterm = check_box(page, "cbENterm", "Display Terminal", false);
    cbTXdsp = check_box(page, "cbTXdsp", "Display Transmit", true);
    cbRXdsp = check_box(page, "cbRXdsp", "Display Receive", true);
    for (QCheckBox* box : {cbENterm, cbTXdsp, cbRXdsp})
        switches->addWidget(box);
    switches->addStretch(1);
    layout->addLayout(switches);
    tab_ctl_debug->addTab(page, QStringLiteral("Terminal"));
    connect_terminal_commands();
}

bool DebugPage::display_transmit() const { return cbTXdsp->isChecked(); }
bool DebugPage::display_receive() const { return cbRXdsp->isChecked(); }

namespace {

// New text keeps the start of the lines in sight.
void show_line_starts(QPlainTextEdit& memo) { memo.horizontalScrollBar()->setValue(0); }

} // namespace

void DebugPage::terminal_line(const std::string& text)
{
    mmoRXtx->appendPlainText(latin1(text));
    show_line_starts(*mmoRXtx);
}

void DebugPage::terminal_append(const std::string& text)
{
    QTextCursor end(mmoRXtx->document());
    end.movePosition(QTextCursor::End);
    end.insertText(latin1(text));
    show_line_starts(*mmoRXtx);
}

void DebugPage::show_terminal_enabled(bool enabled)
{
    if (cbENterm->isChecked() != enabled)
        cbENterm->setChecked(enabled);
}

void DebugPage::clear_terminal() { mmoRXtx->clear(); }
void DebugPage::repaint_terminal() { mmoRXtx->repaint(); }

void DebugPage::show_first_tab()
{
    if (tab_ctl_debug->count())
        tab_ctl_debug->setCurrentIndex(0);
}

} // namespace qdeck
