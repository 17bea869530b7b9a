// The Events, Counties and Users pages in the window: their grids, buttons and
// keys, the entry dialog's exchange, and the way the edits are marked.

#include "ui_fixture.h"

#include "config/record_text.h"
#include "support/fake_prompts.h"
#include "ui/dialogs/endec_cfg_gui.h"
#include "ui/dialogs/endec_entries.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <cstring>
#include <functional>

using namespace uitest;
using platform::PromptAnswer;

namespace {

// Keeps the entry dialog off screen. The helpers find widgets by object name on a page or in the
// dialog.
class EndecPages : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        w->endec_dialog().setAttribute(Qt::WA_DontShowOnScreen);
    }

    template <class W>
    W& on(const char* page, const char* name)
    {
        return page_widget<W>(*w, page, name);
    }
    template <class W>
    W& in_dialog(const char* name)
    {
        return dialog_widget<W>(w->endec_dialog(), name);
    }
    void click(const char* page, const char* button) { on<QPushButton>(page, button).click(); }
    void key(QTableWidget& grid, int k)
    {
        // Sends only a key press, with no release, which is all the grids react to here.
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(&grid, &press);
    }
    // Selects the row whose column `column` reads `text`.
    void select(QTableWidget& grid, int column, const QString& text)
    {
        for (int r = 0; r < grid.rowCount(); ++r)
            if (grid.item(r, column)->text() == text) {
                grid.setCurrentCell(r, column);
                return;
            }
        // Throwing makes a missing row fail the test rather than acting on the wrong one.
        throw std::runtime_error("no row " + text.toStdString());
    }
    // The tests expect the pages to be disabled while the entry dialog is open and enabled again
    // after.
    bool pages_enabled() const { return w->pgcMain->isEnabled(); }

    config::WorkingConfig& wc() { return config::working_config(); }
};

tCountyEntry county(uint32_t code)
{
    tCountyEntry e{};
    e.fips = code;
    e.state = uint16_t(code / 1000);
    e.parts = county_config::kAllParts;
    return e;
}

} // namespace

TEST_F(EndecPages, TheEventsGridShowsEveryEventAndACustomCodeTwice)
{
    auto& grid = on<QTableWidget>("tab_eas_cfg", "grid_events");
    ASSERT_EQ(grid.rowCount(), eas_config::kEventCount);
    EXPECT_EQ(grid.horizontalHeaderItem(1)->text(), "Code");
    // Column 0 is the narrow key column. Its item carries the event index under Qt::UserRole.
    EXPECT_EQ(grid.columnWidth(0), 2) << "the key column";
    EXPECT_EQ(grid.item(0, 1)->text(), "EAN");

    auto& e60 = wc().events.rec.entries[60];
    record_text::set(e60.code, "QZX");
    e60.custom = 1;
    // A custom code appears in both columns 1 and 2. Refreshing from the working config does not
    // mark the events as modified.
    w->refresh_page(qdeck::ConfigPage::events);
    EXPECT_EQ(grid.item(60, 1)->text(), "QZX");
    EXPECT_EQ(grid.item(60, 2)->text(), "QZX");
    EXPECT_EQ(grid.item(60, 0)->data(Qt::UserRole).toInt(), 60);
    EXPECT_FALSE(wc().events.modified);
}

TEST_F(EndecPages, EanSentToOneChannelIsToldOnceAndStoredForAll)
{
    auto& grid = on<QTableWidget>("tab_eas_cfg", "grid_events");
    grid.setCurrentCell(0, 1);
    testsupport::FakePrompts prompts;
    prompts.expect_message(PromptAnswer::ok, {}, "EAN and EAT events must be sent to all channels.");
    // The lambda runs once the editor that Return opens is up. It picks display mode 1 for EAN and
    // accepts.
    later([this] {
        EXPECT_FALSE(pages_enabled());
        in_dialog<QComboBox>("combo_display_mode").setCurrentIndex(1);
        in_dialog<QPushButton>("btn_accept_event_cfg").click();
    });
    key(grid, Qt::Key_Return);
    // The message is shown once, and the stored display mode stays 0.
    EXPECT_EQ(wc().events.rec.entries[0].display_mode, 0);
    EXPECT_EQ(prompts.calls().size(), 1u);
    EXPECT_TRUE(pages_enabled());
    EXPECT_FALSE(w->endec_dialog().panel("panel_event_config")->isVisibleTo(&w->endec_dialog()));
}

