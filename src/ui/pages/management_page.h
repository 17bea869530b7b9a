#pragma once
// The Management tab: SNMP.

#include "ui/pages/page.h"

namespace qdeck {

class ManagementPage final : public Page {
    Q_OBJECT

public:
    ManagementPage(const PageContext& context, QWidget* parent);
    ~ManagementPage() override; // the destinations list goes before its grid

    struct SnmpDestinations; // the destinations grid's controller, a child of the page

private:
    void build_snmp_destinations(QWidget& area);

    SnmpDestinations* destinations_ = nullptr;
};

} // namespace qdeck
