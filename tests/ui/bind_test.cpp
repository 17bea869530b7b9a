// The page framework: the read-back protocol, the query scope, the page
// registry, the entry exchange and the operation guard.

#include "config/working_config.h"
#include "support/fake_prompts.h"
#include "support/qt_app.h"
#include "ui/bind/page_registry.h"
#include "ui/bind/query_scope.h"
#include "ui/bind/read_back.h"
#include "ui/entry_exchange.h"

#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using platform::PromptAnswer;

namespace {

#pragma pack(push, 1)
// Packed, so the record's bytes carry no padding between its fields.
struct tTestRecord {
    uint16_t count;
    uint8_t level;
};
#pragma pack(pop)

tTestRecord sample() { return {42, 77}; }

// The application exists before any widget member.
struct WithApp {
    WithApp() { testsupport::qt_app(); }
};

class Binding : public ::testing::Test, WithApp {};

} // namespace

TEST_F(Binding, ReadBackMarksOnceAndTheCommunicationSettingsShowNoIndicator)
{
    // A page edit shows the changed indicator; a change to the communication settings marks the
    // configuration changed without showing it.
    const struct {
        binding::Mark mark;
        bool indicator;
    } cases[] = {{binding::Mark::page_edit, true}, {binding::Mark::comm_settings, false}};
    for (const auto& c : cases) {
        qdeck::WindowState state;
        int shown = 0;
        // Counts only the calls that turn the indicator on.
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
        // The write changes level and puts it back, so the record ends as it began and nothing is
        // marked. The result follows the record's content, not whether the write touched it.
        EXPECT_FALSE(binding::read_back_record(state, r, second, [&] {
            r.level = 99;
            r.level = 5;
        }));
    }

    qdeck::WindowState state;
    int handled = 0;
    // on_edit runs its handler only when neither starting_up nor query_in_progress is set, so of
    // these three combinations only the last counts.
    for (auto [starting, query] : {std::pair{true, false}, {false, true}, {false, false}}) {
        state.starting_up = starting;
        state.query_in_progress = query;
        binding::on_edit(state, [&] { ++handled; });
    }
    EXPECT_EQ(handled, 1);
}

TEST_F(Binding, QueryScopeSetsTheFlagAndPutsThePreviousValueBack)
{
    qdeck::WindowState state;
    {
        const binding::QueryScope outer(state);
        EXPECT_TRUE(state.query_in_progress);
        EXPECT_TRUE(state.edits_blocked());
        {
            // Scopes nest: when the inner one ends it puts back the value the outer one set, not
            // false.
            const binding::QueryScope inner(state);
            EXPECT_TRUE(state.query_in_progress);
        }
        EXPECT_TRUE(state.query_in_progress); // the outer scope still holds it
    }
    EXPECT_FALSE(state.query_in_progress);
}

TEST_F(Binding, RegistryFillsInOrderAndAFillCannotAsk)
{
    using qdeck::ConfigPage;
    binding::PageRegistry registry;
    std::vector<std::string> order;
    // Each log closure copies its name and shares order by reference.
    const auto log = [&](std::string what) { return [&order, what] { order.push_back(what); }; };
    registry.add({ConfigPage::system, "first", log("first"), {}, {}});
    registry.add({ConfigPage::devices, "asks",
                  [&] {
                      order.push_back("asks");
                      // A fill that tries to ask. fill_all reports 1, and the fills after it still
                      // run, as the order shows.
                      platform::ask_yes_no("Fill", "must not show");
                  },
                  log("read"), {}});
    // A group holds several sections: the device record's four.
    registry.add({ConfigPage::devices, "COM ports", log("COM ports"), log("read COM ports"), {}});
    registry.add({ConfigPage::devices, "telephone", log("telephone"), {}, {}});
    registry.add({ConfigPage::devices, "character generator", log("character generator"), {}, {}});
    testsupport::FakePrompts prompts; // any box reaching it fails the test
    EXPECT_EQ(registry.fill_all(), 1);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "asks", "COM ports", "telephone", "character generator"}));

    // A group's fill refuses to ask just the same.
    order.clear();
    EXPECT_EQ(registry.fill(ConfigPage::devices), 1);
    EXPECT_EQ(order, (std::vector<std::string>{"asks", "COM ports", "telephone", "character generator"}));
    order.clear();
    EXPECT_EQ(registry.fill(ConfigPage::snmp), 0);
    EXPECT_TRUE(order.empty());

    // read_back is true only for a group with read functions. Devices has two, run in registration
    // order; system's only section has none, and events has no sections.
    EXPECT_TRUE(registry.read_back(ConfigPage::devices));
    EXPECT_EQ(order, (std::vector<std::string>{"read", "read COM ports"}));
    EXPECT_FALSE(registry.read_back(ConfigPage::system));
    EXPECT_FALSE(registry.read_back(ConfigPage::events));

    // A second registration of a section is an error, whatever its group.
    EXPECT_THROW(registry.add({ConfigPage::devices, "telephone", {}, {}, {}}), std::logic_error);
    EXPECT_THROW(registry.add({ConfigPage::events, "first", {}, {}, {}}), std::logic_error);
    EXPECT_EQ(registry.sections().size(), 5u);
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
        // The first accept, with the edit empty, fails the check, shows its box and keeps the
        // dialog waiting. The nested step then fills the edit in and accepts again.
        dialog.accept(); // empty: refused
        later([&] {
            edit->setText("ok");
            dialog.accept();
        });
    });
    const auto result = qdeck::run_entry_exchange(dialog, guard, [&]() -> std::optional<platform::MessageRequest> {
        ++checks;
        // The guard is held for the whole exchange, checks included, and released once it ends.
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
    // While busy holds the guard, the exchange reports busy.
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
        // Closes asked for during the operation are deferred and collapse into one, which runs
        // when op goes out of scope. Once the guard is idle, a close runs at once and
        // close_or_defer returns true.
        EXPECT_FALSE(guard.close_or_defer([&] { ++closes; }));
        EXPECT_FALSE(guard.close_or_defer([&] { ++closes; }));
        EXPECT_EQ(closes, 0);
    }
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(guard.close_or_defer([&] { ++closes; }));
    EXPECT_EQ(closes, 2);
}
