/*
 * Lays the Management tab out as a single column: the SNMP settings panel on top, then a
 * trap-destinations group with stretch 1 that takes the spare height. build_snmp_destinations
 * fills the group after its layout exists.
 */
#include "ui/pages/management_page.h"

#include "ui/pages/snmp_settings_panel.h"

#include <QGroupBox>
#include <QVBoxLayout>

namespace qdeck {

ManagementPage::ManagementPage(const PageContext& context, QWidget* parent) : Page(context, parent)
{
    auto* column = new QVBoxLayout(body());
    column->addWidget(new SnmpSettingsPanel(context, this));
    auto* destinations = new QGroupBox(QStringLiteral("SNMP Trap Destinations"), this);
    new QVBoxLayout(destinations);
    column->addWidget(destinations, 1);
    build_snmp_destinations(*destinations);
}

} // namespace qdeck
