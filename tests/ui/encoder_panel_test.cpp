// The encoder panel's header preview over a county list of its window.

#include "support/fake_prompts.h"
#include "support/qt_app.h"
#include "ui/encoder_header.h"
#include "ui/pages/encoder_panel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <memory>

namespace {

class EncoderPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object has to exist before any widget is made.
        testsupport::qt_app();
        window = std::make_unique<QWidget>();
        // The county list sits in the panel's parent window under this object name, and it is made
        // before the panel.
        list = new QListWidget(window.get());
        list->setObjectName(QStringLiteral("cblist_encode_fips"));
        panel = new qdeck::EncoderPanel(state, window.get());
        auto* events = panel->findChild<QComboBox*>(QStringLiteral("cboEncode"));
        events->addItems({QStringLiteral("RMT - Required Monthly Test"), QStringLiteral("RWT - Required Weekly Test")});
        // Index 1 selects the weekly test, so every header below starts with RWT.
        events->setCurrentIndex(1);
    }
    void fill_counties(int count, int first_code)
    {
        // Blocks the list's signals while it is refilled, so the panel does not react to the fill.
        // A caller that needs a fresh header calls show_encoder_header.
        const QSignalBlocker quiet(list);
        list->clear();
        for (int i = 0; i < count; ++i) {
            // Each item carries its code in parentheses. For example, first_code 51059 with i 1
            // gives County 1 (51060), which the header writes as six digits, 051060.
            auto* item = new QListWidgetItem(QStringLiteral("County %1 (%2)").arg(i).arg(first_code + i), list);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    }
    QString preview() const
    {
        return panel->findChild<QPlainTextEdit*>(QStringLiteral("mmoEncHdr"))->toPlainText();
    }

    // Members are destroyed in reverse order, so the window, with its panel and list, goes before
    // state and prompts.
    testsupport::FakePrompts prompts;
    qdeck::WindowState state;
    std::unique_ptr<QWidget> window; // after the application

    // Both are owned by window through their Qt parent and are deleted with it.
    QListWidget* list = nullptr;
    qdeck::EncoderPanel* panel = nullptr;
};

TEST_F(EncoderPanelTest, OneLocationAndFifteenMinutes)
{
    fill_counties(3, 51059);
    // The operator ticks in the panel's view of the county list.
    auto* view = panel->findChild<QListView*>(QStringLiteral("lst_encode_locations"));
    ASSERT_NE(view, nullptr);
    view->model()->setData(view->model()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    // The header is the event code, then -NNNNNN for each ticked location, then +HHMM, here the
    // default 15 minutes, then a closing dash.
    EXPECT_EQ(preview(), "RWT-051059+0015-");
    panel->findChild<QSpinBox*>(QStringLiteral("spnDurHr"))->setValue(2);
    // Two hours with the default 15 minutes reads as 0215.
    EXPECT_EQ(preview(), "RWT-051059+0215-");
}

TEST_F(EncoderPanelTest, TheThirtySecondTickIsRefused)
{
    fill_counties(33, 10001);
    // Items 0 to 30, with codes 10001 to 10031, fill the 31-location limit.
    for (int i = 0; i < 31; ++i)
        list->item(i)->setCheckState(Qt::Checked);
    prompts.expect_message(platform::PromptAnswer::ok, qdeck::kMaxCountiesTitle, qdeck::kMaxCountiesText);
    list->item(32)->setCheckState(Qt::Checked);
    EXPECT_EQ(list->item(32)->checkState(), Qt::Unchecked) << "the ticked item with the highest index goes";
    EXPECT_EQ(list->item(30)->checkState(), Qt::Checked);
    const std::string line = preview().toStdString();
    // The length is 3 for RWT, 7 for each -NNNNNN and 6 for +HHMM-, so 3 + 217 + 6 = 226
    // characters.
    EXPECT_EQ(line.size(), 3 + 31 * 7 + 6u) << "the other 31 stay in the header";
    // Item 30's code 10031 stays, while the refused item 32 has code 10033.
    EXPECT_NE(line.find("-010031"), std::string::npos);
    EXPECT_EQ(line.find("-010033"), std::string::npos);
}

TEST_F(EncoderPanelTest, AboveThirtyOneTheLowestTickedItemGoes)
{
    fill_counties(33, 10001);
    // Items 1 to 31 carry codes 10002 to 10032. Item 31 is the highest ticked index, and its code
    // is the one that must disappear.
    for (int i = 1; i <= 31; ++i)
        list->item(i)->setCheckState(Qt::Checked);
    prompts.expect_message(platform::PromptAnswer::ok, qdeck::kMaxCountiesTitle, qdeck::kMaxCountiesText);
    list->item(0)->setCheckState(Qt::Checked); // above the others
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked) << "the tick just made stays";
    EXPECT_EQ(list->item(31)->checkState(), Qt::Unchecked) << "the ticked item with the highest index goes";
    EXPECT_EQ(list->item(30)->checkState(), Qt::Checked);
    const std::string line = preview().toStdString();
    EXPECT_EQ(line.size(), 3 + 31 * 7 + 6u);
    EXPECT_NE(line.find("-010001"), std::string::npos);
    EXPECT_EQ(line.find("-010032"), std::string::npos);
}

TEST_F(EncoderPanelTest, ARefilledListLeavesNoStaleCode)
{
    fill_counties(2, 51059);
    list->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(preview(), "RWT-051060+0015-");
    // With signals blocked the panel saw no change, so the header is drawn here. The old 051060
    // must not remain from the previous table.
    fill_counties(2, 24001); // another site's table
    panel->show_encoder_header(); // the counties' fill rebuilds it
    EXPECT_EQ(preview(), "RWT+0015-");
    list->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(preview(), "RWT-024001+0015-");
}

TEST_F(EncoderPanelTest, AnEmptiedListLeavesNoLocationInTheHeader)
{
    fill_counties(1, 51059);
    list->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(preview(), "RWT-051059+0015-");
    // Row removal through the model is not blocked, so the panel redraws the header by itself.
    list->model()->removeRows(0, list->count()); // as the Counties page empties it
    EXPECT_EQ(preview(), "RWT+0015-");
}

TEST_F(EncoderPanelTest, TypedMinutesKeepToQuarterHours)
{
    auto* minutes = panel->findChild<QSpinBox*>(QStringLiteral("spnDurMin"));
    // Typed minutes round down to a quarter hour. 20 keeps 15 and 44 keeps 30, while exact 30 and
    // 0 stay as typed.
    for (const auto& [typed, kept] : {std::pair{"20", 15}, std::pair{"30", 30}, std::pair{"44", 30}, std::pair{"0", 0}}) {
        minutes->findChild<QLineEdit*>()->setText(QString::fromLatin1(typed));
        // Applies the typed text to the spin box's value before the value is read.
        minutes->interpretText();
        EXPECT_EQ(minutes->value(), kept) << typed;
    }
}

} // namespace
