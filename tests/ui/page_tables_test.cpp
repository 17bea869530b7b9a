// The checks of every bound table, over the binding tests' own page and over
// every section the main window registers.

#include "bind_test_page.h"
#include "page_tables.h"
#include "ui_fixture.h"

#include "config/working_config.h"
#include "support/fake_prompts.h"
#include "ui/bind/read_back.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

using qdeck::ConfigPage;

// The test page in two sections of one group, as a page with several parts would register.
struct TestPages {
    // Both sections share one page and one record. The first carries rows 0 to 9 with a fill and a
    // read-back; the second carries the rest with neither, so only its table is checked. The
    // lambdas hold this, so the object must stay where it was built.
    TestPages()
    {
        record = uitest::sample_bind_record();
        const std::span<const binding::Row> rows = uitest::kBindRows;
        // Gives the record's current bytes each time the table asks.
        const auto bytes = [this] { return uitest::bytes_of(record); };
        registry.add({ConfigPage::devices, "numbers and choices", [this] { page.fill(record); },
                      [this] { binding::read_back_record(state, record, modified, [this] { page.store(record); }); },
                      {{&page, rows.first(10), bytes}}});
        registry.add({ConfigPage::devices, "texts, addresses and colours", {}, {}, {{&page, rows.subspan(10), bytes}}});
    }
    uitest::BindTestPage page;
    uitest::tBindRecord record;
    qdeck::WindowState state;
    bool modified = false;
    binding::PageRegistry registry;
};

} // namespace

TEST(PageTables, TheBindingTestPagePassesEveryCheck)
{
    TestPages pages;
    const uitest::tBindRecord before = pages.record;
    uitest::expect_sound_pages(pages.registry);
    EXPECT_EQ(std::memcmp(&before, &pages.record, sizeof before), 0) << "the checks leave the record as they found it";
    EXPECT_FALSE(pages.modified);
}

TEST(PageTables, ATableThatDoesNotMatchItsPageFails)
{
    uitest::BindTestPage page;
    uitest::tBindRecord record = uitest::sample_bind_record();
    // The second row names a widget the page lacks; check_rows reports it and the table check
    // stops there.
    const binding::Row rows[] = {
        binding::spin("spin_count", "", QD_FIELD(uitest::tBindRecord, count), 1, 500),
        binding::spin("spin_gone", "", QD_FIELD(uitest::tBindRecord, count), 1, 500),
    };
    const binding::BoundTable table{&page, rows, [&] { return uitest::bytes_of(record); }};
    // EXPECT_NONFATAL_FAILURE requires exactly one non-fatal failure holding that text.
    EXPECT_NONFATAL_FAILURE(uitest::expect_sound_table(table, "broken"), "spin_gone: no such widget");

    // A widget that cannot change its field is found too.
    const char* const one[] = {"Only"};
    const binding::Row single[] = {binding::combo_index("combo_single", "", QD_FIELD(uitest::tBindRecord, mode), one)};
    // With its one item selected, nudging the combo leaves index 0, so the store writes nothing
    // new.
    record.mode = 0; // its one item
    QWidget lone;
    // build_form makes the widgets the rows name, on a bare widget instead of the test page.
    lone.setLayout(binding::build_form(single, &lone));
    const binding::BoundTable stuck{&lone, single, [&] { return uitest::bytes_of(record); }};
    EXPECT_NONFATAL_FAILURE(uitest::expect_sound_table(stuck, "stuck"), "wrote nothing");
}

namespace {

class WindowPages : public uitest::WindowTest {};

} // namespace

TEST_F(WindowPages, EveryRegisteredPagePassesEveryCheck)
{
    ASSERT_FALSE(w->page_registry().sections().empty());
    uitest::expect_sound_pages(w->page_registry());
    // The defaults' time zone 1 shows as the first zone, which the system
    // page writes back as 0; no other record is marked.
    auto& c = config::working_config();
    // The system record is the only one marked, and the window's changed state follows it.
    EXPECT_EQ(w->state().config_changed, c.system.modified);
    EXPECT_FALSE(c.audio.modified || c.device.modified || c.nic.modified || c.lumen.modified || c.snmp.modified);
}

TEST_F(WindowPages, ARefillAfterADownloadCannotAsk)
{
    int fills = 0;
    // A section whose fill would ask; its counter shows how often the window fills it.
    w->page_registry().add({ConfigPage::events, "asking events page", [&] {
                                ++fills;
                                platform::ask_yes_no("Events", "a fill must not ask");
                            },
                            {}, {}});
    testsupport::FakePrompts prompts; // a box reaching it fails the test
    // Refreshing events fills this section once; refreshing users leaves it alone.
    w->refresh_page(ConfigPage::events);
    EXPECT_EQ(fills, 1);
    w->refresh_page(ConfigPage::users);
    EXPECT_EQ(fills, 1);
}

TEST_F(WindowPages, TheWindowReadsBackItsPagesByGroup)
{
    std::vector<ConfigPage> read;
    // Each probe's read-back records its group, showing which groups each call reads back.
    for (ConfigPage g : {ConfigPage::nic_network, ConfigPage::audio, ConfigPage::digital_audio})
        w->page_registry().add({g, g == ConfigPage::nic_network ? "network probe"
                                   : g == ConfigPage::audio     ? "audio probe"
                                                                : "digital audio probe",
                                {}, [&read, g] { read.push_back(g); }, {}});
    w->read_back_network_page();
    EXPECT_EQ(read, std::vector<ConfigPage>{ConfigPage::nic_network});
    read.clear();
    w->site_host().read_back_audio();
    w->site_host().read_back_digital_audio();
    EXPECT_EQ(read, (std::vector<ConfigPage>{ConfigPage::audio, ConfigPage::digital_audio}));
}
