// What a device operation shows of the main window: the adapter over the wait
// dialog, reaching the page control, the debug switch, the debug page and the
// terminal through its hooks.
#include "ui/qdeck.h"

#include "ui/pages/debug_page.h"
#include "ui/pages/utilities_page.h"

#include <QTabWidget>

void TQuorDeckWnd::wire_operation_view()
{
    qdeck::WaitOperationView::Hooks hooks;
    hooks.pages_enabled = [this] { return pgcMain->isEnabled(); };
    hooks.set_pages_enabled = [this](bool enabled) { pgcMain->setEnabled(enabled); };
    hooks.debug_mode = [this] { return page<qdeck::UtilitiesPage>().debug_mode(); };
    hooks.show_debug_page = [this] {
        const int debug = tab_index(&page<qdeck::DebugPage>());
        if (pgcMain->isTabVisible(debug))
            pgcMain->setCurrentIndex(debug);
    };
    hooks.clear_terminal = [this] { page<qdeck::DebugPage>().clear_terminal(); };
    hooks.repaint_terminal = [this] { page<qdeck::DebugPage>().repaint_terminal(); };
    op_view_ = std::make_unique<qdeck::WaitOperationView>(*wndQDECKmsg, std::move(hooks));
}