TEST_F(EndecPages, TheCountiesGridIsSortedAndTheLicenceSwapsEntries)
{
    auto& table = wc().counties.rec;
    county_config::clear(table);
    // Entry 0, Maricopa, is the county of licence because the label reads it.
    const uint32_t codes[] = {4013 /* Maricopa */, 1001 /* Autauga */, 4000, 4019 /* Pima */, 1003, 6037};
    for (size_t i = 0; i < std::size(codes); ++i)
        table.entries[i] = county(codes[i]);
    w->refresh_page(qdeck::ConfigPage::counties);
    auto& grid = on<QTableWidget>("tab_county_cfg", "grid_fips");
    auto& label = on<QLabel>("tab_county_cfg", "label_licensed_county");
    ASSERT_EQ(grid.rowCount(), 6);
    QStringList names;
    for (int r = 0; r < grid.rowCount(); ++r)
        names << grid.item(r, 1)->text() + ", " + grid.item(r, 2)->text();
    QStringList sorted = names;
    sorted.sort();
    // Grid rows are sorted by county name and state, not by table order.
    EXPECT_EQ(names, sorted);
    EXPECT_EQ(label.text().toStdString(), "Maricopa County, AZ");
    auto& list = on<QListWidget>("tab_county_cfg", "cblist_encode_fips");
    ASSERT_EQ(list.count(), 6);
    // The encode list keeps table order, so All of Arizona in slot 2 shows as item 0.
    EXPECT_EQ(list.item(0)->text().toStdString(), "All of Arizona (04000)");

    list.item(2)->setCheckState(Qt::Checked); // a location ticked for the encoder
    select(grid, 3, "04019");
    // Licensing Pima swaps table slots 0 and 3. The encode list's ticks are not moved, only the
    // label text changes.
    click("tab_county_cfg", "btn_licensed_county");
    EXPECT_EQ(list.item(2)->checkState(), Qt::Checked) << "only the label changes";
    EXPECT_EQ(uint32_t{table.entries[0].fips}, 4019u);
    EXPECT_EQ(uint32_t{table.entries[3].fips}, 4013u);
    EXPECT_EQ(label.text().toStdString(), "Pima County, AZ");
    EXPECT_TRUE(wc().counties.modified);
    EXPECT_TRUE(w->state().changed_indicator_shown());

    // Deleting the county of licence leaves no county of licence.
    key(grid, Qt::Key_Delete);
    EXPECT_EQ(uint32_t{table.entries[0].fips}, 0u);
    EXPECT_EQ(grid.rowCount(), 5);
    EXPECT_TRUE(label.text().isEmpty());
    EXPECT_TRUE(pages_enabled());
}

TEST_F(EndecPages, AddingCountiesThroughTheDialog)
{
    county_config::clear(wc().counties.rec);
    w->refresh_page(qdeck::ConfigPage::counties);
    later([this] {
        // Choosing Arizona's item 1 and pressing Return adds it along with All of Arizona, giving
        // two rows.
        in_dialog<QComboBox>("combo_state").setCurrentText("Arizona");
        auto& list = in_dialog<QListWidget>("list_state_fips");
        list.item(1)->setSelected(true);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&list, &enter);
    });
    click("tab_county_cfg", "btn_add_county");
    EXPECT_EQ(on<QTableWidget>("tab_county_cfg", "grid_fips").rowCount(), 2);
    EXPECT_TRUE(wc().counties.modified);
    EXPECT_TRUE(pages_enabled());

    // Cancel adds nothing and marks nothing more.
    wc().counties.modified = false;
    later([this] { in_dialog<QPushButton>("btn_cancel_add_county").click(); });
    click("tab_county_cfg", "btn_add_county");
    EXPECT_FALSE(wc().counties.modified);
}

