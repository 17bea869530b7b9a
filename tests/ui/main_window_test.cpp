/*
 * Builds the whole main window and checks its tab widget: thirteen pages with fixed object names,
 * tab titles and order, each one a qdeck::Page. It also checks that the window fits a small screen
 * and scrolls when smaller, and that each page keeps all its widgets in one resizable scroll area.
 * Each test calls qt_app() before building the window so the application exists first. The fixture
 * helpers tab_page, window_page and page_widget find pages and widgets; when something is missing,
 * they throw a runtime_error whose message holds the missing name. The last test swaps the
 * utilities page's button panels for the calibration panel and back.
 */
#include "ui_fixture.h"

#include "support/qt_app.h"
#include "ui/pages/page.h"
#include "ui/qdeck.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace uitest;

TEST(MainWindow, HasTheThirteenPagesInOrder)
{
    testsupport::qt_app();
    TQuorDeckWnd wnd;
    EXPECT_EQ(wnd.objectName(), "TQuorDeckWnd");
    EXPECT_EQ(wnd.windowTitle(), "Corvantix QuorDECK Configuration Program Version 8.09");

    auto* pages = wnd.findChild<QTabWidget*>("pgcMain");
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages, wnd.pgcMain);

    // Object name and tab title for each page, in tab order.
    const std::pair<const char*, const char*> expected[] = {
        {"tab_main", "Main"},          {"tab_general", "General"},       {"tab_network", "Interfaces"},
        {"tab_county_cfg", "Counties"}, {"tab_eas_cfg", "Events"},        {"tab_radio_cfg", "Radios"},
        {"tab_audio_cfg", "Audio"},    {"tab_user_cfg", "Users"},        {"tab_ip_devices", "IP Devices"},
        {"tab_snmp_cfg", "Management"}, {"tab_logs", "Logs"},            {"tab_utilities", "Utilities"},
        {"tab_debug", "Debug"},
    };
    // For each index, the tab widget and `tab_page` must give the same widget. A search by name
    // finds that same widget, and `tab_index` maps it back to i.
    ASSERT_EQ(pages->count(), int(std::size(expected)));
    for (int i = 0; i < pages->count(); ++i) {
        // The named page is the widget the tab holds, not something inside it.
        EXPECT_EQ(pages->widget(i)->objectName(), expected[i].first) << i;
        EXPECT_EQ(tab_page(wnd, i)->objectName(), expected[i].first) << i;
        EXPECT_EQ(pages->tabText(i), expected[i].second) << i;
        EXPECT_EQ(wnd.findChild<QWidget*>(expected[i].first), tab_page(wnd, i)) << i;
        EXPECT_NE(dynamic_cast<qdeck::Page*>(tab_page(wnd, i)), nullptr) << i;
        EXPECT_EQ(wnd.tab_index(tab_page(wnd, i)), i);
    }
    EXPECT_EQ(pages->currentIndex(), 0);
    // `window_page` gives a reference; the debug page is the last of the thirteen, at index 12.
    EXPECT_EQ(&window_page(wnd, "tab_debug"), tab_page(wnd, 12));
}

// The window opens within a 1280 x 720 screen, room left for its frame, with the
// Main page whole; a smaller window scrolls the page instead of cutting it.
TEST(MainWindow, FitsASmallScreenAndScrollsWhenSmaller)
{
    testsupport::qt_app();
    TQuorDeckWnd wnd;
    wnd.show();
    QCoreApplication::processEvents();
    EXPECT_LE(wnd.width(), 1280);
    // 690 is the 720-pixel screen height less room for the frame. The minimum size hint must fit
    // as well, so layouts cannot force the window taller.
    EXPECT_LE(wnd.height(), 690);
    EXPECT_LE(wnd.minimumSizeHint().height(), 690);
    auto* main_tab = tab_page(wnd, 0)->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(main_tab, nullptr);
    // A zero scroll range means the whole Main page fits without scrolling.
    EXPECT_EQ(main_tab->verticalScrollBar()->maximum(), 0) << "the Main page does not fit the window it opens in";

    wnd.resize(640, 400);
    QCoreApplication::processEvents();
    EXPECT_GT(main_tab->verticalScrollBar()->maximum(), 0);
    // The content height is within viewport plus scroll range, so every part of the page can be
    // scrolled into view.
    EXPECT_LE(main_tab->widget()->height(), main_tab->viewport()->height() + main_tab->verticalScrollBar()->maximum());
}

