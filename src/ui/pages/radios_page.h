#pragma once
// The Radios tab: the four radio receivers.

#include "ui/pages/page.h"

namespace qdeck {

class RadiosPage final : public Page {
    Q_OBJECT

public:
    RadiosPage(const PageContext& context, QWidget* parent);
};

} // namespace qdeck
