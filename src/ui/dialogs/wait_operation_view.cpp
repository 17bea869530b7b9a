/*
 * Shows long link operations in the shared wait dialog, either as a wait text with a cancel button
 * or as an upload panel with an abort button, a bar and a terminal box shown in debug mode. The
 * abort flag lives in the dialog's abort-button tag. Page switching, terminal repaint and
 * clearing, and the debug page go through optional hooks, and an unset hook is skipped.
 * set_progress writes the bar at once and drops any pending value, while set_progress_soon defers
 * it through DeferredBarValue.
 */
#include "ui/dialogs/wait_operation_view.h"

#include "ui/dialogs/deferred_bar_value.h"
#include "ui/dialogs/qdeck_dialog.h"
#include "ui/dialogs/qdeck_dialog_texts.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>

#include <utility>

namespace qdeck {

namespace {

QString latin1(const std::string& s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

template <class F, class... A>
void call(const F& hook, A&&... args)
{
    if (hook)
        hook(std::forward<A>(args)...);
}

} // namespace

using QdeckDialog::Part;

WaitOperationView::WaitOperationView(TwndQDECKmsg& dialog, Hooks hooks)
    : dialog_(dialog), hooks_(std::move(hooks)), bar_value_(DeferredBarValue::of(*dialog_.barUload))
{
}

// An unset hook reads as pages disabled, just as an unset debug_mode below keeps the terminal box
// hidden.
bool WaitOperationView::pages_enabled() const { return hooks_.pages_enabled && hooks_.pages_enabled(); }
void WaitOperationView::set_pages_enabled(bool enabled) { call(hooks_.set_pages_enabled, enabled); }

bool WaitOperationView::wait_dialog_showing() const { return dialog_.showing(); }

void WaitOperationView::show_wait(const std::string& text)
{
    dialog_.lblWait->setText(latin1(text));
    dialog_.set_shown(Part::wait_text, true);
    dialog_.set_shown(Part::cancel_button, true);
    dialog_.show_dialog();
}

void WaitOperationView::hide_wait()
{
    dialog_.hide_dialog();
    dialog_.set_shown(Part::wait_text, false);
    dialog_.set_shown(Part::cancel_button, false);
    dialog_.reset_wait_text();
}

void WaitOperationView::show_progress(const std::string& text, int maximum)
{
    dialog_.lblULoad->setText(latin1(text));
    bar_value_.drop();
    dialog_.barUload->setMaximum(maximum);
    // Each progress display starts its bar at 1, after any deferred value is dropped.
    dialog_.barUload->setValue(1);
    dialog_.set_shown(Part::abort_button, true);
    dialog_.set_shown(Part::terminal_box, hooks_.debug_mode && hooks_.debug_mode());
    dialog_.set_shown(Part::upload_panel, true);
    dialog_.show_dialog();
}

void WaitOperationView::hide_progress()
{
    // A pending deferred value is applied before the panel hides, so the bar ends on its last
    // position.
    bar_value_.apply_now();
    dialog_.lblULoad->setText(QString::fromLatin1(QdeckDialog::texts::default_wait));
    for (Part part : {Part::upload_panel, Part::abort_button, Part::terminal_box})
        dialog_.set_shown(part, false);
    dialog_.hide_dialog();
}

void WaitOperationView::set_progress(int position)
{
    bar_value_.drop();
    dialog_.barUload->setValue(position);
    stepped();
}

void WaitOperationView::set_progress_soon(int position)
{
    bar_value_.set(position);
    stepped();
}

void WaitOperationView::stepped()
{
    // The terminal is repainted on each step only while its checkbox is ticked.
    if (dialog_.cbTerm->isChecked())
        call(hooks_.repaint_terminal);
}

int WaitOperationView::abort_flag() const { return dialog_.btnFAbort_tag; }
void WaitOperationView::set_abort_flag(int value) { dialog_.btnFAbort_tag = value; }

void WaitOperationView::show_debug_page() { call(hooks_.show_debug_page); }
void WaitOperationView::clear_terminal() { call(hooks_.clear_terminal); }

} // namespace qdeck
