// Edits made on the Events, Counties and Users pages travel to the simulated
// device in the upload and come back with the download, and the pages show
// them again.

#include "device_window_fixture.h"

#include "config/record_text.h"
#include "support/fake_prompts.h"
#include "support/simdevice/sim_device.h"
#include "ui/dialogs/endec_cfg_gui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <functional>

using namespace uitest;
using platform::PromptAnswer;

namespace {

class EndecRoundTrip : public DeviceWindowTest {
protected:
    void SetUp() override
    {
        DeviceWindowTest::SetUp();
        w->endec_dialog().setAttribute(Qt::WA_DontShowOnScreen);
        auto& cfg = config::working_config();
        county_config::clear(cfg.counties.rec);
        cfg.nic.rec.network.address = 192u | 168u << 8 | 1u << 16 | 20u << 24;
        cfg.nic.rec.network.mask = 0x00FFFFFFu;
        cfg.device.rec.gpio.zone_routing_a = 1;
        cfg.device.rec.gpio.zone_routing_b = 1;
        w->refresh_page(qdeck::ConfigPage::counties);
        reach_device();
    }
    template <class W>
    W& in_dialog(const char* name)
    {
        return dialog_widget<W>(w->endec_dialog(), name);
    }
    QTableWidget& grid(const char* page, const char* name) { return page_widget<QTableWidget>(*w, page, name); }
    // Returns -1 on no match, leaving callers to assert on it.
    int row_of(QTableWidget& g, int column, const QString& text)
    {
        for (int r = 0; r < g.rowCount(); ++r)
            if (g.item(r, column)->text() == text)
                return r;
        return -1;
    }
};

} // namespace

TEST_F(EndecRoundTrip, ACustomCodeACountyWithZonesAndANewUserSurviveUploadAndDownload)
{
    testsupport::FakePrompts prompts;
    // A custom code on event 60.
    grid("tab_eas_cfg", "grid_events").setCurrentCell(60, 1);
    later([this] {
        in_dialog<QCheckBox>("cb_custom_event").click();
        // Typed in lowercase, it is expected back as "QZX".
        in_dialog<QLineEdit>("edit_custom_event").setText("qzx");
        in_dialog<QPushButton>("btn_accept_event_cfg").click();
    });
    page_widget<QPushButton>(*w, "tab_eas_cfg", "btn_edit_event").click();

    // Maricopa (with Arizona as a whole), then zones 1 and 32 on Maricopa.
    later([this] {
        in_dialog<QComboBox>("combo_state").setCurrentText("Arizona");
        auto& list = in_dialog<QListWidget>("list_state_fips");
        for (int i = 0; i < list.count(); ++i)
            list.item(i)->setSelected(list.item(i)->text().contains("(04013)"));
        in_dialog<QPushButton>("btn_accept_add_county").click();
    });
    page_widget<QPushButton>(*w, "tab_county_cfg", "btn_add_county").click();
    auto& fips = grid("tab_county_cfg", "grid_fips");
    ASSERT_EQ(fips.rowCount(), 2);
    fips.setCurrentCell(row_of(fips, 3, "04013"), 1);
    later([this] {
        auto& zones = in_dialog<QListWidget>("cb_list_zones");
        // Zones 1 and 32 are list items 0 and 31, which set bits 0 and 31: 0x80000001.
        zones.item(0)->setCheckState(Qt::Checked);
        zones.item(31)->setCheckState(Qt::Checked);
        in_dialog<QPushButton>("btn_accept_location_cfg").click();
    });
    page_widget<QPushButton>(*w, "tab_county_cfg", "btn_edit_county").click();

    // A new user in Maricopa.
    later([this] {
        in_dialog<QLineEdit>("edit_user_name").setText("Night Shift");
        for (const char* e : {"edit_user_pin", "edit_user_pin_confirm"})
            in_dialog<QLineEdit>(e).setText("5555");
        for (const char* e : {"edit_user_password", "edit_user_password_confirm"})
            in_dialog<QLineEdit>(e).setText("owls-only");
        auto& county = in_dialog<QComboBox>("combo_user_county1");
        county.setCurrentIndex(county.findText("Maricopa County, AZ (04013)"));
        in_dialog<QPushButton>("btn_accept_user_cfg").click();
    });
    page_widget<QPushButton>(*w, "tab_user_cfg", "btn_add_user").click();
    ASSERT_TRUE(w->state().changed_indicator_shown());

    // Uploading clears the changed indicator. The pages are then reset to defaults and the query
    // must bring everything back.
    w->transfer().click_program_config();
    ASSERT_FALSE(w->state().changed_indicator_shown()) << "the upload went through";

    // Forget them here, then fetch them from the device.
    auto& cfg = config::working_config();
    eas_config::set_all_defaults(cfg.events.rec);
    county_config::clear(cfg.counties.rec);
    user_config::set_defaults(cfg.users.rec);
    for (auto group : {qdeck::ConfigPage::events, qdeck::ConfigPage::counties, qdeck::ConfigPage::users})
        w->refresh_page(group);
    ASSERT_EQ(fips.rowCount(), 0);
    prompts.expect_message(PromptAnswer::ok, qdeck::transfer_text::kQueryTitle);
    w->transfer().click_query_config();

    EXPECT_EQ(cfg.events.rec.entries[60].custom, 1);
    EXPECT_EQ(record_text::peek(cfg.events.rec.entries[60].code), "QZX");
    EXPECT_EQ(grid("tab_eas_cfg", "grid_events").item(60, 1)->text().toStdString(), "QZX");

    const int maricopa = county_config::find_entry(cfg.counties.rec, {}, -1, 4013);
    ASSERT_GE(maricopa, 0);
    EXPECT_EQ(uint32_t{cfg.counties.rec.entries[maricopa].value}, 0x80000001u);
    EXPECT_GE(county_config::find_entry(cfg.counties.rec, {}, -1, 4000), 0);
    EXPECT_EQ(fips.rowCount(), 2);
    EXPECT_EQ(page_widget<QListWidget>(*w, "tab_county_cfg", "cblist_encode_fips").count(), 2);

    const int night = user_config::find_user(0, "Night Shift", {}, cfg.users.rec, {});
    ASSERT_GT(night, 0);
    EXPECT_EQ(uint32_t{cfg.users.rec.entries[night].locations[0]}, 4013u);
    auto& users = grid("tab_user_cfg", "grid_users");
    const int row = row_of(users, 1, "Night Shift");
    ASSERT_GE(row, 0);
    // Column 4 of the users grid shows the county name without its state or code.
    EXPECT_EQ(users.item(row, 4)->text().toStdString(), "Maricopa County");
}
