/*
 * Builds widgets from binding rows through each kind's operations, lays them out in a form, and
 * wires their user-action signals to one handler.
 */
#include "ui/bind/build_rows.h"

#include "ui/bind/row_kinds.h"
#include "ui/guarded_call.h"

#include <QFormLayout>
#include <QWidget>

namespace binding {

QWidget* build(const Row& row, QWidget* parent)
{
    QWidget* w = detail::ops(row.kind).build(row, parent);
    // The object name lets fill, store and connect_rows find the widget later by row.widget.
    w->setObjectName(QString::fromLatin1(row.widget));
    return w;
}

QFormLayout* build_form(std::span<const Row> rows, QWidget* parent)
{
    auto* form = new QFormLayout;
    for (const Row& row : rows) {
        QWidget* w = build(row, parent);
        if (row.kind == Kind::check)
            form->addRow(w);
        else
            form->addRow(QString::fromLatin1(row.label ? row.label : ""), w);
    }
    return form;
}

void connect_rows(QWidget& page, std::span<const Row> rows, std::function<void(QWidget& sender)> handler)
{
    for (const Row& row : rows) {
        QWidget* w = page.findChild<QWidget*>(QString::fromLatin1(row.widget));
        if (!w || !detail::ops(row.kind).matches(*w))
            continue; // the check names it
        // The lambda copies w and the handler, so the connection outlives this call; guarded_call
        // labels any failure with the row's widget name.
        detail::ops(row.kind).connect(*w, [w, name = row.widget, handler] {
            qdeck::guarded_call(name, [&] { handler(*w); });
        });
    }
}

} // namespace binding
