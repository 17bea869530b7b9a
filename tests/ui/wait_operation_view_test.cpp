// The operation view over the wait dialog: what it shows of the dialog, and
// what it reaches of the window through its hooks.
#include "support/qt_app.h"
#include "ui/dialogs/qdeck_dialog.h"
#include "ui/dialogs/wait_operation_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using QdeckDialog::Part;

namespace {

class WaitView : public ::testing::Test {
protected:
    WaitView()
    {
        qdeck::WaitOperationView::Hooks hooks;
        hooks.pages_enabled = [this] { return pages; };
        hooks.set_pages_enabled = [this](bool on) { pages = on; };
        hooks.debug_mode = [this] { return debug; };
        hooks.show_debug_page = [this] { calls.push_back("debug page"); };
        hooks.clear_terminal = [this] { calls.push_back("clear"); };
        hooks.repaint_terminal = [this] { calls.push_back("repaint"); };
        view = std::make_unique<qdeck::WaitOperationView>(dialog, std::move(hooks));
    }

    QApplication& app = testsupport::qt_app(); // before the dialog
    bool pages = true, debug = false;
    std::vector<std::string> calls;
    TwndQDECKmsg dialog;
    std::unique_ptr<qdeck::WaitOperationView> view;
};

TEST_F(WaitView, TheWaitTextShowsWithCancelAndHidesBackToItsDefault)
{
    view->show_wait("... Wait a Moment ...\nConnecting");
    EXPECT_TRUE(view->wait_dialog_showing());
    EXPECT_TRUE(dialog.shown(Part::cancel_button));
    EXPECT_TRUE(dialog.shown(Part::wait_text));
    EXPECT_TRUE(dialog.lblWait->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.lblWait->text(), "... Wait a Moment ...\nConnecting");
    view->hide_wait();
    EXPECT_FALSE(view->wait_dialog_showing());
    EXPECT_FALSE(dialog.shown(Part::cancel_button));
    EXPECT_FALSE(dialog.shown(Part::wait_text));
    EXPECT_EQ(dialog.lblWait->text().toStdString(), qdeck::kDefaultWaitText);
}

TEST_F(WaitView, TheProgressPanelOffersEnableTerminalInDebugModeOnly)
{
    for (const bool debug_mode : {false, true}) {
        debug = debug_mode;
        view->show_progress("Sending", 9);
        EXPECT_TRUE(dialog.showing());
        EXPECT_TRUE(dialog.shown(Part::upload_panel));
        EXPECT_TRUE(dialog.shown(Part::abort_button));
        EXPECT_EQ(dialog.shown(Part::terminal_box), debug_mode);
        view->hide_progress();
        EXPECT_FALSE(dialog.showing());
        for (const Part part : {Part::upload_panel, Part::abort_button, Part::terminal_box})
            EXPECT_FALSE(dialog.shown(part));
    }
}

TEST_F(WaitView, TheTerminalRepaintsWithEachStepWhileEnableTerminalIsTicked)
{
    view->show_progress("Sending", 9);
    view->set_progress(2);
    EXPECT_TRUE(calls.empty());
    dialog.cbTerm->setChecked(true);
    view->set_progress(3);
    EXPECT_EQ(dialog.barUload->value(), 3);
    EXPECT_EQ(calls, std::vector<std::string>{"repaint"});
}

// A quick run's steps cost the run no painting: the bar takes the latest at the
// next turn of the event loop, and the last before the panel hides.
TEST_F(WaitView, QuickStepsReachTheBarAtTheNextTurnAndTheLastBeforeItHides)
{
    std::vector<int> shown;
    QObject::connect(dialog.barUload, &QProgressBar::valueChanged, [&](int v) { shown.push_back(v); });
    view->show_progress("Programming", 9);
    view->set_progress_soon(2);
    EXPECT_EQ(dialog.barUload->value(), 1);
    QApplication::processEvents();
    EXPECT_EQ(dialog.barUload->value(), 2);
    view->set_progress_soon(3);
    view->set_progress_soon(4);
    QApplication::processEvents();
    view->set_progress_soon(5);
    view->set_progress(6); // a step shown at once replaces one still on its way
    QApplication::processEvents();
    view->set_progress_soon(9);
    view->hide_progress();
    EXPECT_EQ(dialog.barUload->value(), 9);
    QApplication::processEvents();
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 4, 6, 9}));

    // A step left over from an earlier run does not move the next run's bar.
    view->set_progress_soon(7);
    view->show_progress("Programming", 9);
    QApplication::processEvents();
    EXPECT_EQ(dialog.barUload->value(), 1);
}

TEST_F(WaitView, PagesDebugPageAndTerminalReachTheWindowThroughItsHooks)
{
    view->set_pages_enabled(false);
    EXPECT_FALSE(pages);
    EXPECT_FALSE(view->pages_enabled());
    view->set_pages_enabled(true);
    EXPECT_TRUE(view->pages_enabled());
    view->show_debug_page();
    view->clear_terminal();
    EXPECT_EQ(calls, (std::vector<std::string>{"debug page", "clear"}));

    // Without hooks the view still serves the dialog.
    qdeck::WaitOperationView bare(dialog, {});
    EXPECT_FALSE(bare.pages_enabled());
    bare.set_pages_enabled(true);
    bare.show_debug_page();
    bare.show_progress("Sending", 2);
    EXPECT_FALSE(dialog.shown(Part::terminal_box));
    bare.hide_progress();
}

TEST_F(WaitView, AbortIsTheDialogsFlag)
{
    view->set_abort_flag(0);
    dialog.btnFAbort->click();
    EXPECT_EQ(view->abort_flag(), 1);
    view->set_abort_flag(0);
    EXPECT_EQ(dialog.btnFAbort_tag, 0);
}

} // namespace
