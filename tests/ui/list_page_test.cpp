// The list-page controller on a small list of its own: six slots with holes,
// at most four used, an editor over name and address.

#include "bind_test_page.h"

#include "config/record_text.h"
#include "support/fake_prompts.h"
#include "support/qt_app.h"
#include "ui/bind/list_page.h"
#include "ui/bind/widget_helpers.h"
#include "util/quor_utils_text.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using platform::PromptAnswer;

namespace {

#pragma pack(push, 1)
// Packed so the 4-, 2- and 9-byte fields sit in 15 bytes with no padding. The byte-wise memcmp of
// the whole table in ACancelOrAFailedStoreChangesNothing therefore compares only field contents.
struct tSmallEntry {
    uint32_t address;
    uint16_t port;
    uint8_t name[9];
};
#pragma pack(pop)

// Six slots but at most four in use. The fixture seeds three, so one add reaches the limit; the
// limit message text below repeats the 4.
constexpr int kSlots = 6;
constexpr int kLimit = 4;

// Starts from a zeroed entry, so any bytes the name does not fill stay zero. The port defaults to
// 5050, which an added entry also gets through `fresh`.
tSmallEntry entry(const char* address, const char* name, uint16_t port = 5050)
{
    tSmallEntry e{};
    e.address = QuorUtils::ip_from_text(address);
    e.port = port;
    record_text::set(e.name, name);
    return e;
}

// A slot is free exactly when its address is zero, so writing `{}` to a slot, as `remove` does,
// frees it.
bool used(const tSmallEntry& e) { return e.address != 0; }
std::string name_text(const tSmallEntry& e) { return record_text::peek(e.name); }
std::string address_text(const tSmallEntry& e) { return QuorUtils::ip_to_text(e.address); }
std::string port_text(const tSmallEntry& e) { return std::to_string(e.port); }
// Widens the 32-bit address to the 64-bit key a sorted grid stores in each row, so a row still
// finds its entry after the entry moves to another slot.
int64_t address_key(const tSmallEntry& e) { return e.address; }

// Title and text pairs that the FakePrompts expectations match against. The empty pair is a
// message the list does not show until a test fills `messages.no_entry` and reopens.
const binding::ListMessages kMessages = {
    {"Maximum Number of Entries Reached", "A maximum of 4 entries is supported."},
    {},
    {"Error Adding an Entry", "The entry could not be added."},
    {"Error Modifying an Entry", "The entry could not be modified."},
    {"Error Adding an Entry", "An error occurred while adding the entry."},
    {"Error Modifying an Entry", "An error occurred while modifying the entry."},
};

// The application exists before any widget member.
class SmallList : public ::testing::Test, uitest::WithApp {
protected:
    // The grid and the three buttons are made with the object names that `open` passes in
    // `definition.names`, so the list finds them by name. Each button's text is its own name.
    SmallList()
    {
        auto* column = new QVBoxLayout(&page);
        grid = binding::make<QTableWidget>(&page, "grid_small");
        column->addWidget(grid);
        auto* buttons = new QHBoxLayout;
        for (const char* name : {"btn_add_small", "btn_change_small", "btn_delete_small"})
            buttons->addWidget(binding::make<QPushButton>(&page, name, QString::fromLatin1(name)));
        column->addLayout(buttons);
        // Leaves room below the three seeded rows; ADoubleClickOnEmptySpaceAdds clicks in that
        // empty space.
        page.resize(500, 400);
        // Laid out and shown, but without windows of the platform: no pointer
        // enters them, so no pointing device is made that outlives the application.
        page.setAttribute(Qt::WA_DontShowOnScreen);
        // The dialog is hidden from the screen too, because the list runs it modally on every add
        // or edit.
        dialog.setAttribute(Qt::WA_DontShowOnScreen);

        name_edit = binding::make<QLineEdit>(&dialog, "edit_small_name");
        address_edit = binding::make<QLineEdit>(&dialog, "edit_small_address");

        // Slots 1, 3 and 4 stay holes. The names run against slot order: unsorted rows show slots
        // 0, 2, 5, while rows sorted by name show Alpha (2), Mike (5), Zulu (0).
        table[0] = entry("10.0.0.1", "Zulu");
        table[2] = entry("10.0.0.3", "Alpha");
        table[5] = entry("10.0.0.6", "Mike");
    }

