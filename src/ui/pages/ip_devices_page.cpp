/*
 * Builds the IP Devices tab: a tab widget with four named sub-pages, each given a vertical layout;
 * the overlay sub-page receives its display panel first, and the device lists are then built into
 * all four.
 */
#include "ui/pages/ip_devices_page.h"

#include "ui/bind/widget_helpers.h"
#include "ui/pages/overlay_display_panel.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace qdeck {

IpDevicesPage::IpDevicesPage(const PageContext& context, QWidget* parent) : Page(context, parent)
{
    auto* column = new QVBoxLayout(body());
    pages_ = binding::make<QTabWidget>(this, "pgc_ip_devices");
    column->addWidget(pages_);
    // Each sub-page gets its layout here because add_list_widgets later casts the page's layout to
    // a box layout.
    const auto sub_page = [&](const char* name, const char* caption) {
        auto* page = binding::make<QWidget>(pages_, name);
        new QVBoxLayout(page);
        pages_->addTab(page, QString::fromLatin1(caption));
        return page;
    };
    overlay_ = sub_page("ts_overlay", "Video Overlay");
    servers_ = sub_page("ts_dvs168", "DNCS / Evertz / Middleware");
    scte18_ = sub_page("ts_scte18", "SCTE-18");
    switches_ = sub_page("ts_ipgpo", "IP Switches");
    // The display and colours fill before the devices.
    overlay_->layout()->addWidget(new OverlayDisplayPanel(context, overlay_));
    build_device_lists();
}

} // namespace qdeck
