#pragma once
// A multi-line edit that keeps at most a number of characters, as a line
// edit's maximum length does.

class QPlainTextEdit;

namespace qdeck {

// The limit may change later through the same call.
void limit_plain_text(QPlainTextEdit& edit, int max_length);

} // namespace qdeck
