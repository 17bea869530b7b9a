#include "ui/pages/interfaces_page.h"

namespace qdeck {

InterfacesPage::InterfacesPage(const PageContext& context, QWidget* parent) : Page(context, parent) {}

} // namespace qdeck
