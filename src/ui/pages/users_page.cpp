#include "ui/pages/users_page.h"

namespace qdeck {

UsersPage::UsersPage(const PageContext& context, QWidget* parent) : Page(context, parent) {}

} // namespace qdeck
