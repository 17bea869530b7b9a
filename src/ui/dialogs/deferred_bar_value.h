#pragma once
// A progress bar value that a step of an operation sets, taken at the next
// turn of the event loop: Qt's own setValue (its repaint checks, its
// accessibility event, often a repaint) then costs the step nothing, and the
// next request leaves at once while the bar catches up.

#include <QObject>

#include <optional>

class QAbstractEventDispatcher;
class QProgressBar;

namespace qdeck {

class DeferredBarValue final : public QObject {
    Q_OBJECT
public:
    // The deferred value of `bar`, made on first use; it goes with the bar.
    static DeferredBarValue& of(QProgressBar& bar);
    // Shown at the next turn of the event loop; a later value set before then replaces it.
    void set(int value);
    // What is pending, at once (before the bar is hidden).
    void apply_now();
    // Forgets what is pending (before the bar is set afresh).
    void drop() { pending_.reset(); }

private:
    explicit DeferredBarValue(QProgressBar& bar);
    QProgressBar& bar_;
    QAbstractEventDispatcher* turns_ = nullptr; // the bar's thread's loop
    std::optional<int> pending_;
};

} // namespace qdeck
