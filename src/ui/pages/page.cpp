// The scrolling frame every tab page is built in.
#include "ui/pages/page.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace qdeck {

Page::Page(const PageContext& context, QWidget* parent) : QWidget(parent), ctx_(context), body_(new QWidget)
{
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    // A window smaller than a page scrolls it, rather than growing past the screen.
    auto* area = new QScrollArea(this);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(body_);
    frame->addWidget(area);
}

} // namespace qdeck
