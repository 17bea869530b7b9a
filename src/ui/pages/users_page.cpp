/*
 * Builds the Users tab: a grid of user entries taken from the working user table,
 * Add/Change/Delete buttons, an administrator check box, a defaults button and a hidden list. A
 * ListDefinition supplies the columns, limit, storage, checks and hooks, and a ListEditor connects
 * the entry dialog's user panel; both are moved into a ListPage that carries out adding, editing
 * and removing. Editing or deleting slot 0 is allowed only when the link window's comm password
 * equals that entry's stored password. After each refill the grid columns are fitted and the
 * hidden list is rebuilt from sorted "name, (id)" texts.
 */
#include "ui/pages/users_page.h"

#include "config/record_text.h"
#include "config/working_config.h"
#include "link/config_transfer.h"
#include "link/link_window.h"
#include "link/operation_view.h"
#include "platform/prompts.h"
#include "ui/bind/list_page.h"
#include "ui/bind/page_registry.h"
#include "ui/bind/widget_helpers.h"
#include "ui/dialogs/endec_cfg_gui.h"
#include "ui/pages/grid_columns.h"
#include "ui/dialogs/endec_entries.h"
#include "ui/guarded_call.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

namespace qdeck {

namespace {

using binding::latin1;
using binding::make;

// Shown by administrator_allowed whenever slot 0 is touched without the matching password.
inline constexpr char kAdministratorText[] =
    "Administrator Account Cannot be Modified\n\nYou must be logged in as Administrator to modify the\n"
    "Administrator Account. Enter the Administrator password\nin the Password edit-box on the Main tab and try again.";

const binding::ListMessages kUserMessages = {
    {"Maximum User Accounts Error", "The maximum of 32 User Accounts has been reached."},
    {"User Account Settings Error", "Error retrieving the User Account settings."},
    {"Add/Change User Account Error",
     "The User Account could not be Added/Modified.\nVerify that a valid name, pin, password, and county are\nsetup, "
     "duplicate names and passwords are not allowed."},
    {"Add/Change User Account Error",
     "The User Account could not be Added/Modified.\nVerify that a valid name, pin, password, and county are\nsetup, "
     "duplicate names and passwords are not allowed."},
    {"Add User Account Error", "An error occurred while adding the User Account."},
    {"Add User Account Error", "An error occurred while adding the User Account."},
};

// The options value that every new entry from the fresh hook starts with.
constexpr uint16_t kNewUserPriority = 15;
// Example: "Smith" becomes "Smith, (" (8 characters, below 34, kept whole); a name of 32 or more
// characters loses part of or all of ", (".
constexpr size_t kListNameLength = 34; // "name, (" is cut to this

tUserTable& users() { return config::working_config().users.rec; }

std::string id_text(const tUserEntry& e) { return std::to_string(e.id); }
std::string name_text(const tUserEntry& e) { return record_text::peek(e.name); }

// Appends the name of each table row whose bits overlap value, separated by commas. Example: 0x1F
// matches 15 and 16, giving "Configuration, System Tests".
std::string joined(uint16_t value, std::span<const std::pair<uint16_t, const char*>> names)
{
    std::string text;
    for (const auto& [bits, name] : names)
        if (value & bits)
            text += (text.empty() ? "" : ", ") + std::string(name);
    return text;
}
std::string rights_text(const tUserEntry& e)
{
    // Each key is a bit mask, so 15 and 96 cover several bits; any one of those bits being set
    // names the right.
    static constexpr std::pair<uint16_t, const char*> kRights[] = {
        {15, "Configuration"}, {16, "System Tests"}, {96, "EAS Alerts"}, {128, "Messaging"}};
    return joined(e.permissions, kRights);
}
std::string interfaces_text(const tUserEntry& e)
{
    static constexpr std::pair<uint16_t, const char*> kInterfaces[] = {
        {1, "Onboard Menu"}, {2, "Serial"}, {4, "MODEM"}, {8, "Telephone"}, {16, "Ethernet"}};
    return joined(e.interfaces, kInterfaces);
}
std::string counties_text(const tUserEntry& e)
{
    uint32_t codes[3]; // the packed entry's codes need not be aligned
    std::memcpy(codes, e.locations, sizeof codes);
    // The count 3 matches the three codes copied above.
    return county_config::location_text(3, codes, config::working_config().counties.rec);
}
// "name, (" cut, then the id: the sorted order and the hidden list's items.
std::string list_text(const tUserEntry& e)
{
    char id[16];
    // Pads the id to five digits, so 42 becomes "00042)"; the ids of entries with the same name
    // prefix then sort in numeric order.
    std::snprintf(id, sizeof id, "%05u)", unsigned(e.id));
    return (record_text::peek(e.name) + ", (").substr(0, kListNameLength) + id;
}
// The list page keys entries by their numeric id.
int64_t id_key(const tUserEntry& e) { return e.id; }

} // namespace

UsersPage::UsersPage(const PageContext& context, QWidget* parent) : Page(context, parent)
{
    auto* layout = new QVBoxLayout(body());
    grid_users = make<QTableWidget>(this, "grid_users");
    layout->addWidget(grid_users, 1);
    auto* buttons = new QHBoxLayout;
    btn_add_user = make<QPushButton>(this, "btn_add_user", QStringLiteral("Add User"));
    btn_change_user = make<QPushButton>(this, "btn_change_user", QStringLiteral("Change User"));
    btn_delete_user = make<QPushButton>(this, "btn_delete_user", QStringLiteral("Delete User"));
    cb_view_user_pw = make<QCheckBox>(this, "cb_view_user_pw", QStringLiteral("Allow Administrator"));
    btn_user_defaults = make<QPushButton>(this, "btn_user_defaults", QStringLiteral("User Defaults"));
    // These four sit on the left; the stretch below pushes User Defaults to the right edge.
    for (QWidget* w : std::initializer_list<QWidget*>{btn_add_user, btn_change_user, btn_delete_user, cb_view_user_pw})
        buttons->addWidget(w);
    buttons->addStretch(1);
    buttons->addWidget(btn_user_defaults);
    layout->addLayout(buttons);
    // The list is parented to the body but kept out of the layout and hidden; show_hidden_list
    // fills it.
    list_users = make<QListWidget>(body(), "list_users");
    list_users->hide();

    auto& working = config::working_config().users;
    // The lambdas below capture this reference, so the dialog must outlive the list page.
    Twnd_endec_cfg_gui& dialog = ctx_.endec_dialog;
    binding::ListDefinition<tUserEntry> definition{
        .names = {"grid_users", "btn_add_user", "btn_change_user", "btn_delete_user"},
        .entries = working.rec.entries,
        .limit = user_config::kEntries,
        .used = user_config::entry_usable,
        .columns = {{"", 2, id_text},
                    {"User Name", 160, name_text},
                    {"Permissions", 270, rights_text},
                    {"Interfaces", 275, interfaces_text},
                    {"Counties", 275, counties_text}},
        .messages = kUserMessages,
        .modified = &working.modified,
        .fresh =
            [] {
                // The entry is value-initialised, so every field other than options starts at
                // zero.
                tUserEntry e{};
                e.options = kNewUserPriority;
                return e;
            },
        .store = [](const tUserEntry& e, int slot) { return user_config::put_user(e, users(), slot); },
        .remove = [](int slot) { user_config::delete_user(slot, users().entries[slot].id, {}, users(), {}); },
        .duplicate = {},
        // A change compares as the put will store it, so an unchanged accept marks nothing.
        .validate =
            [](tUserEntry& e, int slot) {
                // Only existing slots (slot >= 0) are validated before the comparison; a new
                // entry, with a negative slot, skips it.
                if (slot >= 0)
                    user_config::validate_entry(e);
            },
        .key = id_key,
        .sort_text = list_text,
        .add_action = {},
        .may_edit =
            [this](int slot) {
                // The whole table is validated before each edit request, ahead of the
                // administrator check.
                user_config::validate(users());
                return administrator_allowed(slot);
            },
        .may_store = {},
        .may_remove = [this](int slot) { return administrator_allowed(slot); },
        .refilled =
            [this] {
                // Runs after every refill, so the grid widths and the hidden list always follow
                // the table.
                fit_grid_columns(*grid_users);
                show_hidden_list();
            },
    };
    binding::ListEditor<tUserEntry> editor{
        .dialog = &dialog,
        .show =
            [this, &dialog](const tUserEntry& e, int slot) {
                // The starting entry and its slot are kept so take can build the result from them.
                editing_ = e;
                editing_slot_ = slot;
                // Passwords are shown only when the comm password matches the administrator's and
                // the view box is ticked.
                const bool secrets =
                    comm_password() == record_text::peek(users().entries[0].password) && cb_view_user_pw->isChecked();
                QStringList counties;
                for (const std::string& item : endec_entries::county_list(config::working_config().counties.rec))
                    counties << latin1(item);
                // slot == 0 tells the dialog it is showing the administrator's entry.
                dialog.show_user_entry(e, counties, secrets, slot == 0);
            },
        .check = [&dialog](int slot) { return dialog.check_user_entry(users(), user_config::kEntries - 1, slot); },
        .take = [this, &dialog] { return dialog.store_user_entry(editing_slot_ == 0, editing_); },
        .hide = [&dialog] { dialog.hide_panels(); },
    };
    // The context passes the page state and guard, plus a callback that turns the other pages on
    // or off through the view.
    list_ = std::make_unique<binding::ListPage<tUserEntry>>(
        *this,
        binding::ListContext{ctx_.state, ctx_.guard, [this](bool on) { ctx_.view.set_pages_enabled(on); }, false},
        std::move(definition), std::move(editor));

    connect(btn_user_defaults, &QPushButton::clicked, this,
            [this] { guarded_call("user defaults", [&] { ctx_.transfer.click_program_user_defaults(); }); });
    // Only a show hook is registered; the list saves through its own store and remove hooks.
    ctx_.registry.add({ConfigPage::users, "user list", [this] { show_user_list(); }, {}, {}});
}

UsersPage::~UsersPage() = default;

// These four forward to the list page, which does the work.
void UsersPage::show_user_list() { list_->refill(); }
void UsersPage::click_add_user() { list_->add(); }
void UsersPage::click_change_user() { list_->edit(); }
void UsersPage::click_delete_user() { list_->remove(); }

void UsersPage::show_hidden_list()
{
    QStringList items;
    for (const tUserEntry& e : users().entries)
        if (user_config::entry_usable(e))
            items << latin1(list_text(e));
    // Sorting the padded texts orders the items by name, then by id.
    items.sort();
    list_users->clear();
    list_users->addItems(items);
}

std::string UsersPage::comm_password() const
{
    // When the top window is not a LinkWindow, the password is empty.
    const auto* link_window = dynamic_cast<const LinkWindow*>(window());
    return link_window ? link_window->comm_password() : std::string();
}

bool UsersPage::administrator_allowed(int slot) const
{
    // Any slot other than 0 passes without a prompt; slot 0 passes only on a password match.
    if (slot != 0 || comm_password() == record_text::peek(users().entries[0].password))
        return true;
    platform::inform({}, kAdministratorText, platform::PromptIcon::information);
    return false;
}

} // namespace qdeck