    // The controller over the table; `sorted`: rows by name, keyed by address.
    void open(bool sorted = false)
    {
        // `store` goes through `put`, so a failed store can be forced. `remove` zero-fills the
        // slot, which frees it. `fresh` is the blank entry an add starts from, and its port 5050
        // survives the editor because `take` copies `working`.
        binding::ListDefinition<tSmallEntry> definition{
            .names = {"grid_small", "btn_add_small", "btn_change_small", "btn_delete_small"},
            .entries = table,
            .limit = kLimit,
            .used = used,
            .columns = {{"Name", 120, name_text}, {"IP Address", 100, address_text}, {"Port", 50, port_text}},
            .messages = messages,
            .modified = &modified,
            .fresh = [] { return entry("0.0.0.0", "", 5050); },
            .store = [this](const tSmallEntry& e, int slot) { return put(e, slot); },
            .remove = [this](int slot) { table[size_t(slot)] = {}; },
            .duplicate =
                [this](const tSmallEntry& e, int slot) {
                    for (int i = 0; i < kSlots; ++i)
                        if (i != slot && used(table[size_t(i)]) && table[size_t(i)].address == e.address)
                            return true;
                    return false;
                },
        };
        // Only a sorted list gets a key and sort text. Without them each row's UserRole holds its
        // slot number, which `row_slots` reads.
        if (sorted) {
            definition.key = address_key;
            definition.sort_text = name_text;
        }
        // Hooks are copied when the list is built, so a test must set them before `open`. Hooks a
        // test leaves unset are passed on empty.
        definition.may_edit = hooks.may_edit;
        definition.may_store = hooks.may_store;
        definition.add_action = hooks.add_action;
        // `show` records each slot it is given, with -1 for an add. It leaves the address field
        // blank for a zero address, so an untouched add fails `check`. `take` rebuilds the entry
        // from `working`, replacing only the address and name.
        binding::ListEditor<tSmallEntry> editor{
            .dialog = &dialog,
            .show =
                [this](const tSmallEntry& e, int slot) {
                    shown_slots.push_back(slot);
                    working = e;
                    name_edit->setText(binding::latin1(name_text(e)));
                    address_edit->setText(e.address ? binding::latin1(address_text(e)) : QString());
                },
            .check = [this](int) { return QuorUtils::ip_from_text(binding::to_latin1(address_edit->text())) != 0; },
            .take =
                [this] {
                    tSmallEntry e = working;
                    e.address = QuorUtils::ip_from_text(binding::to_latin1(address_edit->text()));
                    record_text::set(e.name, binding::to_latin1(name_edit->text()));
                    return e;
                },
            .hide = [this] { ++hides; },
        };
        // The context callback logs every page enable and disable; an edit that opens the editor
        // logs false and then true. Calling `open` again replaces and destroys the earlier list.
        list = std::make_unique<binding::ListPage<tSmallEntry>>(
            page, binding::ListContext{state, guard, [this](bool on) { pages_on.push_back(on); }},
            std::move(definition), std::move(editor));
        // Showing and running events lays the grid out, so row rectangles and the viewport height
        // are real for clicks.
        page.show();
        QApplication::processEvents();
    }

    // The record unit's put: the slot given, else the first free one.
    int put(const tSmallEntry& e, int slot)
    {
        // Returning -1 is how the list learns that a store failed; the tests expect its "An error
        // occurred" messages.
        if (store_fails)
            return -1;
        // For an add, takes the first free slot and stops there. With slots 0, 2 and 5 used, slot
        // becomes 1. With no free slot it stays -1 and nothing is written.
        if (slot < 0)
            for (int i = 0; i < kSlots && slot < 0; ++i)
                if (!used(table[size_t(i)]))
                    slot = i;
        if (slot >= 0)
            table[size_t(slot)] = e;
        return slot;
    }

