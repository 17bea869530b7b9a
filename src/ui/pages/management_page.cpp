#include "ui/pages/management_page.h"

namespace qdeck {

ManagementPage::ManagementPage(const PageContext& context, QWidget* parent) : Page(context, parent) {}

} // namespace qdeck
