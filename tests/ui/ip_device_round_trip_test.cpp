// One entry of each device list, added through the entry dialog, travels to
// the simulated device in the upload and comes back with the download into
// emptied records; the grids show each again.
#include "device_window_fixture.h"

#include "config/county_config.h"
#include "support/fake_prompts.h"
#include "support/simdevice/sim_device.h"
#include "support/uploadable_config.h"
#include "ui/dialogs/ipdev_cfg_gui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <cstring>
#include <functional>

using namespace uitest;
using platform::PromptAnswer;

namespace {

// Each test starts from a working configuration prepared for upload and a window whose counties
// page has been refreshed; the `add` helper later expects Fairfax County (51059) as the first
// county item.
class IpDeviceRoundTrip : public DeviceWindowTest {
protected:
    void SetUp() override
    {
        DeviceWindowTest::SetUp();
        testsupport::make_uploadable(config::working_config());
        w->refresh_page(qdeck::ConfigPage::counties);
        // Called last, after the configuration and counties page are ready.
        reach_device();
    }
    template <class W>
    W& in_dialog(const char* name)
    {
        // Searches only inside the window's IP-device dialog, so a name shared with a window
        // widget cannot be picked up by mistake.
        return dialog_widget<W>(w->ipdev_dialog(), name);
    }
    template <class W>
    W& in_window(const char* name)
    {
        // A missing widget throws with its name, so a misspelt name fails the test clearly rather
        // than dereferencing null.
        if (auto* widget = w->findChild<W*>(QString::fromLatin1(name)))
            return *widget;
        throw std::runtime_error(std::string("no widget ") + name);
    }
    // Opens the add of a list, types the address and name, ticks the county, accepts.
    void add(const char* button, const char* address_edit, const char* address, const char* name_edit,
             const char* accept, bool county, std::function<void()> more = {})
    {
        // The fill-in is queued on a zero-delay timer before the click on the add button, so it
        // runs when the event loop next turns, once the click has opened the dialog.
        QTimer::singleShot(0, w.get(), [=, this] {
            in_dialog<QLineEdit>(address_edit).setText(address);
            if (name_edit)
                in_dialog<QLineEdit>(name_edit).setText("Round trip");
            if (county) {
                auto& list = in_dialog<QListWidget>("list_selected_fips");
                // A failing ASSERT returns only from this lambda, so the dialog is then left
                // without the accept click.
                ASSERT_GE(list.count(), 1);
                EXPECT_TRUE(list.item(0)->text().contains("(51059)")) << list.item(0)->text().toStdString();
                // The "all" box is cleared before item 0 is ticked, so the entry stores the one
                // county rather than every location.
                in_dialog<QCheckBox>("cb_all_fips").setChecked(false);
                list.item(0)->setCheckState(Qt::Checked);
            }
            // Extra steps run after the common fields and before accepting; the IP switch entry
            // uses them to reach its own location list.
            if (more)
                more();
            in_dialog<QPushButton>(accept).click();
        });
        in_window<QPushButton>(button).click();
    }
};

// Copies the whole object representation, padding included, so a comparison catches any changed
// byte.
template <class R>
std::vector<uint8_t> bytes_of(const R& r)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    return {p, p + sizeof r};
}

TEST_F(IpDeviceRoundTrip, OneEntryOfEachListSurvivesUploadAndDownload)
{
    testsupport::FakePrompts prompts;
    add("btn_add_lumenpane", "edit_lumen_ip", "10.2.0.1", "edit_lumen_name", "btn_lumen_accept", true);
    add("btn_add_dvs168", "edit_sa_ip", "10.2.0.2", "edit_sa_name", "btn_sa_accept", true);
    add("btn_add_scte18", "edit_scte18_ip", "10.2.0.3", "edit_scte18_name", "btn_scte18_accept", true);
    // The SNMP destination has no name field and no county list, so it passes nullptr and false.
    add("btn_add_snmp", "edit_snmp_ip", "10.2.0.4", nullptr, "btn_accept_snmp_cfg", false);
    // The IP switch panel has its own "all" box and location list, which are set here instead of
    // the shared county list.
    add("btn_add_ipgpo", "edit_ipgpo_ip", "10.2.0.5", "edit_ipgpo_name", "btn_accept_ipgpo_cfg", false, [this] {
        in_dialog<QCheckBox>("cb_ipgpo_all_fips").setChecked(false);
        in_dialog<QListWidget>("list_ipgpo_fips").item(0)->setCheckState(Qt::Checked);
    });
    auto& cfg = config::working_config();
    EXPECT_EQ(cfg.lumen.rec.devices[0].locations[0], 51059u);
    // Copied into a local first because EXPECT_EQ binds its arguments by reference, and a member
    // of a packed record cannot be bound that way.
    const uint32_t switch_code = cfg.ipdevs.rec.entries[0].codes[0]; // a packed record
    EXPECT_EQ(switch_code, 51059u);
    // Snapshots are taken before the upload, so the download must reproduce exactly what the
    // dialog stored.
    const auto overlay = bytes_of(cfg.lumen.rec.devices[0]);
    const auto server = bytes_of(cfg.dvs168.rec.entries[0]);
    const auto recipient = bytes_of(cfg.scte18.rec.entries[0]);
    const auto destination = bytes_of(cfg.snmp.rec.destinations[0]);
    const auto ip_switch = bytes_of(cfg.ipdevs.rec.entries[0]);

    // The edits raised the changed indicator, and only a successful upload clears it.
    ASSERT_TRUE(w->state().changed_indicator_shown());
    w->transfer().click_program_config();
    ASSERT_FALSE(w->state().changed_indicator_shown()) << "the upload went through";

    // Resetting all five records and refilling every page empties the grids, so rows seen later
    // can only come from the download.
    lumen_config::set_defaults(cfg.lumen.rec);
    dvs168_config::set_defaults(cfg.dvs168.rec);
    scte18_config::set_defaults(cfg.scte18.rec);
    snmp_config::set_defaults(cfg.snmp.rec);
    ipdev_config::set_defaults(cfg.ipdevs.rec);
    w->page_registry().fill_all();
    ASSERT_EQ(in_window<QTableWidget>("list_scte18").rowCount(), 0);
    main_widget<QLineEdit>("edit_comm_password").setText("Quartermaster"); // the fill forgot it
    // The fake prompt answers the query's confirmation; it is registered before the click that
    // raises it.
    prompts.expect_message(PromptAnswer::ok, qdeck::transfer_text::kQueryTitle);
    w->transfer().click_query_config();

    EXPECT_EQ(bytes_of(cfg.lumen.rec.devices[0]), overlay);
    EXPECT_EQ(bytes_of(cfg.dvs168.rec.entries[0]), server);
    EXPECT_EQ(bytes_of(cfg.scte18.rec.entries[0]), recipient);
    EXPECT_EQ(bytes_of(cfg.snmp.rec.destinations[0]), destination);
    EXPECT_EQ(bytes_of(cfg.ipdevs.rec.entries[0]), ip_switch);
    for (const char* grid : {"list_lumen_devices", "list_dvs168", "list_scte18", "grid_snmp", "list_ipgpo"})
        EXPECT_EQ(in_window<QTableWidget>(grid).rowCount(), 1) << grid;
    // Guards the `item(0, 0)` dereference on the next line, which would be null if the row were
    // missing.
    ASSERT_EQ(in_window<QTableWidget>("list_dvs168").rowCount(), 1);
    EXPECT_EQ(in_window<QTableWidget>("list_dvs168").item(0, 0)->text(), QStringLiteral("Round trip"));
}

} // namespace
