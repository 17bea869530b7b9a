#include "ui/pages/counties_page.h"

namespace qdeck {

CountiesPage::CountiesPage(const PageContext& context, QWidget* parent) : Page(context, parent) {}

} // namespace qdeck
