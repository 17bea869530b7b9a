// The window's side of a real configuration upload: the transfer's progress
// shows on the wait dialog's bar, and the dialog's ABORT is the flag the
// transfer reads before every block.

#include "device_window_fixture.h"

#include "config/county_config.h"
#include "support/fake_prompts.h"
#include "support/simdevice/sim_device.h"
#include "ui/qdeck.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

using namespace uitest;
using QdeckDialog::Part;

namespace {

class WindowTransfer : public UploadReadyWindowTest {
protected:
    std::vector<uint32_t> commands()
    {
        std::vector<uint32_t> out;
        for (const auto& r : device.model().requests())
            out.push_back(r.command);
        return out;
    }
};

TEST_F(WindowTransfer, UploadMovesTheDialogsBarToItsEnd)
{
    testsupport::FakePrompts prompts; // any box fails the test
    auto& dlg = w->wait_dialog();
    std::vector<int> bar;
    int maximum = 0;
    QObject::connect(dlg.barUload, &QProgressBar::valueChanged, [&](int v) {
        bar.push_back(v);
        maximum = dlg.barUload->maximum();
        if (v == 1)
            return; // the panel's start, set before it shows
        EXPECT_TRUE(dlg.showing());
        EXPECT_TRUE(dlg.shown(Part::upload_panel));
        EXPECT_TRUE(dlg.shown(Part::abort_button));
    });
    w->transfer().click_program_config();
    ASSERT_FALSE(bar.empty());
    EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()));
    EXPECT_EQ(bar.back(), maximum);
    EXPECT_FALSE(dlg.showing());
    EXPECT_FALSE(dlg.shown(Part::upload_panel));
    EXPECT_FALSE(w->state().changed_indicator_shown()) << "everything reached the device";
}

TEST_F(WindowTransfer, AbortOnTheDialogStopsTheUploadAfterTheCurrentBlock)
{
    testsupport::FakePrompts prompts;
    auto& dlg = w->wait_dialog();
    std::vector<int> bar;
    QObject::connect(dlg.barUload, &QProgressBar::valueChanged, [&](int v) {
        bar.push_back(v);
        if (v == 4)
            dlg.btnFAbort->click(); // the operator, while a block is on its way
    });
    w->transfer().click_program_config();
    const std::vector<uint32_t> log = commands();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), coms::CMD_LOGOFF);
    // The device block under way when ABORT came was finished; the next one never went.
    const auto sent = [&](uint32_t command) { return std::find(log.begin(), log.end(), command) != log.end(); };
    EXPECT_TRUE(sent(0x4000b));
    EXPECT_FALSE(sent(0x4000c));
    EXPECT_EQ(dlg.btnFAbort_tag, 0) << "the next operation starts clear";
    EXPECT_FALSE(dlg.showing());
    EXPECT_TRUE(w->state().changed_indicator_shown()) << "the changes still wait for an upload";
}

// An operator's click is handled while the next block waits for its reply: that
// exchange ends, and the upload stops there without a failure box.
TEST_F(WindowTransfer, AbortWhileABlockWaitsForItsReplyStopsTheUploadWithoutAFailureBox)
{
    testsupport::FakePrompts prompts; // any box fails the test
    auto& dlg = w->wait_dialog();
    bool pressed = false;
    QObject::connect(dlg.barUload, &QProgressBar::valueChanged, [&](int v) {
        if (v == 4 && !std::exchange(pressed, true))
            QTimer::singleShot(0, dlg.btnFAbort, &QPushButton::click);
    });
    w->transfer().click_program_config();
    EXPECT_TRUE(pressed);
    const std::vector<uint32_t> log = commands();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), coms::CMD_LOGOFF);
    const auto sent = [&](uint32_t command) { return std::find(log.begin(), log.end(), command) != log.end(); };
    EXPECT_FALSE(sent(0x4000d)) << "no block after the one ABORT ended";
    EXPECT_FALSE(dlg.showing());
    EXPECT_TRUE(w->state().changed_indicator_shown());
}

// An empty secondary time server goes to the device as a copy of the primary:
// the page and the site file then hold what went.
TEST_F(WindowTransfer, ATimeServerTheUploadFilledInShowsAndIsStored)
{
    testsupport::FakePrompts prompts;
    type(page_widget<QLineEdit>(*w, "tab_network", "edit_ntp_ip1"), "10.1.2.3");
    type(page_widget<QLineEdit>(*w, "tab_network", "edit_ntp_ip2"), "0.0.0.0");
    w->transfer().click_program_config();

    using simdevice::Bytes;
    const Bytes sent = device.model().with_state([](simdevice::DeviceState& s) { return s.blocks.at(0xd0008); });
    ASSERT_GE(sent.size(), 16u);
    EXPECT_EQ(Bytes(sent.begin() + 8, sent.begin() + 12), (Bytes{10, 1, 2, 3}));
    EXPECT_EQ(Bytes(sent.begin() + 12, sent.begin() + 16), (Bytes{10, 1, 2, 3}));
    EXPECT_EQ(page_widget<QLineEdit>(*w, "tab_network", "edit_ntp_ip2").text(), "10.1.2.3");

    config::reset_working_config();
    ASSERT_TRUE(qcall_config_file::load_site_file(w->state().site.cfg_file));
    const tNicSntp stored = config::working_config().nic.rec.sntp;
    EXPECT_EQ(uint32_t{stored.secondary}, uint32_t{stored.primary});
    EXPECT_EQ(uint32_t{stored.primary}, 10u | 1u << 8 | 2u << 16 | 3u << 24);
    EXPECT_FALSE(w->state().changed_indicator_shown()) << "what the device holds is what the site holds";
}

} // namespace
