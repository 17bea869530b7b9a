// The firmware upgrade wizard in the running window against the simulated
// device over TCP: its stages, the advanced choice, the run and the window's
// refusal to close while it shows.

#include "device_window_fixture.h"

#include "firmware/upgrade_package_search.h"
#include "firmware/upgrade_texts.h"
#include "support/package_writer.h"
#include "support/simdevice/sim_device.h"
#include "ui/address_fields.h"
#include "ui/dialogs/upgrade_wizard.h"
#include "ui/pages/utilities_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace uitest;
using platform::PromptAnswer;

namespace {

// The package entries are built once; every write_package call and the flash checks use this same
// list, so the bytes compared are the bytes written.
const std::vector<testsupport::PackageEntry> kEntries = testsupport::shipped_entries();

// The memo shows CR LF line ends as plain line ends.
std::string lf(std::string text)
{
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;)
        text.erase(at, 1);
    return text;
}

class UpgradeWizardTest : public DeviceWindowTest {
protected:
    // Gives the simulated device its boot and network versions and fills its flash with 0xFF, so
    // areas the run never writes can be recognised afterwards.
    void SetUp() override
    {
        DeviceWindowTest::SetUp();
        device.model().with_state([](simdevice::DeviceState& s) {
            s.board.bootloader_version = 0x30009; // with the board from 2.00: Ethernet only
            s.board.nic_version = 0x30010;
            s.boot_version_text = "V3.09";
            s.memory.flash.assign(simdevice::Memory::flash_size, 0xFF);
        });
        reach_device(false);
        wizard().program_file = home.file("quordeck"); // carries no package
        // Waits the wizard asks for return at once, so the run takes no real time.
        wizard().pause = [](uint32_t) {};
    }

    qdeck::UpgradeWizard& wizard() const { return *w->pnlUpgradeFirmware; }
    QPushButton& go_button() const { return page_widget<QPushButton>(*w, "tab_utilities", "btnGOflash"); }
    std::string memo() const { return wizard().memo_text(); }
    // Builds a package from the shipped texts and kEntries and writes its bytes under `name` in
    // the test's folder.
    void write_package(const char* name)
    {
        testsupport::write_bytes(home.file(name),
                                 testsupport::build_package(testsupport::shipped_texts(), kEntries).bytes);
    }
    // The stage panels shown: the wizard's own flags, not the widgets' visibility.
    bool shown(const QWidget* stage) const { return !stage->isHidden(); }
};

// With no wizard shown, both wizard flags of the window state are false and closing the window
// goes ahead.
TEST_F(UpgradeWizardTest, StartUpHidesItAndTheVersionBoxesNameItsButton)
{
    EXPECT_EQ(go_button().text(), "Upgrade Firmware");
    EXPECT_TRUE(wizard().isHidden());
    EXPECT_FALSE(w->state().upgrade_panel_shown);
    EXPECT_FALSE(w->state().upgrading_files_shown);
    EXPECT_TRUE(w->close()) << "nothing refuses the close";
}

