#pragma once
// The base of the main window's tab pages: built from the window's context,
// told when the debug switch changes and when another page comes to the front.

#include "ui/pages/page_context.h"

#include <QWidget>

namespace qdeck {

// The page itself is the widget its tab holds and carries the page's name; its
// widgets are laid out on body(), which scrolls when the window is smaller.
class Page : public QWidget {
    Q_OBJECT

public:
    Page(const PageContext& context, QWidget* parent);

    // Shows or hides the widgets that only debugging uses.
    virtual void show_debug_widgets(bool shown) { (void)shown; }
    // The tab control shows another page; `current` tells whether it is this one.
    virtual void page_changed(bool current) { (void)current; }

protected:
    // The widget the page's own layout goes on.
    QWidget* body() const { return body_; }

    const PageContext ctx_;

private:
    QWidget* body_;
};

// The factory of one row of the window's tab table.
using PageFactory = Page* (*)(const PageContext&, QWidget* parent);

template <class P>
Page* make_page(const PageContext& context, QWidget* parent)
{
    return new P(context, parent);
}

} // namespace qdeck
