/*
 * Keeps a limit on a QPlainTextEdit by storing it as a dynamic property on the edit and connecting
 * a textChanged handler that trims the text. A later call only rewrites the property and trims
 * again.
 */
#include "ui/dialogs/plain_text_limit.h"

#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>

namespace qdeck {

namespace {
constexpr char kLimit[] = "max_length";
}

void limit_plain_text(QPlainTextEdit& edit, int max_length)
{
    // An unset property marks the first call, so the handler is connected only once.
    const bool first = !edit.property(kLimit).isValid();
    edit.setProperty(kLimit, max_length);
    const auto cut = [&edit] {
        const int limit = edit.property(kLimit).toInt();
        const QString text = edit.toPlainText();
        if (text.size() <= limit)
            return;
        // The blocker stops setPlainText from re-entering this handler through textChanged.
        const QSignalBlocker quiet(&edit);
        edit.setPlainText(text.left(limit));
        edit.moveCursor(QTextCursor::End);
    };
    if (first)
        QObject::connect(&edit, &QPlainTextEdit::textChanged, &edit, cut);
    cut();
}

} // namespace qdeck
