// What the pages' read-backs write where the record's page rules word it, on
// planted records through the pages' own handlers and through the site file
// saved afterwards; fills that validate first; widgets that show what the
// record's validation stored.

#include "ui_fixture.h"

#include "config/qcall_config_file.h"
#include "config/record_text.h"
#include "util/quor_utils_text.h"
#include "ui/dialogs/ipdev_cfg_gui.h"

#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>

#include <cstring>

using namespace uitest;

namespace {

// Shorthand for the one working configuration every page reads and writes.
config::WorkingConfig& cfg() { return config::working_config(); }

class ReadBacks : public WindowTest {
protected:
    template <class W>
    W& on(const char* page, const char* name) const
    {
        return page_widget<W>(*w, page, name);
    }
    // Fills every registered page from the working configuration as it now stands.
    void refill() { w->page_registry().fill_all(); }
    // The working configuration as the site file saved now gives it back.
    config::WorkingConfig reloaded()
    {
        const std::string file = (fs::path(platform::configs_folder()) / "read_back.cfg").string();
        EXPECT_TRUE(qcall_config_file::save_site_file(file));
        // The configuration is kept aside, reset, reloaded from the file and then put back, so the
        // test goes on with its own state and gets the reloaded copy.
        const config::WorkingConfig saved = cfg();
        config::reset_working_config();
        EXPECT_TRUE(qcall_config_file::load_site_file(file));
        config::WorkingConfig loaded = cfg();
        cfg() = saved;
        return loaded;
    }
};

// ---- the system page starts from the record's defaults ----

TEST_F(ReadBacks, SystemEditResetsWhatThePageDoesNotShow)
{
    tSystemConfig& sys = cfg().system.rec;
    // Values the system page does not show, planted to see the read-back replace them with the
    // record's defaults.
    sys.reserved10 = 0x1234;
    sys.older_firmware_value = 7;
    std::memset(sys.reserved39, 0x5A, sizeof sys.reserved39);
    record_text::set(sys.text144, "Station Site");
    sys.time_zone = 1;
    sys.printer_mode = 75;
    refill();
    EXPECT_EQ(on<QComboBox>("tab_general", "combo_time_zone").currentText(), "Eastern, Std/Day");
    EXPECT_EQ(on<QComboBox>("tab_general", "combo_lpt_mode").currentText(), "On, 80 Lines");
    // The unary + prints a byte field as a number rather than a character in failure messages.
    EXPECT_EQ(+sys.time_zone, 1) << "a fill writes nothing";
    EXPECT_EQ(+sys.printer_mode, 75);

    on<QCheckBox>("tab_general", "cb_enable_cap").click();
    EXPECT_TRUE(cfg().system.modified);
    tSystemConfig defaults{};
    system_config::set_defaults(defaults);
    // The same checks hold on the live record and on the one reloaded from the saved site file.
    for (const tSystemConfig& r : {sys, reloaded().system.rec}) {
        EXPECT_EQ(+r.reserved0, 0);
        EXPECT_EQ(+r.reserved10, +defaults.reserved10);
        EXPECT_EQ(+r.older_firmware_value, +defaults.older_firmware_value);
        EXPECT_EQ(std::memcmp(r.reserved39, defaults.reserved39, sizeof r.reserved39), 0);
        EXPECT_EQ(record_text::peek(r.text144), main_site_name()) << "the site's name, as the site keeps it";
        // Time zone 1, shown as the first zone, comes back as 0, and printer mode 75, shown as the
        // 80-line item, comes back as 80.
        EXPECT_EQ(+r.time_zone, 0);
        EXPECT_EQ(+r.printer_mode, 80);
        EXPECT_EQ(+r.cap_alerts, 1);
    }
}

TEST_F(ReadBacks, ChoosingTheShownItemAgainOnADefaultSystemRecordMarksNothing)
{
    // Time zone 0 needs no rewrite, so choosing the shown item again leaves every byte as it was.
    cfg().system.rec.time_zone = 0;
    refill();
    cfg().system.modified = false;
    auto& language = on<QComboBox>("tab_general", "combo_language");
    choose(language, language.currentIndex());
    EXPECT_FALSE(cfg().system.modified) << "the site's name stays in its place";
}

// ---- words built from their boxes ----

TEST_F(ReadBacks, WordsTheReadBackBuildsFromTheirBoxes)
{
    tNicConfig& nic = cfg().nic.rec;
    nic.comm.cap_server = 0x8010E9FD;
    // Planted values that each page shows only in part or rounded, to see which words its
    // read-back rebuilds when another box on the page changes.
    cfg().lumen.rec.display.flags = lumen_config::kFlagBoldText | 0x4;
    cfg().snmp.rec.permissions = 0x0001;
    nic.wav.sample_rate = 6000;
    cfg().device.rec.gpio.zone_routing_a = 2;
    cfg().device.rec.gpio.zone_routing_b = 1;
    nic.sntp.interval = 9000;
    refill();

    on<QCheckBox>("tab_network", "cb_deliver_local_msg").click();
    EXPECT_EQ(+nic.comm.cap_server, 0xA000E9FDu) << "the port with the upper bits cleared, then the three bits";

    on<QSpinBox>("tab_ip_devices", "spinCrawlRepeat").setValue(5);
    EXPECT_EQ(+cfg().lumen.rec.display.flags, uint32_t(lumen_config::kFlagBoldText)) << "0, then the two bits";

    on<QCheckBox>("tab_snmp_cfg", "cb_snmp_aborts").click();
    EXPECT_EQ(+cfg().snmp.rec.permissions, 0x0023) << "the configuration box sets both bits";

    EXPECT_EQ(on<QComboBox>("tab_audio_cfg", "cbxWavSampleRate").currentText(), "8000 Hz");
    // A change elsewhere on the audio page makes its read-back write the 8000 Hz the box shows in
    // place of 6000.
    on<QAbstractSlider>("tab_audio_cfg", "volDIG").setValue(-100);
    EXPECT_EQ(+nic.wav.sample_rate, 8000u);

    auto& routing = on<QCheckBox>("tab_general", "cb_zone_routing");
    // zone_routing_a 2 and zone_routing_b 1 show as checked, and the read-back after another box's
    // click writes both as 1.
    EXPECT_TRUE(routing.isChecked());
    on<QCheckBox>("tab_general", "cb_enable_ask").click();
    EXPECT_EQ(+cfg().device.rec.gpio.zone_routing_a, 1);
    EXPECT_EQ(+cfg().device.rec.gpio.zone_routing_b, 1);

    on<QSpinBox>("tab_network", "spin_ntp_sync").setValue(2); // the hours shown, chosen
    type(on<QLineEdit>("tab_network", "edit_ntp_ip1"), "10.0.0.5");
    // 9000 s is 2.5 h, shown as 2 hours; the edit of the server address reads the page back,
    // writing 2 × 3600 = 7200.
    EXPECT_EQ(+nic.sntp.interval, 7200u);

    const config::WorkingConfig back = reloaded();
    EXPECT_EQ(+back.nic.rec.comm.cap_server, 0xA000E9FDu);
    EXPECT_EQ(+back.lumen.rec.display.flags, uint32_t(lumen_config::kFlagBoldText));
    EXPECT_EQ(+back.snmp.rec.permissions, 0x0023);
    EXPECT_EQ(+back.nic.rec.wav.sample_rate, 8000u);
    EXPECT_EQ(+back.device.rec.gpio.zone_routing_a, 1);
    EXPECT_EQ(+back.device.rec.gpio.zone_routing_b, 1);
}

TEST_F(ReadBacks, ANotWholeHourSyncIntervalIsWrittenAsTheHoursShown)
{
    cfg().nic.rec.sntp.interval = 9000;
    refill();
    EXPECT_EQ(on<QSpinBox>("tab_network", "spin_ntp_sync").value(), 2);
    EXPECT_EQ(+cfg().nic.rec.sntp.interval, 9000u) << "a fill writes nothing";
    type(on<QLineEdit>("tab_network", "edit_ntp_ip1"), "10.0.0.5");
    EXPECT_EQ(+cfg().nic.rec.sntp.interval, 7200u);
}

TEST_F(ReadBacks, TheSecondBoardsTypeIsReadFromEntryFourAndStoredInThreeAndFour)
{
    auto& r = cfg().audio.rec.receivers;
    r[2].installed = 0;
    r[3].installed = 2;
    // r[2] holds 0 and r[3] holds 2, and both panels are enabled, as r[3]'s type decides.
    refill();
    EXPECT_TRUE(on<QGroupBox>("tab_radio_cfg", "pnlRadio3").isEnabled());
    EXPECT_TRUE(on<QGroupBox>("tab_radio_cfg", "pnlRadio4").isEnabled());
    cfg().audio.modified = false;
    // Choosing the type shown again changes entry 3, so the record is marked.
    on<QGroupBox>("tab_radio_cfg", "radAudio2").findChildren<QRadioButton*>().at(2)->click();
    EXPECT_EQ(+r[2].installed, 2);
    EXPECT_EQ(+r[3].installed, 2);
    EXPECT_TRUE(cfg().audio.modified);
    on<QGroupBox>("tab_radio_cfg", "radAudio2").findChildren<QRadioButton*>().at(0)->click();
    EXPECT_EQ(+r[2].installed, 0);
    EXPECT_EQ(+r[3].installed, 0);
    EXPECT_FALSE(on<QGroupBox>("tab_radio_cfg", "pnlRadio4").isEnabled());
    const config::WorkingConfig back = reloaded();
    EXPECT_EQ(+back.audio.rec.receivers[2].installed, 0);
    EXPECT_EQ(+back.audio.rec.receivers[3].installed, 0);
}

TEST_F(ReadBacks, TheSaveOfChangedSectionsLeavesTheReceiversAsTheirHandlersWroteThem)
{
    auto& r = cfg().audio.rec.receivers;
    r[0] = {2, 1, 7, 4, {1, 2, 3, 4}}; // a radio board: its bytes the page does not show
    r[1] = {2, 0, 3, 4, {5, 6, 7, 8}};
    r[2] = {1, 1, 9, 4, {}}; // a baseband board keeps the tuning it had
    r[3] = {1, 1, 9, 4, {}};
    refill();
    // A copy taken after the fill, so only the read-back can make the receivers differ.
    const auto before = cfg().audio.rec;
    w->page_registry().read_back(qdeck::ConfigPage::audio); // what the save of changed sections runs first
    EXPECT_EQ(std::memcmp(cfg().audio.rec.receivers, before.receivers, sizeof before.receivers), 0);
}

// ---- fills validate first; the device lists heed no start-up or query ----

TEST_F(ReadBacks, ListFillsValidateTheirRecordFirst)
{
    tSnmpDestination& d = cfg().snmp.rec.destinations[0];
    // The refresh validates the planted entry before showing it, and doing so does not mark the
    // record changed.
    d.address = QuorUtils::ip_from_text("10.1.1.1");
    d.port = 162;
    d.kinds = 0x80FF;
    w->refresh_page(qdeck::ConfigPage::snmp);
    EXPECT_EQ(+d.kinds, 0x0000) << "validated before it is shown";
    EXPECT_EQ(+cfg().snmp.rec.count, 1u);
    EXPECT_FALSE(cfg().snmp.modified);

    tEventEntry& e = cfg().events.rec.entries[5];
    // The planted priority is above what the page allows, so the grid's column 4 must show the
    // validated value.
    e.priority = 200;
    w->refresh_page(qdeck::ConfigPage::events);
    EXPECT_LE(+e.priority, 15) << "the row shows its entry validated";
    const int row = 5; // the events grid keeps the table's order
    EXPECT_EQ(page_widget<QTableWidget>(*w, "tab_eas_cfg", "grid_events").item(row, 4)->text().toInt(), +e.priority);
}

TEST_F(ReadBacks, DeviceListsWorkWhileStartingUpOrQuerying)
{
    // Runs once with each flag set through a pointer to member, clearing it after the click.
    for (auto flag : {&qdeck::WindowState::starting_up, &qdeck::WindowState::query_in_progress}) {
        w->state().*flag = true;
        bool opened = false;
        // A zero-delay timer fires only once an event loop runs. opened can be set before click
        // returns only if the click enters one, as a modal dialog's does; the lambda then closes
        // the dialog with its cancel button.
        QTimer::singleShot(0, w.get(), [&] {
            opened = w->ipdev_dialog().isVisible();
            dialog_widget<QPushButton>(w->ipdev_dialog(), "btn_cancel_snmp_cfg").click();
        });
        page_widget<QPushButton>(*w, "tab_snmp_cfg", "btn_add_snmp").click();
        w->state().*flag = false;
        EXPECT_TRUE(opened);
    }
}

// ---- widgets show what the validation stored ----

TEST_F(ReadBacks, WidgetsShowWhatTheValidationStored)
{
    refill();
    auto& id = on<QLineEdit>("tab_general", "edit_station_id");
    // Typing into the edit stores at once, and the stored text, padded as it is, comes back into
    // the edit.
    type(id, "AB-C");
    EXPECT_EQ(record_text::peek(cfg().system.rec.station_id), "AB C    ");
    EXPECT_EQ(id.text(), "AB C    ");

    auto& channel = on<QLineEdit>("tab_general", "edit_eas_chan");
    type(channel, "");
    EXPECT_EQ(record_text::peek(cfg().system.rec.tune_to), "0");
    EXPECT_EQ(channel.text(), "0");

    // Both servers are emptied first, so enabling time sync has no server to use.
    type(on<QLineEdit>("tab_network", "edit_ntp_ip1"), "");
    type(on<QLineEdit>("tab_network", "edit_ntp_ip2"), "");
    auto& sntp = on<QCheckBox>("tab_network", "cb_enable_ntp");
    sntp.click();
    EXPECT_EQ(+cfg().nic.rec.sntp.enabled, 0u);
    EXPECT_FALSE(sntp.isChecked()) << "no server: stored as disabled";

    const config::WorkingConfig back = reloaded();
    EXPECT_EQ(record_text::peek(back.system.rec.station_id), "AB C    ");
    EXPECT_EQ(+back.nic.rec.sntp.enabled, 0u);
}

TEST_F(ReadBacks, TheEditTypedInShowsWhatIsStoredWhenLeft)
{
    refill();
    auto& id = on<QLineEdit>("tab_general", "edit_station_id");
    w->activateWindow();
    id.setFocus();
    type(id, "XY+Z");
    EXPECT_EQ(record_text::peek(cfg().system.rec.station_id), "XY Z    ");
    // Checked only when the edit truly holds focus, which the test cannot force; while it does,
    // the typed text stays as typed.
    if (id.hasFocus()) {
        EXPECT_EQ(id.text(), "XY+Z") << "not while typing";
    }
    // Leaving the edit is signalled by hand with editingFinished; the edit then shows the stored
    // text.
    emit id.editingFinished();
    EXPECT_EQ(id.text(), "XY Z    ");
}

} // namespace
