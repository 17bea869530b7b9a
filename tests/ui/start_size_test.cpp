// At the window's start size, what the operator needs lies in view: the Main
// page's configuration buttons with the changed banner shown, and the county
// choices of the encoder/decoder dialog.

#include "ui_fixture.h"

#include "ui/dialogs/endec_cfg_gui.h"
#include "ui/qdeck.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

using namespace uitest;

namespace {

// Fixture that also shows the window and settles its layout before each test, and stops the test
// unless the window is at its 980 by 680 start size, so every later check measures that size.
class StartSize : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        w->show();
        settle();
        ASSERT_EQ(w->size(), QSize(980, 680));
    }
    // Runs three turns of handling posted layout requests and then other events; a layout pass can
    // post further requests, which the next turn handles.
    static void settle()
    {
        for (int turn = 0; turn < 3; ++turn) {
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QApplication::processEvents();
        }
    }
    // Whether `widget` lies wholly within the visible part of its page's scrolling frame.
    static bool in_view(const QWidget& page, const QWidget& widget)
    {
        // The first scroll area found under the page; the check expects the page to have one.
        const auto* area = page.findChild<QScrollArea*>();
        const QRect shown = area->viewport()->rect();
        // Maps the widget's top-left corner into viewport coordinates and asks for its whole
        // rectangle inside the viewport. For example, with a viewport 600 high, a widget at y 580
        // and 30 high ends at 610 and is not in view.
        return shown.contains(QRect(widget.mapTo(area->viewport(), QPoint(0, 0)), widget.size()));
    }
};

TEST_F(StartSize, TheMainPagesConfigurationButtonsStayInViewUnderTheChangedBanner)
{
    // The banner is shown and settled first, so the buttons are measured in the layout where it
    // takes room; the height check stops the test if the banner took none.
    w->state().show_changed_indicator(true);
    settle();
    ASSERT_GT(w->panel_config_changed->height(), 0);
    const QWidget& page = window_page(*w, "tab_main");
    for (const char* name : {"btn_program_config", "btn_query_config", "btn_program_time", "btn_get_time"})
        EXPECT_TRUE(in_view(page, page_widget<QPushButton>(*w, "tab_main", name))) << name;
}

TEST_F(StartSize, TheCountyChoiceDropsDownWithinTheDialogAndItsListTakesTheHeight)
{
    auto& dialog = w->endec_dialog();
    // A zero-initialised county table, given to the add-county panel with 0.
    tCountyTable table{};
    dialog.show_add_county(table, 0);
    auto& states = dialog_widget<QComboBox>(dialog, "combo_state");
    // Choosing a state fills the county list; the settle lets the list take its size before it is
    // measured.
    states.setCurrentText("Virginia");
    settle();
    const auto& counties = dialog_widget<QListWidget>(dialog, "list_state_fips");
    // Integer half of the dialog's height: a 600-high dialog needs a list at least 300 high.
    EXPECT_GE(counties.height(), dialog.height() / 2) << "the list, not empty space, takes the panel's height";

    states.showPopup();
    settle();
    // The width of the drop-down's own top-level window, read while it is open.
    const int popup = states.view()->window()->width();
    // The popup and panels are closed before the check, so they are closed whatever the check
    // finds.
    states.hidePopup();
    dialog.hide_panels();
    EXPECT_LE(popup, dialog.width()) << "the longest marine area is cut short, not the window overreached";
}

} // namespace
