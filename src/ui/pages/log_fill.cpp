#include "ui/pages/log_fill.h"

#include "ui/guarded_call.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

namespace qdeck {

namespace {

// Where a piece may end: after its last line feed, else anywhere but between
// a CR and the LF that may follow it.
size_t cut_of(const std::string& text, bool at_end_of_file)
{
    if (at_end_of_file)
        return text.size();
    const size_t line_end = text.rfind('\n');
    if (line_end != std::string::npos)
        return line_end + 1;
    return !text.empty() && text.back() == '\r' ? text.size() - 1 : text.size();
}

} // namespace

LogFill::LogFill(QPlainTextEdit& memo) : QObject(&memo), memo_(memo)
{
    next_.setSingleShot(true);
    next_.setInterval(0);
    connect(&next_, &QTimer::timeout, this, [this] {
        guarded_call("log fill", [&] {
            if (show_piece())
                next_.start();
        });
    });
}

void LogFill::start(const std::string& file)
{
    stop();
    memo_.clear();
    memo_.document()->setUndoRedoEnabled(false); // a log is never edited: no history of its pieces
    in_.open(file, std::ios::binary);
    if (!in_.is_open())
        return;
    if (show_piece())
        next_.start();
    memo_.moveCursor(QTextCursor::End);
}

void LogFill::finish()
{
    next_.stop();
    while (show_piece()) {
    }
}

void LogFill::stop()
{
    next_.stop();
    if (in_.is_open())
        in_.close();
    in_.clear();
    pending_.clear();
}

bool LogFill::show_piece()
{
    if (!in_.is_open())
        return false;
    const size_t held = pending_.size();
    pending_.resize(held + kPieceBytes);
    in_.read(pending_.data() + held, std::streamsize(kPieceBytes));
    pending_.resize(held + size_t(in_.gcount()));
    const bool at_end_of_file = !in_;
    const size_t cut = cut_of(pending_, at_end_of_file);

    // The view keeps to the end while it is there; an operator who scrolled up stays put.
    QScrollBar& bar = *memo_.verticalScrollBar();
    const bool following = bar.value() == bar.maximum();
    QTextCursor end(memo_.document());
    end.movePosition(QTextCursor::End);
    end.insertText(QString::fromLatin1(pending_.data(), qsizetype(cut)));
    pending_.erase(0, cut);
    if (following)
        bar.setValue(bar.maximum());

    if (at_end_of_file)
        stop();
    return !at_end_of_file;
}

} // namespace qdeck
