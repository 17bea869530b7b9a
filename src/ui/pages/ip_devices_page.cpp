#include "ui/pages/ip_devices_page.h"

namespace qdeck {

IpDevicesPage::IpDevicesPage(const PageContext& context, QWidget* parent) : Page(context, parent) {}

} // namespace qdeck
