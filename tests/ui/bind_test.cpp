// The page framework: a binding table over the system and main records on a
// test page, the read-back protocol, the page registry and the entry exchange.

#include "config/working_config.h"
#include "support/fake_prompts.h"
#include "support/qt_app.h"
#include "ui/bind/page_registry.h"
#include "ui/bind/read_back.h"
#include "ui/entry_exchange.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstring>

using platform::PromptAnswer;

namespace {

// A record with a field of every converter kind.
#pragma pack(push, 1)
struct tTestRecord {
    uint16_t count;
    int16_t correction;
    uint8_t mode;
    uint8_t lines;
    uint16_t flags;
    uint32_t address;
    uint8_t level;
    uint32_t colour;
    uint16_t tenths;
    uint8_t name[9];
};
#pragma pack(pop)

constexpr int64_t kLines[] = {0, 1, 60, 80};

const binding::Row kRows[] = {
    binding::integer("spin_count", QD_FIELD(tTestRecord, count), 1, 500),
    binding::integer("spin_correction", QD_FIELD(tTestRecord, correction), -900, 900),
    binding::combo_index("combo_mode", QD_FIELD(tTestRecord, mode), 1),
    binding::combo_table("combo_lines", QD_FIELD(tTestRecord, lines), kLines),
    binding::bits("cb_first", QD_FIELD(tTestRecord, flags), 0x0001),
    binding::bits("cb_high", QD_FIELD(tTestRecord, flags), 0x0300),
    binding::ipv4("edit_address", QD_FIELD(tTestRecord, address)),
    binding::slider("bar_level", QD_FIELD(tTestRecord, level), 0, 100),
    binding::colour("swatch_colour", QD_FIELD(tTestRecord, colour)),
    binding::scaled("spin_tenths", QD_FIELD(tTestRecord, tenths), 0, 250, 10),
    binding::text("edit_name", QD_FIELD(tTestRecord, name)),
};

// A page whose widgets match kRows.
class TestPage : public QWidget {
public:
    TestPage()
    {
        auto* layout = new QVBoxLayout(this);
        auto add = [&](QWidget* w, const char* name) {
            w->setObjectName(name);
            layout->addWidget(w);
        };
        auto* count = new QSpinBox;
        count->setRange(1, 500);
        add(count, "spin_count");
        auto* correction = new QSpinBox;
        correction->setRange(-900, 900);
        add(correction, "spin_correction");
        auto* mode = new QComboBox;
        mode->addItems({"one", "two", "three"});
        add(mode, "combo_mode");
        auto* lines = new QComboBox;
        lines->addItems({"OFF", "ON", "60", "80"});
        add(lines, "combo_lines");
        for (const char* n : {"cb_first", "cb_high"})
            add(new QCheckBox, n);
        auto* address = new QLineEdit;
        add(address, "edit_address");
        auto* level = new QSlider;
        level->setRange(0, 100);
        add(level, "bar_level");
        add(new QWidget, "swatch_colour");
        auto* tenths = new QDoubleSpinBox;
        tenths->setDecimals(1);
        tenths->setRange(0, 25);
        add(tenths, "spin_tenths");
        auto* name = new QLineEdit;
        name->setMaxLength(8);
        add(name, "edit_name");
    }
    template <class W>
    W* w(const char* name)
    {
        return findChild<W*>(name);
    }
};

tTestRecord sample()
{
    tTestRecord r{};
    r.count = 42;
    r.correction = -300;
    r.mode = 2;
    r.lines = 60;
    r.flags = 0x8301;
    r.address = 0x0302010A;
    r.level = 77;
    r.colour = 0x123456FF;
    r.tenths = 125;
    r.name[0] = 5;
    std::memcpy(r.name + 1, "North", 5);
    return r;
}

std::span<uint8_t> bytes_of(tTestRecord& r) { return {reinterpret_cast<uint8_t*>(&r), sizeof r}; }

// The application exists before any widget member.
struct WithApp {
    WithApp() { testsupport::qt_app(); }
};

class Binding : public ::testing::Test, WithApp {
protected:
    TestPage page;
};

} // namespace

