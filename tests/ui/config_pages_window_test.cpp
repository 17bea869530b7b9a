// The configuration pages end to end through the window and the simulated
// device: every page edited, "Program Configuration" sends it, a fresh site's
// "Query Configuration" brings it back and the pages show what they showed;
// the clock buttons set and read the device clock.

#include "device_window_fixture.h"

#include "link/config_transfer.h"
#include "link/device_clock.h"
#include "support/simdevice/sim_device.h"
#include "support/uploadable_config.h"
#include "ui/bind/colour_box.h"

#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <map>

using namespace uitest;

namespace {

// The pages whose named widgets shown() snapshots and compares.
constexpr const char* kEditedPages[] = {"tab_general", "tab_network",  "tab_audio_cfg", "tab_radio_cfg",
                                        "tab_snmp_cfg", "tab_ip_devices", "tab_utilities"};

// Packs an address with its first octet in the low byte, so ip(10, 0, 0, 9) is 10 | 9 << 24.
uint32_t ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a | b << 8 | c << 16 | d << 24; }

class ConfigPagesWindow : public DeviceWindowTest {
protected:
    // The configuration is made uploadable and validated before the pages are filled from it, and
    // only then is the device reached. This way the pages start from a configuration that a
    // Program Configuration can send.
    void SetUp() override
    {
        DeviceWindowTest::SetUp();
        auto& cfg = config::working_config();
        testsupport::make_uploadable(cfg);
        // The display settings travel inside the overlay devices' entries.
        cfg.lumen.rec.devices[0].address = ip(10, 0, 0, 9);
        cfg.lumen.rec.devices[0].port = 5000;
        lumen_config::validate(cfg.lumen.rec);
        w->page_registry().fill_all();
        reach_device();
    }
    template <class W>
    W& on(const char* page, const char* name) const
    {
        return page_widget<W>(*w, page, name);
    }
    // What every named widget of the edited pages shows.
    std::map<std::string, QVariant> shown() const
    {
        std::map<std::string, QVariant> out;
        for (const char* page : kEditedPages)
            for (QWidget* x : window_page(*w, page).findChildren<QWidget*>()) {
                const std::string name = x->objectName().toStdString();
                if (name.empty() || name.starts_with("qt_"))
                    continue;
                if (auto* c = qobject_cast<QComboBox*>(x))
                    out[name] = c->currentText();
                else if (auto* s = qobject_cast<QSpinBox*>(x))
                    out[name] = s->value();
                else if (auto* b = qobject_cast<QAbstractButton*>(x); b && b->isCheckable())
                    out[name] = b->isChecked();
                else if (auto* e = qobject_cast<QLineEdit*>(x))
                    out[name] = e->text();
                else if (auto* l = qobject_cast<QAbstractSlider*>(x))
                    out[name] = l->value();
            }
        return out;
    }
    // Edits each of the seven compared pages through its widgets, so that every page has values a
    // fresh site would not show.
    void edit_every_page()
    {
        choose(on<QComboBox>("tab_general", "combo_language"), 2);
        choose(on<QComboBox>("tab_general", "combo_time_zone"), 4);
        on<QCheckBox>("tab_general", "cb_enable_ask").click();
        on<QSpinBox>("tab_general", "spin_cg_repeat").setValue(5);
        choose(on<QComboBox>("tab_network", "combo_com2_protocol"), 7);
        on<QSpinBox>("tab_network", "spin_num_rings").setValue(4);
        on<QSpinBox>("tab_network", "spin_tcp_timeout").setValue(77);
        on<QSpinBox>("tab_network", "spin_ntp_sync").setValue(6);
        choose(on<QComboBox>("tab_audio_cfg", "cboSpkrSrc"), 2);
        on<QAbstractSlider>("tab_audio_cfg", "volAudio").setValue(-7);
        on<QAbstractSlider>("tab_audio_cfg", "volDIG").setValue(-100);
        on<QAbstractSlider>("tab_utilities", "vol960").setValue(-90);
        // Clicks the third button of board 1's group.
        on<QWidget>("tab_radio_cfg", "radAudio1").findChildren<QAbstractButton*>().at(2)->click();
        on<QToolButton>("tab_radio_cfg", "spdFM2").click();
        on<QSpinBox>("tab_radio_cfg", "spnAM2").setValue(99);
        on<QCheckBox>("tab_snmp_cfg", "cb_snmp_encode").click();
        on<QCheckBox>("tab_snmp_cfg", "cb_ftp_alert_files").click();
        on<QSpinBox>("tab_ip_devices", "spinCrawlSpeed").setValue(9);
        choose(on<QComboBox>("tab_ip_devices", "cboLumenColorType"), 2);
        // set_colour followed by activated stands in for the operator's colour choice.
        auto& edge = *w->findChild<binding::ColourBox*>(QStringLiteral("cboEdgeColor"));
        edge.set_colour(0x00FFFF);
        emit edge.activated(edge.currentIndex());
    }
};

