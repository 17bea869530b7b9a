#include "ui_fixture.h"

#include "support/qt_app.h"
#include "ui/pages/page.h"
#include "ui/qdeck.h"

#include <QPushButton>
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

    const std::pair<const char*, const char*> expected[] = {
        {"tab_main", "Main"},          {"tab_general", "General"},       {"tab_network", "Interfaces"},
        {"tab_county_cfg", "Counties"}, {"tab_eas_cfg", "Events"},        {"tab_radio_cfg", "Radios"},
        {"tab_audio_cfg", "Audio"},    {"tab_user_cfg", "Users"},        {"tab_ip_devices", "IP Devices"},
        {"tab_snmp_cfg", "Management"}, {"tab_logs", "Logs"},            {"tab_utilities", "Utilities"},
        {"tab_debug", "Debug"},
    };
    ASSERT_EQ(pages->count(), int(std::size(expected)));
    for (int i = 0; i < pages->count(); ++i) {
        EXPECT_EQ(pages->widget(i)->objectName(), expected[i].first) << i;
        EXPECT_EQ(pages->tabText(i), expected[i].second) << i;
        EXPECT_EQ(wnd.findChild<QWidget*>(expected[i].first), pages->widget(i)) << i;
        EXPECT_NE(dynamic_cast<qdeck::Page*>(pages->widget(i)), nullptr) << i;
    }
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(&window_page(wnd, "tab_debug"), pages->widget(12));
}

TEST(MainWindow, AMissingPageOrWidgetIsNamed)
{
    testsupport::qt_app();
    TQuorDeckWnd wnd;
    EXPECT_EQ(page_widget<QPushButton>(wnd, "tab_main", "btn_connect").objectName(), "btn_connect");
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
    EXPECT_NE(failure([&] { page_widget<QTabWidget>(wnd, "tab_main", "btn_connect"); }).find("btn_connect"),
              std::string::npos);
    EXPECT_NE(failure([&] { window_page(wnd, "tab_nowhere"); }).find("tab_nowhere"), std::string::npos);
}