    // Runs `step` once the dialog waits.
    static void later(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }
    // Must be queued before the click. The zero-timer step then runs inside the dialog's modal
    // loop, filling both fields and accepting. The pointers are kept, so pass strings that outlive
    // the dialog.
    void answer(const char* name, const char* address)
    {
        later([this, name, address] {
            name_edit->setText(name);
            address_edit->setText(address);
            dialog.accept();
        });
    }

    // Looks the button up by object name and gives null if none has it.
    QPushButton* button(const char* name) { return page.findChild<QPushButton*>(name); }
    // Reads each row's UserRole from column 0 as an int: the slot number in an unsorted grid.
    std::vector<int> row_slots() const
    {
        std::vector<int> out;
        for (int row = 0; row < grid->rowCount(); ++row)
            out.push_back(grid->item(row, 0)->data(Qt::UserRole).toInt());
        return out;
    }
    std::string cell(int row, int column) const { return grid->item(row, column)->text().toStdString(); }
    // Sends only the key press, straight to the grid and synchronously, so the list's handling is
    // done when this returns.
    void key(int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(grid, &press);
    }
    // `at` is in viewport coordinates; the global position is mapped from it.
    void double_click(QPoint at)
    {
        // A mouse of the test's own: the application's primary one would outlive the application.
        const QPointingDevice mouse(QStringLiteral("test mouse"), 1, QInputDevice::DeviceType::Mouse,
                                    QPointingDevice::PointerType::Generic, QInputDevice::Capability::Position, 1, 3);
        QMouseEvent click(QEvent::MouseButtonDblClick, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier, &mouse);
        QApplication::sendEvent(grid->viewport(), &click);
    }
    // visualItemRect is in viewport coordinates, so its centre can go straight to `double_click`.
    QPoint centre_of_row(int row) const { return grid->visualItemRect(grid->item(row, 0)).center(); }
    // True only if the definition's flag, the window's changed flag and its shown indicator are
    // all set.
    bool marked() const { return modified && state.config_changed && state.changed_indicator_shown(); }

    // Destroyed in reverse order: `list` first, then the dialog and the other members, the page
    // last. Grid and edit pointers are owned by their Qt parents.
    QWidget page;
    QTableWidget* grid = nullptr;
    QDialog dialog{&page};
    QLineEdit* name_edit = nullptr;
    QLineEdit* address_edit = nullptr;
    std::array<tSmallEntry, kSlots> table{};
    // A per-test copy, so a test can change a message and then reopen the list with it.
    binding::ListMessages messages = kMessages;
    qdeck::WindowState state;
    qdeck::OperationGuard guard;
    bool modified = false;
    bool store_fails = false;
    // The entry last passed to `show`; `take` starts from it.
    tSmallEntry working{};
    std::vector<int> shown_slots;
    std::vector<bool> pages_on;
    int hides = 0;
    // Empty unless a test fills them before `open`.
    struct {
        std::function<bool(int)> may_edit;
        std::function<bool(const tSmallEntry&, int)> may_store;
        std::function<bool()> add_action;
    } hooks;
    std::unique_ptr<binding::ListPage<tSmallEntry>> list;
};

} // namespace

// Rows skip the holes. Row 2 carries slot 5, so selecting it gives slot 5, not 2.
TEST_F(SmallList, RowsShowTheUsedSlotsAndCarryTheirSlotAcrossHoles)
{
    open();
    ASSERT_EQ(grid->columnCount(), 3);
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "IP Address");
    EXPECT_EQ(grid->columnWidth(0), 120);
    EXPECT_EQ(row_slots(), (std::vector<int>{0, 2, 5}));
    EXPECT_EQ(cell(1, 0), "Alpha");
    EXPECT_EQ(cell(2, 1), "10.0.0.6");
    EXPECT_EQ(cell(2, 2), "5050");
    EXPECT_EQ(grid->currentRow(), 0);
    grid->setCurrentCell(2, 0);
    EXPECT_EQ(list->selected_slot(), 5);
}

