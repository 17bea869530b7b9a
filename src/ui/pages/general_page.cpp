#include "ui/pages/general_page.h"

namespace qdeck {

GeneralPage::GeneralPage(const PageContext& context, QWidget* parent) : Page(context, parent) {}

} // namespace qdeck
