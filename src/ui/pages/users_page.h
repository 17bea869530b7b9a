#pragma once
// The Users tab: the user table.

#include "ui/pages/page.h"

namespace qdeck {

class UsersPage final : public Page {
    Q_OBJECT

public:
    UsersPage(const PageContext& context, QWidget* parent);
};

} // namespace qdeck
