// What a device operation shows of the main window: the adapter over the wait
// dialog, reaching the page control, the debug switch, the debug page and the
// terminal through its hooks.
#include "ui/qdeck.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTabWidget>

void TQuorDeckWnd::wire_operation_view()
{
    qdeck::WaitOperationView::Hooks hooks;
    hooks.pages_enabled = [this] { return pgcMain->isEnabled(); };
    hooks.set_pages_enabled = [this](bool enabled) { pgcMain->setEnabled(enabled); };
    hooks.debug_mode = [this] { return cbDebug->isChecked(); };
    hooks.show_debug_page = [this] {
        if (pgcMain->isTabVisible(pgcMain->indexOf(tab_debug)))
            pgcMain->setCurrentWidget(tab_debug);
    };
    hooks.clear_terminal = [this] { mmoRXtx->clear(); };
    hooks.repaint_terminal = [this] { mmoRXtx->repaint(); };
    op_view_ = std::make_unique<qdeck::WaitOperationView>(*wndQDECKmsg, std::move(hooks));
}
