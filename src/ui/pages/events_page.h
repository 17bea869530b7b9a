#pragma once
// The Events tab: the event table.

#include "ui/pages/page.h"

namespace qdeck {

class EventsPage final : public Page {
    Q_OBJECT

public:
    EventsPage(const PageContext& context, QWidget* parent);
};

} // namespace qdeck
