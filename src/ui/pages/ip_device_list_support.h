#pragma once
// What the pages of the network board's device lists share: the grid with its
// row of buttons, the list context, and the location choices the entry dialog
// offers (the county and user items the Counties and Users pages keep).

#include "ui/bind/list_page.h"
#include "ui/pages/page_context.h"

#include <QStringList>

#include <initializer_list>

class QBoxLayout;
class QWidget;

namespace qdeck {

// A grid named `grid` and the buttons (name, caption) under it, on `page`'s
// layout; returns the row of buttons.
QBoxLayout* add_list_widgets(QWidget& page, const char* grid, std::initializer_list<std::pair<const char*, const char*>> buttons);
binding::ListContext list_context(const PageContext& ctx);
// The texts of the window's widget of that name (a list or a drop-down); empty when it has none.
QStringList item_texts(const QWidget& page, const char* name);
inline QStringList county_items(const QWidget& page) { return item_texts(page, "cblist_encode_fips"); }
inline QStringList user_items(const QWidget& page) { return item_texts(page, "list_users"); }

} // namespace qdeck