TEST_F(ConfigPagesWindow, UploadThenAFreshSitesQueryShowsTheSamePages)
{
    testsupport::FakePrompts prompts; // no box but the query's question
    edit_every_page();
    EXPECT_TRUE(w->state().changed_indicator_shown());
    // The snapshot taken before the upload is the reference the queried pages must match.
    const auto edited = shown();
    // The upload must finish without any prompt and must clear the changed indicator.
    on<QPushButton>("tab_main", "btn_program_config").click();
    EXPECT_TRUE(prompts.calls().empty());
    EXPECT_FALSE(w->state().changed_indicator_shown()) << "the upload clears the indicator";

    // A fresh site that reaches the same device.
    const tMainConfig main = config::working_config().main.rec;
    config::reset_working_config();
    config::working_config().main.rec = main;
    w->page_registry().fill_all();
    main_widget<QLineEdit>("edit_comm_password").setText("Quartermaster"); // not remembered
    // The reset pages must differ from the edited ones, or the comparison after the query would
    // prove nothing.
    EXPECT_NE(shown(), edited);

    prompts.expect_message(platform::PromptAnswer::ok, qdeck::transfer_text::kQueryTitle);
    on<QPushButton>("tab_main", "btn_query_config").click();
    const auto queried = shown();
    // Every widget in the edited snapshot must be present after the query and show the same value.
    // Widgets found only after the query are not checked.
    for (const auto& [name, value] : edited) {
        const auto found = queried.find(name);
        ASSERT_NE(found, queried.end()) << name;
        EXPECT_EQ(found->second, value) << name;
    }
}

TEST_F(ConfigPagesWindow, TheChangedIndicatorOffersTheUpload)
{
    testsupport::FakePrompts prompts;
    // A single edit is enough to show the indicator that the prompt below is about.
    on<QSpinBox>("tab_network", "spin_igmp_ttl").setValue(12);
    ASSERT_TRUE(w->state().changed_indicator_shown());
    // Answering yes to the upload prompt must clear the indicator and send requests to the device.
    prompts.expect_message(platform::PromptAnswer::yes, qdeck::kUploadPromptTitle);
    w->prompt_upload_changes();
    EXPECT_FALSE(w->state().changed_indicator_shown());
    EXPECT_FALSE(device.model().requests().empty());
}

TEST_F(ConfigPagesWindow, ClockButtonsSetAndReadTheDeviceClock)
{
    testsupport::FakePrompts prompts;
    // Setting the clock asks nothing of the operator.
    on<QPushButton>("tab_main", "btn_program_time").click();
    EXPECT_TRUE(prompts.calls().empty());
    // Reading the clock shows one message with the current time. pending() being zero afterwards
    // shows that this message was shown.
    prompts.expect_message(platform::PromptAnswer::ok, std::nullopt, qdeck::clock_text::kCurrentTime);
    on<QPushButton>("tab_main", "btn_get_time").click();
    EXPECT_EQ(prompts.pending(), 0u);
}

} // namespace