TEST_F(SmallList, ASortedGridCarriesEachEntrysKey)
{
    open(true);
    EXPECT_EQ(cell(0, 0), "Alpha");
    EXPECT_EQ(cell(1, 0), "Mike");
    EXPECT_EQ(cell(2, 0), "Zulu");
    EXPECT_EQ(grid->item(0, 0)->data(Qt::UserRole).toLongLong(), qlonglong(table[2].address));
    grid->setCurrentCell(2, 0);
    EXPECT_EQ(list->selected_slot(), 0);
    // Entries that change places behind the grid are still found by their key.
    std::swap(table[0], table[5]);
    EXPECT_EQ(list->selected_slot(), 5);
}

// Slot 1 makes four used entries, equal to kLimit. The add stops at the message, before any editor
// opens and before the page is disabled.
TEST_F(SmallList, AnAddAtTheLimitShowsTheMessageAndOpensNoEditor)
{
    table[1] = entry("10.0.0.2", "Bravo");
    open();
    testsupport::FakePrompts prompts;
    prompts.expect_message(PromptAnswer::ok, "Maximum Number of Entries Reached", "maximum of 4");
    button("btn_add_small")->click();
    EXPECT_TRUE(shown_slots.empty());
    EXPECT_FALSE(modified);
    EXPECT_TRUE(pages_on.empty());
}

// Slot 1 is the first hole. The row list grows in slot order, and the operation guard is released
// once the editor closes.
TEST_F(SmallList, AnAddFillsTheFirstHoleAndMarksTheRecord)
{
    open();
    answer("Delta", "10.0.0.4");
    button("btn_add_small")->click();
    EXPECT_EQ(shown_slots, std::vector<int>{-1});
    EXPECT_EQ(name_text(table[1]), "Delta");
    EXPECT_EQ(uint16_t(table[1].port), 5050);
    EXPECT_EQ(row_slots(), (std::vector<int>{0, 1, 2, 5}));
    EXPECT_TRUE(marked());
    EXPECT_EQ(pages_on, (std::vector<bool>{false, true}));
    EXPECT_EQ(hides, 1);
    EXPECT_FALSE(guard.busy());
}

// The first accept stores values equal to the shown entry and leaves everything unmarked. The
// second changes only the name of slot 5, and the row stays in place because the grid is unsorted.
TEST_F(SmallList, AnEditWritesItsOwnSlotAndAnUnchangedOneMarksNothing)
{
    open();
    grid->setCurrentCell(2, 0);
    answer("Mike", "10.0.0.6"); // accepted as shown
    button("btn_change_small")->click();
    EXPECT_EQ(shown_slots, std::vector<int>{5});
    EXPECT_FALSE(modified);
    EXPECT_FALSE(state.config_changed);

    answer("November", "10.0.0.6");
    button("btn_change_small")->click();
    EXPECT_EQ(name_text(table[5]), "November");
    EXPECT_EQ(name_text(table[2]), "Alpha");
    EXPECT_TRUE(marked());
    EXPECT_EQ(grid->currentRow(), 2) << "the edited row stays selected";
    EXPECT_EQ(cell(2, 0), "November");
}

// Row 1 is slot 2. After it is freed behind the grid, the edit button and the Delete key both find
// no used entry.
TEST_F(SmallList, AnEditWithoutAUsedEntryDoesNothingOrSaysSo)
{
    open();
    // A row whose slot was freed behind the grid.
    grid->setCurrentCell(1, 0);
    table[2] = {};
    testsupport::FakePrompts prompts; // no box: the list has no message for it
    button("btn_change_small")->click();
    key(Qt::Key_Delete);
    EXPECT_TRUE(shown_slots.empty());
    EXPECT_FALSE(modified);

    // No row at all, with a message for it.
    grid->setCurrentCell(-1, -1);
    messages.no_entry = {"Settings Error", "Error retrieving the settings."};
    // Reopening builds a list with the updated messages. It selects row 0 again, hence the second
    // clear.
    open();
    grid->setCurrentCell(-1, -1);
    prompts.expect_message(PromptAnswer::ok, "Settings Error");
    button("btn_change_small")->click();
    EXPECT_TRUE(shown_slots.empty());
}

