#include "ui/pages/management_page.h"

#include "ui/pages/snmp_settings_panel.h"

#include <QVBoxLayout>

namespace qdeck {

ManagementPage::ManagementPage(const PageContext& context, QWidget* parent) : Page(context, parent)
{
    auto* column = new QVBoxLayout(this);
    column->addWidget(new SnmpSettingsPanel(context, this));
    column->addStretch(1);
}

} // namespace qdeck