TEST_F(Binding, SelfCheckFindsEveryRowAndItsRange)
{
    EXPECT_TRUE(binding::check_rows(page, kRows, sizeof(tTestRecord)).empty());

    const struct {
        binding::Row row;
        const char* complaint;
    } broken[] = {
        {binding::integer("spin_missing", QD_FIELD(tTestRecord, count), 1, 500), "no such widget"},
        {binding::integer("edit_name", QD_FIELD(tTestRecord, count), 1, 500), "wrong kind"},
        {binding::integer("spin_count", QD_FIELD(tTestRecord, count), 0, 500), "widget range"},
        {binding::integer("spin_correction", QD_FIELD(tTestRecord, mode), -900, 900), "does not fit"},
        {binding::text("edit_address", QD_FIELD(tTestRecord, name)), "length"},
        {binding::combo_table("combo_mode", QD_FIELD(tTestRecord, lines), kLines), "items"},
        {binding::bits("cb_first", QD_FIELD(tTestRecord, mode), 0x100), "mask"},
        {binding::ipv4("edit_address", QD_FIELD(tTestRecord, flags)), "32-bit"},
    };
    for (const auto& b : broken) {
        const auto problems = binding::check_rows(page, std::span(&b.row, 1), sizeof(tTestRecord));
        ASSERT_EQ(problems.size(), 1u) << b.row.widget;
        EXPECT_NE(problems[0].find(b.complaint), std::string::npos) << problems[0];
    }
    const binding::Row outside = binding::integer("spin_count", binding::Field{sizeof(tTestRecord) - 1, 2, false}, 1, 500);
    EXPECT_EQ(binding::check_rows(page, std::span(&outside, 1), sizeof(tTestRecord)).size(), 1u);
}

TEST_F(Binding, FillThenReadBackChangesNothing)
{
    tTestRecord r = sample();
    const tTestRecord before = r;
    binding::fill(page, kRows, bytes_of(r));
    EXPECT_EQ(page.w<QSpinBox>("spin_correction")->value(), -300);
    EXPECT_EQ(page.w<QComboBox>("combo_mode")->currentIndex(), 1);
    EXPECT_EQ(page.w<QComboBox>("combo_lines")->currentIndex(), 2);
    EXPECT_TRUE(page.w<QCheckBox>("cb_high")->isChecked());
    EXPECT_EQ(page.w<QLineEdit>("edit_address")->text(), "10.1.2.3");
    EXPECT_DOUBLE_EQ(page.w<QDoubleSpinBox>("spin_tenths")->value(), 12.5);
    EXPECT_EQ(page.w<QLineEdit>("edit_name")->text(), "North");
    EXPECT_EQ(binding::colour_value(*page.w<QWidget>("swatch_colour")), 0x123456u);
    binding::read_back(page, kRows, bytes_of(r));
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
}

