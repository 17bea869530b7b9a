#include "ui/pages/events_page.h"

namespace qdeck {

EventsPage::EventsPage(const PageContext& context, QWidget* parent) : Page(context, parent) {}

} // namespace qdeck
