#include "ui/pages/radios_page.h"

namespace qdeck {

RadiosPage::RadiosPage(const PageContext& context, QWidget* parent) : Page(context, parent) {}

} // namespace qdeck
