#pragma once
// The Counties tab: the county table.

#include "ui/pages/page.h"

namespace qdeck {

class CountiesPage final : public Page {
    Q_OBJECT

public:
    CountiesPage(const PageContext& context, QWidget* parent);
};

} // namespace qdeck