TEST_F(Binding, EachWidgetWritesOnlyItsOwnBytes)
{
    const struct {
        const char* widget;
        std::function<void(TestPage&)> change;
    } edits[] = {
        {"spin_count", [](TestPage& p) { p.w<QSpinBox>("spin_count")->setValue(7); }},
        {"spin_correction", [](TestPage& p) { p.w<QSpinBox>("spin_correction")->setValue(900); }},
        {"combo_mode", [](TestPage& p) { p.w<QComboBox>("combo_mode")->setCurrentIndex(2); }},
        {"combo_lines", [](TestPage& p) { p.w<QComboBox>("combo_lines")->setCurrentIndex(3); }},
        {"cb_first", [](TestPage& p) { p.w<QCheckBox>("cb_first")->setChecked(false); }},
        {"cb_high", [](TestPage& p) { p.w<QCheckBox>("cb_high")->setChecked(false); }},
        {"edit_address", [](TestPage& p) { p.w<QLineEdit>("edit_address")->setText("192.168.0.9"); }},
        {"bar_level", [](TestPage& p) { p.w<QSlider>("bar_level")->setValue(3); }},
        {"swatch_colour", [](TestPage& p) { binding::set_colour_value(*p.w<QWidget>("swatch_colour"), 0xABCDEF); }},
        {"spin_tenths", [](TestPage& p) { p.w<QDoubleSpinBox>("spin_tenths")->setValue(2.4); }},
        {"edit_name", [](TestPage& p) { p.w<QLineEdit>("edit_name")->setText("South"); }},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.widget);
        tTestRecord r = sample();
        const tTestRecord before = r;
        binding::fill(page, kRows, bytes_of(r));
        e.change(page);
        binding::read_back(page, kRows, bytes_of(r));
        const auto* a = reinterpret_cast<const uint8_t*>(&before);
        const auto* b = reinterpret_cast<const uint8_t*>(&r);
        const binding::Row* edited = nullptr;
        for (const binding::Row& row : kRows)
            if (std::string(row.widget) == e.widget)
                edited = &row;
        ASSERT_NE(edited, nullptr);
        bool changed = false;
        for (size_t i = 0; i < sizeof r; ++i) {
            if (a[i] == b[i])
                continue;
            EXPECT_GE(i, edited->field.offset);
            EXPECT_LT(i, edited->field.offset + edited->field.size);
            changed = true;
        }
        EXPECT_TRUE(changed);
    }
    // The bits of other flags in the same word stay.
    tTestRecord r = sample();
    binding::fill(page, kRows, bytes_of(r));
    page.w<QCheckBox>("cb_high")->setChecked(false);
    binding::read_back(page, kRows, bytes_of(r));
    EXPECT_EQ(r.flags, 0x8001);
}

TEST_F(Binding, AValueTheWidgetCannotShowSurvivesAnEditElsewhere)
{
    tTestRecord r = sample();
    r.mode = 9;       // between no items
    r.lines = 70;     // no item names it
    r.count = 900;    // beyond the spin box
    r.level = 200;    // beyond the slider
    binding::fill(page, kRows, bytes_of(r));
    EXPECT_EQ(page.w<QComboBox>("combo_mode")->currentIndex(), -1);
    page.w<QSpinBox>("spin_correction")->setValue(5);
    binding::read_back(page, kRows, bytes_of(r));
    EXPECT_EQ(r.correction, 5);
    EXPECT_EQ(r.mode, 9);
    EXPECT_EQ(r.lines, 70);
    EXPECT_EQ(r.count, 900);
    EXPECT_EQ(r.level, 200);
    binding::read_back(page, kRows, bytes_of(r)); // a second read-back changes nothing either
    EXPECT_EQ(r.count, 900);
    // Once the operator picks an item, it is written.
    page.w<QComboBox>("combo_lines")->setCurrentIndex(1);
    binding::read_back(page, kRows, bytes_of(r));
    EXPECT_EQ(r.lines, 1);
    EXPECT_EQ(r.mode, 9);
}

TEST_F(Binding, ReadBackMarksOnceAndTheCommunicationSettingsShowNoIndicator)
{
    const struct {
        binding::Mark mark;
        bool indicator;
    } cases[] = {{binding::Mark::page_edit, true}, {binding::Mark::comm_settings, false}};
    for (const auto& c : cases) {
        qdeck::WindowState state;
        int shown = 0;
        state.on_indicator = [&](bool on) { shown += on; };
        tTestRecord r = sample();
        bool modified = false;
        // Unchanged: no mark.
        EXPECT_FALSE(binding::read_back_record(state, r, modified, [] {}, c.mark));
        EXPECT_FALSE(state.config_changed);
        // Changed by the write, even when validation runs inside it.
        EXPECT_TRUE(binding::read_back_record(state, r, modified, [&] { r.level = 5; }, c.mark));
        EXPECT_TRUE(modified);
        EXPECT_TRUE(state.config_changed);
        EXPECT_EQ(state.changed_indicator_shown(), c.indicator);
        EXPECT_EQ(shown, c.indicator ? 1 : 0);
        // A write that validation undoes marks nothing.
        bool second = false;
        EXPECT_FALSE(binding::read_back_record(state, r, second, [&] {
            r.level = 99;
            r.level = 5;
        }));
    }

    qdeck::WindowState state;
    int handled = 0;
    for (auto [starting, query] : {std::pair{true, false}, {false, true}, {false, false}}) {
        state.starting_up = starting;
        state.query_in_progress = query;
        binding::on_edit(state, [&] { ++handled; });
    }
    EXPECT_EQ(handled, 1);
}

