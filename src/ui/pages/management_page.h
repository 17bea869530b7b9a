#pragma once
// The Management tab: SNMP.

#include "ui/pages/page.h"

namespace qdeck {

class ManagementPage final : public Page {
    Q_OBJECT

public:
    ManagementPage(const PageContext& context, QWidget* parent);
};

} // namespace qdeck