TEST_F(SmallList, AFailedCheckKeepsTheEditorOpenUntilTheEntryCanBeTaken)
{
    open();
    testsupport::FakePrompts prompts;
    prompts.expect_message(PromptAnswer::ok, "Error Adding an Entry", "could not be added"); // no address
    prompts.expect_message(PromptAnswer::ok, "Error Adding an Entry", "could not be added"); // a duplicate
    later([this] {
        name_edit->setText("Echo");
        dialog.accept();
        later([this] {
            address_edit->setText("10.0.0.3");
            dialog.accept();
            later([this] {
                address_edit->setText("10.0.0.5");
                dialog.accept();
            });
        });
    });
    button("btn_add_small")->click();
    EXPECT_EQ(name_text(table[1]), "Echo");
    EXPECT_EQ(address_text(table[1]), "10.0.0.5");
    EXPECT_EQ(name_text(table[2]), "Alpha");
    EXPECT_TRUE(marked());
    EXPECT_EQ(prompts.pending(), 0u);
}

// A rejected dialog leaves every byte of the table as it was, but still toggles the page off and
// on. Then `put` returns -1, so both the edit and the add report a store error.
TEST_F(SmallList, ACancelOrAFailedStoreChangesNothing)
{
    open();
    const auto before = table;
    grid->setCurrentCell(0, 0);
    later([this] {
        name_edit->setText("Changed");
        dialog.reject();
    });
    button("btn_change_small")->click();
    EXPECT_EQ(std::memcmp(before.data(), table.data(), sizeof before), 0);
    EXPECT_FALSE(modified);
    EXPECT_EQ(pages_on, (std::vector<bool>{false, true}));

    store_fails = true;
    testsupport::FakePrompts prompts;
    prompts.expect_message(PromptAnswer::ok, "Error Modifying an Entry", "while modifying");
    answer("Changed", "10.0.0.1");
    button("btn_change_small")->click();
    prompts.expect_message(PromptAnswer::ok, "Error Adding an Entry", "while adding");
    answer("New", "10.0.0.9");
    button("btn_add_small")->click();
    EXPECT_EQ(std::memcmp(before.data(), table.data(), sizeof before), 0);
    EXPECT_FALSE(modified);
    EXPECT_EQ(row_slots(), (std::vector<int>{0, 2, 5}));
}

// No prompt is expected. After the first delete the rows are slots 0 and 5, so row 1 is then slot
// 5.
TEST_F(SmallList, DeleteByButtonAndKeyWithoutAsking)
{
    open();
    testsupport::FakePrompts prompts; // no confirmation
    grid->setCurrentCell(1, 0);
    button("btn_delete_small")->click();
    EXPECT_FALSE(used(table[2]));
    EXPECT_EQ(row_slots(), (std::vector<int>{0, 5}));
    EXPECT_TRUE(marked());
    EXPECT_EQ(pages_on, (std::vector<bool>{false, true}));

    grid->setCurrentCell(1, 0);
    key(Qt::Key_Delete);
    EXPECT_FALSE(used(table[5]));
    EXPECT_EQ(row_slots(), std::vector<int>{0});
    EXPECT_TRUE(used(table[0]));
}

// Return and Enter on row 1 both edit slot 2; the double-click on row 2 edits slot 5. Each dialog
// is rejected by a queued step.
TEST_F(SmallList, EnterAndADoubleClickEditTheSelectedEntry)
{
    open();
    for (int k : {Qt::Key_Return, Qt::Key_Enter}) {
        grid->setCurrentCell(1, 0);
        later([this] { dialog.reject(); });
        key(k);
    }
    later([this] { dialog.reject(); });
    double_click(centre_of_row(2));
    EXPECT_EQ(shown_slots, (std::vector<int>{2, 2, 5}));
}

// A point near the viewport's bottom lies below the three rows. A double-click there opens an add
// (slot -1), and the entry fills hole 1.
TEST_F(SmallList, ADoubleClickOnEmptySpaceAdds)
{
    open();
    const QPoint below(10, grid->viewport()->height() - 4);
    ASSERT_FALSE(grid->indexAt(below).isValid());
    answer("Golf", "10.0.0.7");
    double_click(below);
    EXPECT_EQ(shown_slots, std::vector<int>{-1});
    EXPECT_EQ(name_text(table[1]), "Golf");

    // On an empty list, Enter adds as well.
    table = {};
    list->refill();
    EXPECT_EQ(grid->rowCount(), 0);
    later([this] { dialog.reject(); });
    key(Qt::Key_Return);
    EXPECT_EQ(shown_slots, (std::vector<int>{-1, -1}));
}

