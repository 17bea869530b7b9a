#pragma once
// The Interfaces tab.

#include "ui/pages/page.h"

namespace qdeck {

class InterfacesPage final : public Page {
    Q_OBJECT

public:
    InterfacesPage(const PageContext& context, QWidget* parent);
};

} // namespace qdeck