TEST_F(UpgradeWizardTest, RefusalsBeforeTheWizardShows)
{
    // Each row is one refusal. The first question, the configure box, is answered OK, and then the
    // refusal box must show with the row's title and text.
    struct Row {
        const char* name;
        const char* package_file; // nullptr: none
        bool corrupt, modem;
        std::optional<std::string> box; // the title after the first question, when any
        std::string text_has;
    };
    const Row rows[] = {
        {"no package", nullptr, false, false, "Cannot find Firmware Upgrade Files", "Cannot find the QuorDECK"},
        {"corrupt package", qdeck::kUpgradeFile, true, false, "Corrupt Firmware Upgrade Files", "are Corrupt"},
        {"the modem", qdeck::kUpgradeFile, false, true, "", "Cannot be Upgraded from a MODEM"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Every package file is removed each turn, so a package written for one row cannot serve
        // the next.
        for (const char* f : qdeck::kUpgradePackageFiles)
            std::filesystem::remove(home.file(f));
        if (r.package_file) {
            // 300 pattern bytes stand where the package file should be.
            if (r.corrupt)
                testsupport::write_bytes(home.file(r.package_file), testsupport::pattern_bytes(300));
            else
                write_package(r.package_file);
        }
        // Only the modem row turns the modem link on, and the end of the turn turns it off again
        // before later steps.
        w->link().state.modem_link = r.modem;
        testsupport::FakePrompts prompts;
        prompts.expect_message(PromptAnswer::ok, std::string(upgrade_text::kConfigureTitle));
        prompts.expect_message(PromptAnswer::ok, r.box, r.text_has);
        go_button().click();
        EXPECT_TRUE(wizard().isHidden());
        EXPECT_FALSE(w->state().upgrade_panel_shown);
        w->link().state.modem_link = false;
    }
    // An address field showing no address: the wizard connects nowhere.
    auto& address = main_widget<QLineEdit>("edit_comm_ip");
    // Selecting all and typing replaces the address with "127.0", which holds no full address, so
    // the wizard is refused before it connects.
    address.selectAll();
    QTest::keyClicks(&address, "127.0");
    {
        testsupport::FakePrompts prompts;
        prompts.expect_message(PromptAnswer::ok, std::string(upgrade_text::kConfigureTitle));
        prompts.expect_message(PromptAnswer::ok, std::string(qdeck::kInvalidAddressTitle), "\"IP Address\" field");
        go_button().click();
        EXPECT_TRUE(wizard().isHidden());
    }
    // The full address is put back, so the last click reaches the first question, where Cancel
    // ends the start.
    address.selectAll();
    QTest::keyClicks(&address, "127.0.0.1");
    // Cancel on the first question ends the start.
    testsupport::FakePrompts prompts;
    prompts.expect_message(PromptAnswer::cancel, std::string(upgrade_text::kConfigureTitle));
    go_button().click();
    // Only the two rows with a package file connected; the row with no package, the short address
    // and the cancel added no connection.
    EXPECT_EQ(device.tcp_connections(), 2) << "only the two package rows connected";
}

TEST_F(UpgradeWizardTest, FromTheIntroductionToTheResultOverTcp)
{
    // The package written under kUpgradeOnceFile; once the run ends, the file is gone.
    write_package(qdeck::kUpgradeOnceFile);
    {
        testsupport::FakePrompts prompts;
        prompts.expect_message(PromptAnswer::ok, std::string(upgrade_text::kConfigureTitle));
        go_button().click();
    }
    qdeck::UpgradeWizard& wz = wizard();
    ASSERT_FALSE(wz.isHidden());
    EXPECT_TRUE(w->state().upgrade_panel_shown);
    EXPECT_EQ(memo(), lf(testsupport::shipped_texts()[0].text)) << "the package's own introduction";
    EXPECT_TRUE(wz.upgrade().upgrade_by_ethernet);
    EXPECT_FALSE(wz.upgrade().upgrade_by_serial);

    {
        testsupport::FakePrompts prompts;
        prompts.expect_message(PromptAnswer::ok, {}, "cannot be closed while the");
        EXPECT_FALSE(w->close());
    }

    // The first Continue moves to the communications stage: serial upgrade is unchecked but can be
    // chosen, the serial port field is disabled, and the IP and port come from the window's
    // address and the device's port.
    wz.btnContinueUpgrade->click();
    EXPECT_TRUE(shown(wz.pnlUpgradeComs));
    EXPECT_FALSE(wz.cb_serial_upgrade->isChecked());
    EXPECT_TRUE(wz.cb_serial_upgrade->isEnabled());
    EXPECT_FALSE(wz.edUpgradeComs->isEnabled());
    EXPECT_EQ(wz.edUpgradeIp->text(), "127.0.0.1");
    EXPECT_EQ(wz.edUpgradeTcpPort->value(), device.tcp_port());
    EXPECT_EQ(wz.lblUpgradeIp->text().toStdString(), upgrade_text::kEthernetForAll);

    // The second Continue moves to the start stage, whose memo lists the three files that need
    // updating.
    wz.btnContinueUpgrade->click();
    ASSERT_TRUE(shown(wz.pnlStartUpgrade));
    EXPECT_FALSE(shown(wz.pnlUpgradeComs));
    EXPECT_EQ(memo(), "\nThe following QuorDECK firmware files need to be updated:\n\n    Application Firmware Version "
                      "8.09\n\n    DSP Firmware Version 1.07\n\n    FIPS Codes Table Version 8.09\n\n");

    // The operator leaves the application out.
    wz.btn_advanced_upgrade->click();
    EXPECT_TRUE(shown(wz.panel_advanced_upgrade));
    EXPECT_TRUE(wz.cb_upgrade_endec->isChecked());
    EXPECT_TRUE(wz.cb_upgrade_boot->isEnabled());
    EXPECT_FALSE(wz.cb_upgrade_boot->isChecked());
    wz.cb_upgrade_endec->setChecked(false);
    wz.btn_advanced_upgrade_accept->click();
    EXPECT_FALSE(shown(wz.panel_advanced_upgrade));
    EXPECT_EQ(memo(), "\nUser selected the following firmware files to upgrade:\n\n    DSP Firmware Version 1.07\n\n"
                      "    FIPS Codes Table Version 8.09\n\n");

    // After the run, the complete stage shows, the upgrading stage and flag are cleared, and the
    // page control is enabled again.
    wz.btnUpgradeOldFiles->click();
    EXPECT_TRUE(shown(wz.pnlUpgradeComplete));
    EXPECT_FALSE(shown(wz.pnlUpgradingFirmwareFiles));
    EXPECT_FALSE(w->state().upgrading_files_shown);
    EXPECT_TRUE(w->pgcMain->isEnabled());
    // rfind with position 0 finds the text only at the start, so the result is 0 only when the
    // memo begins with the second shipped text.
    EXPECT_EQ(memo().rfind(lf(testsupport::shipped_texts()[1].text), 0), 0u) << memo();
    // Reads n bytes of the simulated device's memory at `at` through the model's state.
    const auto flash = [&](uint32_t at, size_t n) {
        return device.model().with_state([&](simdevice::DeviceState& s) { return s.memory.read(at, uint32_t(n)); });
    };
    EXPECT_EQ(flash(0x10000, kEntries[2].data.size()), kEntries[2].data);
    EXPECT_EQ(flash(0x1C0010, kEntries[3].data.size()), kEntries[3].data);
    // Still the 0xFF fill from set-up, so nothing was written there.
    EXPECT_EQ(flash(0x30000, 32), testsupport::Bytes(32, 0xFF)) << "left out";
    EXPECT_FALSE(std::filesystem::exists(home.file(qdeck::kUpgradeOnceFile)));

    // Finishing hides the wizard, empties its memo and clears the panel flag.
    wz.btnUpgradeComplete->click();
    EXPECT_TRUE(wz.isHidden());
    EXPECT_TRUE(memo().empty());
    EXPECT_FALSE(w->state().upgrade_panel_shown);
}

// Both buttons of the start stage stand there and run the listed plan.
TEST_F(UpgradeWizardTest, EachStartButtonRunsTheListedFiles)
{
    // One package file, written once, serves both turns of the loop.
    write_package(qdeck::kUpgradeFile);
    qdeck::UpgradeWizard& wz = wizard();
    // Each start button gets its own pass from the Upgrade Firmware button through two Continues
    // to the start stage.
    for (QPushButton* start : {wz.btnUpgradeOldFiles, wz.btnUpgradeAllFiles}) {
        SCOPED_TRACE(start->objectName().toStdString());
        {
            testsupport::FakePrompts prompts;
            prompts.expect_message(PromptAnswer::ok, std::string(upgrade_text::kConfigureTitle));
            go_button().click();
        }
        wz.btnContinueUpgrade->click();
        wz.btnContinueUpgrade->click();
        ASSERT_TRUE(shown(wz.pnlStartUpgrade));
        EXPECT_FALSE(start->isHidden());
        EXPECT_TRUE(start->isEnabled());
        // Nothing chosen: the run ends at once and says so.
        wz.btn_advanced_upgrade->click();
        // All five kinds are unchecked, so the plan is empty.
        for (QCheckBox* kind : {wz.cb_upgrade_endec, wz.cb_upgrade_qlan, wz.cb_upgrade_dsp, wz.cb_upgrade_fips,
                                wz.cb_upgrade_boot})
            kind->setChecked(false);
        wz.btn_advanced_upgrade_accept->click();
        start->click();
        EXPECT_TRUE(shown(wz.pnlUpgradeComplete));
        EXPECT_NE(memo().find("No QuorDECK Firmware Files were Upgraded"), std::string::npos) << memo();
        wz.btnUpgradeComplete->click();
        EXPECT_TRUE(wz.isHidden());
    }
    EXPECT_EQ(wz.btnUpgradeAllFiles->text(), "Upgrade Listed Files");
}

// The click connects to the device, and Cancel both closes that connection and hides the wizard.
TEST_F(UpgradeWizardTest, CancelDisconnectsAndHides)
{
    write_package(qdeck::kUpgradeFile);
    testsupport::FakePrompts prompts;
    prompts.expect_message(PromptAnswer::ok, std::string(upgrade_text::kConfigureTitle));
    go_button().click();
    ASSERT_TRUE(w->link().state.connected);
    wizard().btnCancelUpgrade->click();
    EXPECT_TRUE(wizard().isHidden());
    EXPECT_FALSE(w->link().state.connected);
    EXPECT_FALSE(w->state().upgrade_panel_shown);
}

} // namespace
