/*
 * Helpers for the device-list pages: one lays a grid and a row of named buttons onto a page's box
 * layout, one builds a list context from the page context, and one collects the item texts of a
 * list or drop-down anywhere in the window.
 */
#include "ui/pages/ip_device_list_support.h"

#include "link/operation_view.h"
#include "ui/bind/widget_helpers.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

namespace qdeck {

QBoxLayout* add_list_widgets(QWidget& page, const char* grid, std::initializer_list<std::pair<const char*, const char*>> buttons)
{
    // The page must already carry a box layout; the grid gets stretch 1 so it takes the height
    // above the buttons.
    auto* column = qobject_cast<QBoxLayout*>(page.layout());
    auto* table = binding::make<QTableWidget>(&page, grid);
    table->horizontalHeader()->setStretchLastSection(true);
    column->addWidget(table, 1);
    auto* row = new QHBoxLayout;
    for (const auto& [name, caption] : buttons)
        row->addWidget(binding::make<QPushButton>(&page, name, QString::fromLatin1(caption)));
    row->addStretch(1);
    column->addLayout(row);
    return row;
}

binding::ListContext list_context(const PageContext& ctx)
{
    // The view is captured by pointer, so the enabling callback does not depend on ctx after this
    // returns.
    OperationView* view = &ctx.view;
    // The device lists work while starting up or querying too; the entry
    // exchange's one-operation guard keeps them out of a running transfer.
    return {ctx.state, ctx.guard, [view](bool on) { view->set_pages_enabled(on); }, false};
}

QStringList item_texts(const QWidget& page, const char* name)
{
    QStringList out;
    // The search starts at the top-level window, so widgets on other pages are found; a list
    // widget wins over a drop-down of the same name.
    const QWidget* root = page.window();
    const QString wanted = QString::fromLatin1(name);
    if (const auto* list = root->findChild<QListWidget*>(wanted)) {
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
    } else if (const auto* combo = root->findChild<QComboBox*>(wanted)) {
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
    }
    return out;
}

} // namespace qdeck
