#pragma once
// The IP Devices tab: the devices the network board reaches, one sub-page per
// list (overlay devices, servers, SCTE-18 recipients, IP switches).

#include "ui/pages/page.h"

class QTabWidget;

namespace qdeck {

class IpDevicesPage final : public Page {
    Q_OBJECT

public:
    IpDevicesPage(const PageContext& context, QWidget* parent);
    ~IpDevicesPage() override; // the lists go before their grids

    // The page of each list.
    QWidget* overlay_page() const { return overlay_; }
    QWidget* servers_page() const { return servers_; }
    QWidget* scte18_page() const { return scte18_; }
    QWidget* switches_page() const { return switches_; }

    struct DeviceLists; // the list controllers, a child of the page

private:
    void build_device_lists();

    QTabWidget* pages_ = nullptr;
    QWidget* overlay_ = nullptr;
    QWidget* servers_ = nullptr;
    QWidget* scte18_ = nullptr;
    QWidget* switches_ = nullptr;
    DeviceLists* lists_ = nullptr;
};

} // namespace qdeck
