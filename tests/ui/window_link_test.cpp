// The main window joined to its device link and wait dialog: the terminal, the
// status bar, CANCEL, the one-operation guard and the site panel in the running window.

#include "ui_fixture.h"

#include "link/device_link.h"
#include "support/fake_prompts.h"
#include "ui/pages/debug_page.h"
#include "ui/qdeck.h"
#include "ui/site_panel_ops.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

using namespace uitest;
using platform::PromptAnswer;
using QdeckDialog::Part;

namespace {

// WindowTest supplies the window `w`; site_exists checks whether the named site's configuration
// file is on disk, where the site dialog creates, renames and deletes it.
class WindowLink : public WindowTest {
protected:
    bool site_exists(const std::string& name) const { return fs::exists(qdeck::site_files_for(w->state(), name).cfg_file); }
};

// Writes kTerminalLines + 500 lines, numbered from 0, then appends " tail" to the last line; only
// the newest kTerminalLines stay, so the first kept line is number 500 and the last is number
// kTerminalLines + 499 with the tail.
TEST_F(WindowLink, TheTerminalKeepsABoundedNumberOfLines)
{
    for (int i = 0; i < qdeck::kTerminalLines + 500; ++i)
        w->terminal_line("line " + std::to_string(i));
    w->terminal_append(" tail");
    // The debug page's terminal is flushed before it is read, so the checks see every line written
    // above.
    window_page<qdeck::DebugPage>(*w, "tab_debug").flush_terminal();
    const auto& terminal = page_widget<QPlainTextEdit>(*w, "tab_debug", "mmoRXtx");
    EXPECT_EQ(terminal.blockCount(), qdeck::kTerminalLines);
    EXPECT_TRUE(terminal.toPlainText().endsWith(QString("line %1 tail").arg(qdeck::kTerminalLines + 499)));
    EXPECT_TRUE(terminal.toPlainText().startsWith("line 500\n"));
}

// The window's status text lands in the status bar, and the wait dialog it shows offers CANCEL,
// which sets the link's cancel flag and hides the dialog; the dialog's terminal box is copied to
// the debug page's box by sync_terminal_enable.
TEST_F(WindowLink, StatusAndWaitDialogGoThroughTheWindow)
{
    w->set_status("COM Port Not Connected");
    EXPECT_EQ(w->status_link->text(), "COM Port Not Connected");
    w->operation_view().show_wait("... Wait a Moment ...\nConnecting");
    EXPECT_TRUE(w->operation_view().wait_dialog_showing());
    EXPECT_TRUE(w->wait_dialog().shown(Part::cancel_button));
    // CANCEL stops the running wait of the link.
    w->link().state.user_cancel = false;
    w->wait_dialog().btnEXT->click();
    EXPECT_TRUE(w->link().state.user_cancel);
    EXPECT_FALSE(w->operation_view().wait_dialog_showing());
    w->wait_dialog().cbTerm->setChecked(true);
    w->sync_terminal_enable();
    EXPECT_TRUE(page_widget<QCheckBox>(*w, "tab_debug", "cbENterm").isChecked());
}

// Without debug mode, show_debug_page leaves the main page current; with it, the debug page comes
// forward.
TEST_F(WindowLink, AnOperationBringsTheDebugPageForwardOnlyInDebugMode)
{
    auto& view = w->operation_view();
    auto& terminal = page_widget<QPlainTextEdit>(*w, "tab_debug", "mmoRXtx");
    terminal.appendPlainText("old lines");
    view.show_debug_page();
    EXPECT_EQ(w->pgcMain->currentIndex(), w->tab_index(&window_page(*w, "tab_main")));
    page_widget<QCheckBox>(*w, "tab_utilities", "cbDebug").setChecked(true);
    // setChecked emits no clicked signal in Qt, so the handler is called by hand.
    w->cbDebugClick();
    view.show_debug_page();
    EXPECT_EQ(w->pgcMain->currentIndex(), w->tab_index(&window_page(*w, "tab_debug")));
    view.clear_terminal();
    EXPECT_TRUE(terminal.toPlainText().isEmpty());
    view.set_pages_enabled(false);
    EXPECT_FALSE(w->pgcMain->isEnabled());
    EXPECT_FALSE(view.pages_enabled());
    view.set_pages_enabled(true);
    EXPECT_TRUE(w->pgcMain->isEnabled());
}

// The first token is held for the whole test, so the second begin is refused and shows the busy
// box; the window and the link share one guard object.
TEST_F(WindowLink, ASecondOperationIsRefusedWithAMessage)
{
    testsupport::FakePrompts prompts;
    prompts.expect_message(PromptAnswer::ok, qdeck::link_text::kOperationBusyTitle);
    const auto first = w->guard().begin();
    ASSERT_TRUE(first);
    EXPECT_FALSE(w->guard().begin());
    EXPECT_TRUE(&w->guard() == &w->link().guard) << "one guard for link and window";
}

TEST_F(WindowLink, SitesAreAddedRenamedSelectedAndDeletedThroughTheDialog)
{
    testsupport::FakePrompts prompts;
    auto& d = w->wait_dialog();
    // The panel's work is queued with later, since the button's click below returns only once the
    // panel has ended.
    const auto type_and_accept = [&](const char* name) {
        later([&d, name] {
            EXPECT_TRUE(d.shown(Part::site_panel));
            d.edit_site_name->setText(name);
            d.btn_site_accept->click();
        });
    };
    // The name the rule changed shows in the entry first; Return then takes it.
    prompts.expect_message(PromptAnswer::ok, "Add a New QuorDECK System", "northtower");
    // The box about the changed name calls this; it queues a Return in the entry, which accepts
    // the name the rule made, "northtower", from "  north.tower ".
    prompts.on_call = [&](const testsupport::FakePrompts::Call&) {
        later([&d] {
            EXPECT_EQ(d.edit_site_name->text(), "northtower");
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(d.edit_site_name, &enter);
        });
    };
    type_and_accept("  north.tower ");
    main_widget<QPushButton>("btn_add_site").click();
    // Cleared so no later box sends another Return.
    prompts.on_call = nullptr;
    EXPECT_EQ(w->state().site.name, "northtower");
    EXPECT_TRUE(site_exists("northtower"));
    EXPECT_FALSE(d.showing());
    EXPECT_TRUE(w->pgcMain->isEnabled());

    type_and_accept("south");
    main_widget<QPushButton>("btn_change_site").click();
    EXPECT_EQ(w->state().site.name, "south");
    // A change renames the current site: the old name's file is gone.
    EXPECT_FALSE(site_exists("northtower"));

    type_and_accept("other");
    main_widget<QPushButton>("btn_add_site").click();
    ASSERT_EQ(w->state().site.name, "other");

    // Selects the one list entry whose text matches exactly and accepts it.
    const auto pick = [&](const char* name) {
        later([&d, name] {
            const auto items = d.list_sites->findItems(name, Qt::MatchExactly);
            ASSERT_EQ(items.size(), 1);
            items.front()->setSelected(true);
            d.btn_site_accept->click();
        });
    };
    pick("south");
    main_widget<QPushButton>("btn_select_site").click();
    EXPECT_EQ(w->state().site.name, "south");

    prompts.expect_message(PromptAnswer::ok, qdeck::kDeleteTitle);
    pick("other");
    // After the delete box is accepted, the file of "other" is gone while "south" stays current.
    main_widget<QPushButton>("btn_delete_site").click();
    EXPECT_FALSE(site_exists("other"));
    EXPECT_EQ(w->state().site.name, "south");

    // A cancelled panel changes nothing and gives the pages back.
    later([&d] { d.btn_site_cancel->click(); });
    main_widget<QPushButton>("btn_select_site").click();
    EXPECT_EQ(w->state().site.name, "south");
    EXPECT_FALSE(d.showing());
    EXPECT_TRUE(w->pgcMain->isEnabled());
}

// This name shows the firmware button and makes no site; the current site stays the default one.
TEST_F(WindowLink, TheServiceWordShowsTheFirmwareButtonAndAddsNothing)
{
    auto& d = w->wait_dialog();
    later([&d] {
        d.edit_site_name->setText("extended bootload service");
        d.btn_site_accept->click();
    });
    main_widget<QPushButton>("btn_add_site").click();
    EXPECT_FALSE(page_widget<QPushButton>(*w, "tab_utilities", "btn_flash_firmware").isHidden());
    EXPECT_FALSE(site_exists("extended bootload service"));
    EXPECT_EQ(w->state().site.name, qdeck::kDefaultSiteName);
}

// A close asked while the site panel is up is refused; it runs once the panel is cancelled and
// events are processed, leaving the window and the dialog hidden.
TEST_F(WindowLink, ACloseDuringASitePanelIsDeferredAndTheDialogEndsHidden)
{
    auto& d = w->wait_dialog();
    bool closed_early = true;
    later([&] {
        closed_early = w->close();
        d.btn_site_cancel->click();
    });
    main_widget<QPushButton>("btn_select_site").click();
    EXPECT_FALSE(closed_early);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->isHidden());
    EXPECT_FALSE(d.showing());
}

} // namespace

