#pragma once
// Shows a whole log file in a read-only memo a piece at a time from the event
// loop, so that a log of many megabytes never holds the window while it fills.

#include <QObject>
#include <QTimer>

#include <cstddef>
#include <fstream>
#include <string>

class QPlainTextEdit;

namespace qdeck {

class LogFill final : public QObject {
public:
    // What one turn of the event loop shows at most.
    static constexpr size_t kPieceBytes = 256 * 1024;

    explicit LogFill(QPlainTextEdit& memo);

    // Clears the memo, shows the file's first piece at once and the rest from
    // the event loop; an absent file leaves the memo empty.
    void start(const std::string& file);
    // Shows the rest now: the memo then holds the whole file.
    void finish();
    // Ends the fill, leaving what is shown.
    void stop();
    bool filling() const { return in_.is_open(); }

private:
    // One piece; false once the file is all shown.
    bool show_piece();

    QPlainTextEdit& memo_;
    std::ifstream in_;
    std::string pending_; // read, not yet shown: a line's start waiting for its end
    QTimer next_;
};

} // namespace qdeck
