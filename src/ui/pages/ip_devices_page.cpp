#include "ui/pages/ip_devices_page.h"

#include "ui/pages/overlay_display_panel.h"

#include <QVBoxLayout>

namespace qdeck {

IpDevicesPage::IpDevicesPage(const PageContext& context, QWidget* parent) : Page(context, parent)
{
    auto* column = new QVBoxLayout(this);
    column->addWidget(new OverlayDisplayPanel(context, this));
    column->addStretch(1);
}

} // namespace qdeck
