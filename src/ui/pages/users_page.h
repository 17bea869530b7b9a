#pragma once
// The Users tab: the user accounts in `grid_users` sorted by name, edited
// through the encoder/decoder entry dialog, and the hidden sorted `list_users`
// that the IP-device editor reads.

#include "config/user_config.h"
#include "ui/pages/page.h"

#include <memory>
#include <string>

class QCheckBox;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace binding {
template <class Entry>
class ListPage;
}

namespace qdeck {

class UsersPage final : public Page {
    Q_OBJECT

public:
    UsersPage(const PageContext& context, QWidget* parent);
    ~UsersPage() override;

    void show_user_list();
    void click_add_user();
    void click_change_user();
    void click_delete_user();

private:
    void show_hidden_list();
    std::string comm_password() const;
    // Only with the Main page's password may the administrator's account change.
    bool administrator_allowed(int slot) const;

    QTableWidget* grid_users = nullptr;
    QPushButton* btn_add_user = nullptr;
    QPushButton* btn_change_user = nullptr;
    QPushButton* btn_delete_user = nullptr;
    QPushButton* btn_user_defaults = nullptr;
    QListWidget* list_users = nullptr;
    QCheckBox* cb_view_user_pw = nullptr;
    tUserEntry editing_{}; // the entry the editor started from
    int editing_slot_ = -1;
    std::unique_ptr<binding::ListPage<tUserEntry>> list_;
};

} // namespace qdeck