// Afterward `selected_slot` gives -1, and `refill` and `activate` open no editor.
TEST_F(SmallList, AListOutlivesItsGrid)
{
    open();
    // The grid's own destruction still sends it events the list watches.
    delete grid;
    grid = nullptr;
    EXPECT_EQ(list->selected_slot(), -1);
    list->refill();
    list->activate();
    EXPECT_TRUE(shown_slots.empty());
}

// Each flag is set in turn through a pointer to member and cleared before the next. `busy` keeps
// the guard held to the end of the test: `show` still logs slot 0, but nothing is marked.
TEST_F(SmallList, NothingHappensWhileStartingUpQueryingOrBusy)
{
    open();
    testsupport::FakePrompts prompts;
    grid->setCurrentCell(0, 0);
    for (auto flag : {&qdeck::WindowState::starting_up, &qdeck::WindowState::query_in_progress}) {
        state.*flag = true;
        for (const char* b : {"btn_add_small", "btn_change_small", "btn_delete_small"})
            button(b)->click();
        key(Qt::Key_Delete);
        key(Qt::Key_Return);
        state.*flag = false;
    }
    EXPECT_TRUE(shown_slots.empty());
    EXPECT_TRUE(used(table[0]));
    EXPECT_FALSE(modified);

    // Another operation holds the guard: the editor is refused, nothing is stored.
    const auto busy = guard.begin();
    button("btn_change_small")->click();
    EXPECT_EQ(shown_slots, std::vector<int>{0});
    EXPECT_FALSE(modified);
    EXPECT_FALSE(state.config_changed);
}

TEST_F(SmallList, AListsOwnRulesStopAnEditBeforeOrAfterTheEditor)
{
    // Slot 0 may not be edited; no entry may be stored at 10.0.0.99.
    std::vector<int> asked;
    hooks.may_edit = [&](int slot) {
        asked.push_back(slot);
        return slot != 0;
    };
    hooks.may_store = [](const tSmallEntry& e, int) { return e.address != QuorUtils::ip_from_text("10.0.0.99"); };
    open();
    grid->setCurrentCell(0, 0);
    button("btn_change_small")->click();
    EXPECT_TRUE(shown_slots.empty());
    answer("Xray", "10.0.0.99");
    button("btn_add_small")->click();
    EXPECT_EQ(shown_slots, std::vector<int>{-1});
    EXPECT_EQ(asked, (std::vector<int>{0, -1}));
    EXPECT_EQ(row_slots(), (std::vector<int>{0, 2, 5}));
    EXPECT_FALSE(modified);
}

// `add_action` writes slots 1 and 3 itself and returns true, so no editor opens and the record is
// marked.
TEST_F(SmallList, AnAddOfItsOwnReplacesTheEditor)
{
    // A dialog that adds several entries at once, as the county page's does.
    bool adds = true;
    hooks.add_action = [&] {
        if (!adds)
            return false;
        table[1] = entry("10.0.0.2", "Bravo");
        table[3] = entry("10.0.0.4", "Delta");
        return true;
    };
    open();
    button("btn_add_small")->click();
    EXPECT_TRUE(shown_slots.empty());
    EXPECT_EQ(row_slots(), (std::vector<int>{0, 1, 2, 3, 5}));
    EXPECT_TRUE(marked());

    // Full now: the limit holds for it too; and a refused add marks nothing.
    modified = false;
    testsupport::FakePrompts prompts;
    prompts.expect_message(PromptAnswer::ok, "Maximum Number of Entries Reached");
    // Five used entries exceed the limit of four, so the limit message is shown. Once slots 1 and
    // 3 are cleared, `add_action` returns false and nothing is marked.
    button("btn_add_small")->click();
    table[1] = table[3] = {};
    adds = false;
    button("btn_add_small")->click();
    EXPECT_FALSE(modified);
    EXPECT_EQ(row_slots(), (std::vector<int>{0, 2, 5}));
}
