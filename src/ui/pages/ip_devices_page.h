#pragma once
// The IP Devices tab: the devices the network board reaches.

#include "ui/pages/page.h"

namespace qdeck {

class IpDevicesPage final : public Page {
    Q_OBJECT

public:
    IpDevicesPage(const PageContext& context, QWidget* parent);
};

} // namespace qdeck