// Every page scrolls as a whole: all of its widgets sit in its one scroll area.
TEST(MainWindow, EachPageScrollsAllItsWidgets)
{
    testsupport::qt_app();
    TQuorDeckWnd wnd;
    for (int i = 0; i < wnd.pgcMain->count(); ++i) {
        const QWidget* page = wnd.pgcMain->widget(i);
        // Only direct children count: each must be a scroll area and there must be exactly one.
        // Its content widget has a layout and resizes with the area.
        const auto widgets = page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        for (const QWidget* child : widgets)
            EXPECT_NE(qobject_cast<const QScrollArea*>(child), nullptr)
                << page->objectName().toStdString() << " holds " << child->objectName().toStdString() << " outside";
        ASSERT_EQ(widgets.size(), 1) << page->objectName().toStdString();
        auto* area = qobject_cast<QScrollArea*>(widgets.front());
        ASSERT_NE(area, nullptr) << page->objectName().toStdString();
        EXPECT_TRUE(area->widgetResizable());
        EXPECT_NE(area->widget()->layout(), nullptr) << page->objectName().toStdString();
    }
}

TEST(MainWindow, AMissingPageOrWidgetIsNamed)
{
    testsupport::qt_app();
    TQuorDeckWnd wnd;
    EXPECT_EQ(page_widget<QPushButton>(wnd, "tab_main", "btn_connect").objectName(), "btn_connect");
    // Runs a lookup and gives the exception's message, or an empty string when nothing throws. The
    // name missing from the empty string then fails the check.
    const auto failure = [&](auto&& find) {
        try {
            find();
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_NE(failure([&] { page_widget<QPushButton>(wnd, "tab_main", "btn_nowhere"); }).find("btn_nowhere"),
              std::string::npos);
    // The widget exists but is not a QTabWidget; the lookup still fails and names it.
    EXPECT_NE(failure([&] { page_widget<QTabWidget>(wnd, "tab_main", "btn_connect"); }).find("btn_connect"),
              std::string::npos);
    EXPECT_NE(failure([&] { window_page(wnd, "tab_nowhere"); }).find("tab_nowhere"), std::string::npos);
}

// The audio calibration panel opens on its bevel in place of the three button
// panels, and its Close brings them back.
TEST(MainWindow, AudioCalibrationTakesThePlaceOfTheButtonPanels)
{
    testsupport::qt_app();
    TQuorDeckWnd wnd;
    wnd.show();
    // Opening the utilities tab first means each panel's hidden state is decided by the page's own
    // buttons.
    wnd.pgcMain->setCurrentIndex(wnd.tab_index(&window_page(wnd, "tab_utilities")));
    const auto button_panels_hidden = [&] {
        std::vector<bool> hidden;
        for (const char* name : {"panel_utils1", "panel_utils2", "panel_utils3"})
            hidden.push_back(page_widget<QWidget>(wnd, "tab_utilities", name).isHidden());
        return hidden;
    };
    auto& panel = page_widget<QWidget>(wnd, "tab_utilities", "panel_audio_cal");
    auto& bevel = page_widget<QWidget>(wnd, "tab_utilities", "bevel_audio_cal");
    EXPECT_TRUE(panel.isHidden());

    page_widget<QPushButton>(wnd, "tab_utilities", "btn_open_audio_cal").click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel.isHidden());
    EXPECT_EQ(button_panels_hidden(), std::vector<bool>(3, true));
    const QWidget& page = window_page(wnd, "tab_utilities");
    // Both rectangles are mapped into page coordinates, so this checks that the panel covers the
    // bevel exactly.
    EXPECT_EQ(QRect(panel.mapTo(&page, QPoint()), panel.size()), QRect(bevel.mapTo(&page, QPoint()), bevel.size()));

    page_widget<QPushButton>(wnd, "tab_utilities", "btn_close_audio_cal").click();
    EXPECT_TRUE(panel.isHidden());
    EXPECT_EQ(button_panels_hidden(), std::vector<bool>(3, false));

    // Over an open test panel, closing the calibration leaves the button panels
    // hidden: the test panel's own Close is what stops a running test.
    page_widget<QPushButton>(wnd, "tab_utilities", "btnUtilA").click();
    page_widget<QPushButton>(wnd, "tab_utilities", "btn_open_audio_cal").click();
    page_widget<QPushButton>(wnd, "tab_utilities", "btn_close_audio_cal").click();
    EXPECT_FALSE(page_widget<QWidget>(wnd, "tab_utilities", "pnlUtilA").isHidden());
    EXPECT_EQ(button_panels_hidden(), std::vector<bool>(3, true));
}
