#pragma once
// The General tab: the system settings.

#include "ui/pages/page.h"

namespace qdeck {

class GeneralPage final : public Page {
    Q_OBJECT

public:
    GeneralPage(const PageContext& context, QWidget* parent);
};

} // namespace qdeck