// The transfer's progress goes to the wait dialog's upload panel, and its ABORT is the flag the transfer reads.
TEST_F(WindowLink, TransferPanelShowsProgressAndAbortIsTheFlagTheTransferReads)
{
    auto& dlg = w->wait_dialog();
    auto& view = w->operation_view();
    // The bar starts at 1, not 0, with the given 12 as its maximum.
    view.show_progress("Sending", 12);
    EXPECT_TRUE(dlg.showing());
    EXPECT_TRUE(dlg.shown(Part::upload_panel));
    EXPECT_TRUE(dlg.shown(Part::abort_button));
    EXPECT_EQ(dlg.lblULoad->text(), "Sending");
    EXPECT_EQ(dlg.barUload->maximum(), 12);
    EXPECT_EQ(dlg.barUload->value(), 1);
    view.set_progress(7);
    EXPECT_EQ(dlg.barUload->value(), 7);

    // The flag is cleared first, so the 1 read below comes from the ABORT click.
    view.set_abort_flag(0);
    dlg.btnFAbort->click();
    EXPECT_EQ(view.abort_flag(), 1);

    view.hide_progress();
    EXPECT_FALSE(dlg.showing());
    EXPECT_FALSE(dlg.shown(Part::upload_panel));
    // Hiding the progress restores the dialog's default wait text for the next wait.
    EXPECT_EQ(dlg.lblULoad->text().toStdString(), qdeck::kDefaultWaitText);
}