namespace {

class UsersPage : public EndecPages {
protected:
    void SetUp() override
    {
        EndecPages::SetUp();
        // Maricopa is the only county, so index 0 of a county combo selects it. The main page's
        // password is set to the administrator's.
        county_config::clear(wc().counties.rec);
        wc().counties.rec.entries[0] = county(4013);
        w->refresh_page(qdeck::ConfigPage::counties);
        main_widget<QLineEdit>("edit_comm_password").setText("Quartermaster");
    }
    QTableWidget& grid() { return on<QTableWidget>("tab_user_cfg", "grid_users"); }
    void type_user(const char* name, const char* pin, const char* password)
    {
        in_dialog<QLineEdit>("edit_user_name").setText(name);
        for (const char* e : {"edit_user_pin", "edit_user_pin_confirm"})
            in_dialog<QLineEdit>(e).setText(pin);
        for (const char* e : {"edit_user_password", "edit_user_password_confirm"})
            in_dialog<QLineEdit>(e).setText(password);
        in_dialog<QComboBox>("combo_user_county1").setCurrentIndex(0);
    }
    void accept() { in_dialog<QPushButton>("btn_accept_user_cfg").click(); }
    tUserTable& users() { return wc().users.rec; }
};

} // namespace

TEST_F(UsersPage, ADuplicatePinKeepsTheEditorOpenUntilAGoodOne)
{
    testsupport::FakePrompts prompts;
    prompts.expect_message(PromptAnswer::ok, "Add/Change User Account Error");
    later([this] {
        // The priority spin starts at 15 and is stored in options.
        EXPECT_EQ(in_dialog<QSpinBox>("spin_user_priority").value(), 15);
        // 9371 is the administrator's PIN, so the first accept shows the error and the editor
        // stays open with what was typed.
        type_user("Night Shift", "9371", "owls-only"); // the administrator's PIN
        accept();
        later([this] {
            EXPECT_EQ(in_dialog<QLineEdit>("edit_user_name").text(), "Night Shift") << "what was typed stays";
            in_dialog<QLineEdit>("edit_user_pin").setText("5555");
            in_dialog<QLineEdit>("edit_user_pin_confirm").setText("5555");
            accept();
        });
    });
    click("tab_user_cfg", "btn_add_user");
    ASSERT_EQ(grid().rowCount(), 2);
    const int i = user_config::find_user(0, "Night Shift", {}, users(), {});
    ASSERT_GT(i, 0);
    EXPECT_EQ(record_text::peek(users().entries[i].pin), "5555");
    EXPECT_EQ(uint32_t{users().entries[i].locations[0]}, 4013u);
    EXPECT_EQ(users().entries[i].options, 15);
    EXPECT_TRUE(wc().users.modified);
    EXPECT_TRUE(pages_enabled());
    auto& hidden = on<QListWidget>("tab_user_cfg", "list_users");
    ASSERT_EQ(hidden.count(), 2);
    // The hidden list shows the name and the id zero-padded to five digits, so id 501 reads "Night
    // Shift, (00501)".
    EXPECT_EQ(hidden.item(0)->text().toStdString(),
              "Night Shift, (" + std::string(5 - std::to_string(users().entries[i].id).size(), '0') +
                  std::to_string(users().entries[i].id) + ")");

    // An unchanged accept marks nothing.
    wc().users.modified = false;
    select(grid(), 1, "Night Shift");
    // Accepting unchanged values does not mark the users as modified.
    later([this] { accept(); });
    click("tab_user_cfg", "btn_change_user");
    EXPECT_FALSE(wc().users.modified);

    // Escape changes nothing.
    later([this] {
        in_dialog<QLineEdit>("edit_user_name").setText("Day Shift");
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&w->endec_dialog(), &escape);
    });
    click("tab_user_cfg", "btn_change_user");
    EXPECT_FALSE(wc().users.modified);
    // Closing the dialog changes nothing either.
    later([this] {
        in_dialog<QLineEdit>("edit_user_name").setText("Day Shift");
        w->endec_dialog().close();
    });
    click("tab_user_cfg", "btn_change_user");
    EXPECT_FALSE(wc().users.modified);
    EXPECT_TRUE(pages_enabled());
    // Night Shift sorts before the administrator in the grid.
    EXPECT_EQ(grid().item(0, 1)->text().toStdString(), "Night Shift") << "sorted by name";

    // The Delete key deletes without asking.
    select(grid(), 1, "Night Shift");
    // No prompt is expected, so Delete must not ask.
    key(grid(), Qt::Key_Delete);
    EXPECT_EQ(grid().rowCount(), 1);
    EXPECT_TRUE(wc().users.modified);
    EXPECT_TRUE(pages_enabled());
}

