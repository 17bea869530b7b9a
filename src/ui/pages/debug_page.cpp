#include "ui/pages/debug_page.h"

#include "ui/bind/widget_helpers.h"
#include "ui/guarded_call.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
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
    repaint_timer_ = new QTimer(this);
    repaint_timer_->setSingleShot(true);
    repaint_timer_->setInterval(kTerminalRepaintMs);
    connect(repaint_timer_, &QTimer::timeout, this, [this] { guarded_call("terminal", [this] { flush_terminal(); }); });
    // The memo follows its newest line while it shows it, also when its size
    // settles after it is shown.
    QScrollBar* down = mmoRXtx->verticalScrollBar();
    connect(down, &QScrollBar::valueChanged, this,
            [this, down](int value) { follow_newest_ = value == down->maximum(); });
    connect(down, &QScrollBar::rangeChanged, this, [this, down](int, int maximum) {
        guarded_call("terminal", [&] {
            if (follow_newest_)
                down->setValue(maximum);
        });
    });
    layout->addWidget(mmoRXtx, 1);
    build_terminal_commands(layout);
    auto* switches = new QHBoxLayout;
    // All three off, as the wait dialog's "Enable Terminal" starts: the
    // display switches keep "Display Terminal" ticked exactly while one of
    // them is, and the link copies "Enable Terminal" onto it.
    cbENterm = check_box(page, "cbENterm", "Display Terminal", false);
    cbTXdsp = check_box(page, "cbTXdsp", "Display Transmit", false);
    cbRXdsp = check_box(page, "cbRXdsp", "Display Receive", false);
    for (QCheckBox* box : {cbENterm, cbTXdsp, cbRXdsp})
        switches->addWidget(box);
    switches->addStretch(1);
    layout->addLayout(switches);
    tab_ctl_debug->addTab(page, QStringLiteral("Terminal"));
    connect(tab_ctl_debug, &QTabWidget::currentChanged, this,
            [this] { guarded_call("terminal", [this] { memo_shown(); }); });
    connect_terminal_commands();
}

bool DebugPage::display_transmit() const { return cbTXdsp->isChecked(); }
bool DebugPage::display_receive() const { return cbRXdsp->isChecked(); }

void DebugPage::terminal_line(const std::string& text)
{
    if (pending_.isEmpty() && !pending_new_line_)
        pending_new_line_ = true;
    else
        pending_ += QLatin1Char('\n');
    pending_ += latin1(text);
    ++pending_lines_;
    if (keeping_) {
        if (!kept_empty_)
            kept_ += '\n';
        kept_ += text;
        kept_empty_ = false;
    }
    gathered();
}

void DebugPage::terminal_append(const std::string& text)
{
    if (text.empty())
        return;
    pending_ += latin1(text);
    if (keeping_) {
        kept_ += text;
        kept_empty_ = false;
    }
    gathered();
}

// A shown memo takes the gathered text at the next repaint; a hidden one
// when it is shown, as laying out text nobody sees would slow the link.
void DebugPage::gathered()
{
    // Beyond what the memo keeps, or much text, waiting longer only costs memory.
    if (pending_lines_ >= kTerminalLines || pending_.size() >= kTerminalPendingChars)
        flush_terminal();
    else if (mmoRXtx->isVisible() && !repaint_timer_->isActive())
        repaint_timer_->start();
}

void DebugPage::flush_terminal()
{
    repaint_timer_->stop();
    if (!text_pending())
        return;
    if (!mmoRXtx->isVisible())
        text_while_hidden_ = true;
    const bool at_bottom = follow_newest_;
    QTextDocument& document = *mmoRXtx->document();
    QTextCursor end(&document);
    end.movePosition(QTextCursor::End);
    end.beginEditBlock();
    if (pending_new_line_ && !document.isEmpty())
        end.insertBlock();
    end.insertText(pending_);
    end.endEditBlock();
    pending_.clear();
    pending_new_line_ = false;
    pending_lines_ = 0;
    // The operator reads the newest lines from their start.
    if (at_bottom)
        mmoRXtx->verticalScrollBar()->setValue(mmoRXtx->verticalScrollBar()->maximum());
    mmoRXtx->horizontalScrollBar()->setValue(0);
}

void DebugPage::showEvent(QShowEvent* event)
{
    Page::showEvent(event);
    memo_shown();
}

// Text that came while the memo was hidden (its page or its tab) shows as
// text that comes while it is shown does: the newest lines, from their start.
void DebugPage::memo_shown()
{
    if (!mmoRXtx->isVisible())
        return;
    if (text_pending())
        text_while_hidden_ = true;
    flush_terminal();
    if (!text_while_hidden_)
        return;
    text_while_hidden_ = false;
    follow_newest_ = true;
    mmoRXtx->verticalScrollBar()->setValue(mmoRXtx->verticalScrollBar()->maximum());
    mmoRXtx->horizontalScrollBar()->setValue(0);
}

void DebugPage::show_terminal_enabled(bool enabled)
{
    if (cbENterm->isChecked() != enabled)
        cbENterm->setChecked(enabled);
}

void DebugPage::clear_terminal()
{
    repaint_timer_->stop();
    pending_.clear();
    pending_new_line_ = false;
    pending_lines_ = 0;
    mmoRXtx->clear();
    kept_.clear();
    kept_empty_ = true;
}

void DebugPage::keep_terminal_lines()
{
    flush_terminal();
    kept_ = binding::to_latin1(mmoRXtx->toPlainText());
    kept_empty_ = mmoRXtx->document()->isEmpty();
    keeping_ = true;
}

std::vector<std::string> DebugPage::take_terminal_lines()
{
    flush_terminal();
    std::string text = keeping_ ? std::move(kept_) : binding::to_latin1(mmoRXtx->toPlainText());
    keeping_ = false;
    kept_.clear();
    kept_empty_ = true;
    std::vector<std::string> lines;
    for (size_t from = 0;;) {
        const size_t end = text.find('\n', from);
        lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos)
            return lines;
        from = end + 1;
    }
}

// The memo repaints itself once the gathered text is in; a repaint asked
// for while lines keep coming waits for the next turn of the timer.
void DebugPage::repaint_terminal()
{
    if (mmoRXtx->isVisible() && !repaint_timer_->isActive() && text_pending())
        repaint_timer_->start();
}

void DebugPage::show_first_tab()
{
    if (tab_ctl_debug->count())
        tab_ctl_debug->setCurrentIndex(0);
}

} // namespace qdeck