TEST_F(Binding, RegistryFillsInOrderAndAFillCannotAsk)
{
    binding::PageRegistry registry;
    std::vector<std::string> order;
    registry.add({"first", [&] { order.push_back("first"); }, {}, {}});
    registry.add({"asks", [&] {
                      order.push_back("asks");
                      platform::ask_yes_no("Fill", "must not show");
                  },
                  [&] { order.push_back("read"); }, {}});
    testsupport::FakePrompts prompts; // any box reaching it fails the test
    EXPECT_EQ(registry.fill_all(), 1);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "asks"}));
    EXPECT_TRUE(registry.read_back("asks"));
    EXPECT_FALSE(registry.read_back("first"));
    EXPECT_FALSE(registry.read_back("none"));
}

namespace {

class Exchange : public ::testing::Test, WithApp {
protected:
    void SetUp() override
    {
        edit = new QLineEdit(&dialog);
        edit->setObjectName("edit_value");
    }
    // Runs `step` once the dialog waits.
    static void later(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

    QDialog dialog;
    QLineEdit* edit = nullptr;
    qdeck::OperationGuard guard;
};

} // namespace

TEST_F(Exchange, AFailedCheckShowsWhyAndWaitsAgain)
{
    testsupport::FakePrompts prompts;
    prompts.expect_message(PromptAnswer::ok, "Entry Error", "empty");
    int checks = 0;
    later([&] {
        dialog.accept(); // empty: refused
        later([&] {
            edit->setText("ok");
            dialog.accept();
        });
    });
    const auto result = qdeck::run_entry_exchange(dialog, guard, [&]() -> std::optional<platform::MessageRequest> {
        ++checks;
        EXPECT_TRUE(guard.busy());
        if (edit->text().isEmpty())
            return platform::MessageRequest("Entry Error", "The value is empty.");
        return std::nullopt;
    });
    EXPECT_EQ(result, qdeck::ExchangeResult::accepted);
    EXPECT_EQ(checks, 2);
    EXPECT_FALSE(guard.busy());
}

TEST_F(Exchange, EscapeOrCloseCancelsAndABusyGuardRefuses)
{
    for (const char* how : {"escape", "close"}) {
        SCOPED_TRACE(how);
        later([&, how] {
            if (std::string(how) == "escape")
                dialog.reject(); // what the dialog's Escape key does
            else
                dialog.close();
        });
        EXPECT_EQ(qdeck::run_entry_exchange(dialog, guard, {}), qdeck::ExchangeResult::cancelled);
    }
    const auto busy = guard.begin();
    EXPECT_EQ(qdeck::run_entry_exchange(dialog, guard, {}), qdeck::ExchangeResult::busy);
}

TEST(OperationGuard, ACloseDuringAnOperationRunsOnceWhenItEnds)
{
    qdeck::OperationGuard guard;
    int closes = 0;
    {
        const auto op = guard.begin();
        ASSERT_TRUE(op);
        EXPECT_FALSE(guard.begin()); // nested start refused
        EXPECT_FALSE(guard.close_or_defer([&] { ++closes; }));
        EXPECT_FALSE(guard.close_or_defer([&] { ++closes; }));
        EXPECT_EQ(closes, 0);
    }
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(guard.close_or_defer([&] { ++closes; }));
    EXPECT_EQ(closes, 2);
}