TEST_F(UsersPage, TheAdministratorNeedsTheMainPagesPassword)
{
    // With the wrong main-page password, both Change and Delete show the message and stop without
    // opening an editor.
    main_widget<QLineEdit>("edit_comm_password").setText("not-the-one");
    const tUserTable before = users();
    testsupport::FakePrompts prompts;
    prompts.expect_message(PromptAnswer::ok, {}, "Administrator Account Cannot be Modified");
    prompts.expect_message(PromptAnswer::ok, {}, "Administrator Account Cannot be Modified");
    select(grid(), 0, "500");
    click("tab_user_cfg", "btn_change_user"); // no editor opens: nothing scripted answers it
    EXPECT_TRUE(pages_enabled());
    click("tab_user_cfg", "btn_delete_user");
    EXPECT_TRUE(pages_enabled());
    // Compared byte for byte: neither refused action may touch the table.
    EXPECT_EQ(std::memcmp(&before, &users(), sizeof before), 0);
    EXPECT_FALSE(wc().users.modified);
    EXPECT_FALSE(w->state().changed_indicator_shown());

    // With the password the administrator may change the PIN, not the name.
    main_widget<QLineEdit>("edit_comm_password").setText("Quartermaster");
    // With the box ticked, the editor shows the PIN in plain text, and the administrator's name
    // field is disabled.
    on<QCheckBox>("tab_user_cfg", "cb_view_user_pw").setChecked(true);
    later([this] {
        EXPECT_EQ(in_dialog<QLineEdit>("edit_user_pin").echoMode(), QLineEdit::Normal);
        EXPECT_FALSE(in_dialog<QLineEdit>("edit_user_name").isEnabled());
        in_dialog<QLineEdit>("edit_user_pin").setText("8642");
        in_dialog<QLineEdit>("edit_user_pin_confirm").setText("8642");
        in_dialog<QComboBox>("combo_user_county1").setCurrentIndex(0);
        accept();
    });
    click("tab_user_cfg", "btn_change_user");
    EXPECT_EQ(record_text::peek(users().entries[0].pin), "8642");
    EXPECT_TRUE(wc().users.modified);
}

TEST_F(UsersPage, AThirtyThirdUserIsRefusedBeforeTheEditorOpens)
{
    // Fills every slot after the administrator, giving each unique name, PIN and password, so the
    // grid reaches 32 rows.
    for (int i = 1; i < user_config::kEntries; ++i) {
        tUserEntry& e = users().entries[i];
        e.id = uint16_t(500 + i);
        const std::string n = std::to_string(1000 + i);
        record_text::set(e.name, "user" + n);
        record_text::set(e.pin, n);
        record_text::set(e.password, "word" + n);
    }
    w->refresh_page(qdeck::ConfigPage::users);
    ASSERT_EQ(grid().rowCount(), 32);
    testsupport::FakePrompts prompts;
    prompts.expect_message(PromptAnswer::ok, "Maximum User Accounts Error",
                           "The maximum of 32 User Accounts has been reached.");
    // The limit message comes before any editor, so nothing else is scripted.
    click("tab_user_cfg", "btn_add_user");
    EXPECT_TRUE(pages_enabled());
    EXPECT_FALSE(wc().users.modified);
}
