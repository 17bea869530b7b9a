// The FLASH tab's S-record and utilities panels, and the advanced firmware
// panel of the Utilities page.

#include "ui_fixture.h"

#include "firmware/fips_source.h"
#include "firmware/flash_programmer.h"
#include "firmware/rom_image.h"
#include "ui/dialogs/qdeck_dialog.h"
#include "ui/pages/advanced_firmware_panel.h"
#include "ui/pages/debug_page.h"
#include "ui/pages/flash_srecord_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace uitest;

namespace {

// Window fixture for the FLASH tab. `debug` finds a widget by object name on the tab_debug page.
// `mot` writes S-record files into the test's home folder, and `prompts` holds the dialog answers
// each test queues before its click.
class FlashTab : public WindowTest {
protected:
    template <class W>
    W& debug(const char* name)
    {
        return page_widget<W>(*w, "tab_debug", name);
    }
    // Puts `records` between the same header record and S9 end record each time and ends every
    // line with CRLF, so callers pass only data records. It returns the written file's full path.
    std::string mot(const std::string& name, const std::vector<std::string>& records)
    {
        std::string text = "S00600004844521B\r\n";
        for (const auto& r : records)
            text += r + "\r\n";
        text += "S9030000FC\r\n";
        write_text(home.file(name), text);
        return home.file(name);
    }

    testsupport::FakePrompts prompts;
};

// Covers the tab's state before any click: both option boxes unchecked, the fixed captions, and
// the confirmation panel pnlFlashNFO hidden.
TEST_F(FlashTab, PanelsAndTheirControls)
{
    for (const char* name : {"cbFDSP", "cbFSram"})
        EXPECT_FALSE(debug<QCheckBox>(name).isChecked()) << name;
    EXPECT_EQ(debug<QGroupBox>("radBLver").title(), " Boot Loader Version ");
    EXPECT_EQ(debug<QPushButton>("btnSRec").text(), "Select MOT File");
    EXPECT_EQ(debug<QPushButton>("btnFlash").text(), "Program FLASH");
    EXPECT_EQ(debug<QPushButton>("btnFlashX").text(), "CANCEL");
    EXPECT_TRUE(debug<QGroupBox>("pnlFlashNFO").isHidden());
    const std::pair<const char*, const char*> buttons[] = {
        {"Button1", "Ping BtLdr"},  {"Button3", "BtLdr Ver"},       {"Button4", "Reset BtLdr"},
        {"Button6", "BtLdr Dump"},  {"Button7", "BtLdr Erase"},     {"Button8", "BtLdr Program"},
        {"btnMemDump", "Memory Dump"}, {"btnMakeFIPS", "Make FIPS File"}, {"btnMakeStates", "Make States File"},
    };
    for (const auto& [name, caption] : buttons)
        EXPECT_EQ(debug<QPushButton>(name).text(), caption) << name;
    EXPECT_EQ(debug<QLineEdit>("editMemDumpAddress").text(), "30000");
    EXPECT_EQ(debug<QLineEdit>("editMemDumpSize").text(), "10000");
    EXPECT_EQ(debug<QComboBox>("combo_mem_dump_interface").count(), 4);
}

// A file that passes the check swaps the confirmation panel in for the utilities panel, and CANCEL
// swaps them back.
TEST_F(FlashTab, ChosenFileShowsTheConfirmationAndCancelTakesItBack)
{
    const std::string good = mot("good.mot", {"S20803000001020304EA", "S20803000405060708D6"});
    prompts.expect_open_file(good, "Open FLASH File");
    debug<QPushButton>("btnSRec").click();
    EXPECT_FALSE(debug<QGroupBox>("pnlFlashNFO").isHidden());
    EXPECT_TRUE(debug<QGroupBox>("pnlFutils").isHidden());
    debug<QPushButton>("btnFlashX").click();
    EXPECT_TRUE(debug<QGroupBox>("pnlFlashNFO").isHidden());
    EXPECT_FALSE(debug<QGroupBox>("pnlFutils").isHidden());

    // bad.mot differs from good.mot only in the last byte of its first record, the S-record
    // checksum. The check must reject it, keep the confirmation panel hidden and leave the main
    // page control enabled.
    const std::string bad = mot("bad.mot", {"S20803000001020304EB", "S20803000405060708D6"});
    prompts.expect_open_file(bad, "Open FLASH File");
    prompts.expect_message(platform::PromptAnswer::ok, "S-Record Error", "Invalid S-Record, Error Detected.");
    debug<QPushButton>("btnSRec").click();
    EXPECT_TRUE(debug<QGroupBox>("pnlFlashNFO").isHidden());
    EXPECT_TRUE(w->pgcMain->isEnabled());

    // Program FLASH without a checked file refuses at once.
    prompts.expect_message(platform::PromptAnswer::ok, "S-Record Error");
    // After the rejected file nothing counts as chosen, so the only box queued here is the error
    // one.
    debug<QPushButton>("btnFlash").click();
}

// "Clear Screen" drops the chosen file's lines with the memo: "Program
// FLASH" then refuses instead of sending a file the operator cleared.
TEST_F(FlashTab, ClearScreenDropsTheChosenFile)
{
    const std::string good = mot("good.mot", {"S20803000001020304EA", "S20803000405060708D6"});
    prompts.expect_open_file(good, "Open FLASH File");
    debug<QPushButton>("btnSRec").click();
    const auto* panel = w->findChild<qdeck::FlashSrecordPanel*>("flash_srecord_panel");
    ASSERT_TRUE(panel);
    // Four lines: the header, the two data records and the end record that `mot` wrote.
    ASSERT_EQ(panel->programmer().lines().size(), 4u);

    // Gives the memo some traffic to clear, so an empty memo afterwards shows the clear ran.
    w->terminal_line("traffic");
    debug<QPushButton>("btnClearTerm").click();
    // The page is flushed before mmoRXtx is read, so the emptiness check runs on whatever the page
    // has put in the memo by then.
    window_page<qdeck::DebugPage>(*w, "tab_debug").flush_terminal();
    EXPECT_TRUE(debug<QPlainTextEdit>("mmoRXtx").toPlainText().isEmpty());
    // Clearing also empties the programmer's lines and drops its valid flag. That is why the next
    // Program FLASH shows the same error as a bad file.
    EXPECT_TRUE(panel->programmer().lines().empty());
    EXPECT_FALSE(panel->programmer().valid());

    prompts.expect_message(platform::PromptAnswer::ok, "S-Record Error", "Invalid S-Record, Error Detected.");
    debug<QPushButton>("btnFlash").click();
}

TEST_F(FlashTab, DspFilesJoinedIntoThePackageBesideThem)
{
    // With cbFDSP checked, Select MOT File asks for two files, so two open-file answers are
    // queued: the code file first, then the data file.
    debug<QCheckBox>("cbFDSP").click();
    const std::string code = mot("code.mot", {"S107010001020304ED", "S107010405060708D9"});
    const std::string data = mot("data.mot", {"S107400001020304AE", "S1074004050607089A"});
    prompts.expect_open_file(code, "Open DSP Code File");
    prompts.expect_open_file(data, "Open DSP Data File");
    debug<QPushButton>("btnSRec").click();
    EXPECT_FALSE(debug<QGroupBox>("pnlFlashNFO").isHidden());
    // The joined package lands beside the two chosen files, here in the test's home folder, under
    // its fixed name.
    EXPECT_TRUE(fs::exists(home.file(qdeck::kDspPackageName)));
}

TEST_F(FlashTab, RomImageBuiltThroughTheWaitDialog)
{
    TwndQDECKmsg& dialog = w->wait_dialog();
    // Only the boot loader entry is checked, which matches the single open-file answer queued
    // below.
    dialog.cblSCompile->item(rom_image::kBootLoader)->setCheckState(Qt::Checked);
    // OK whenever the dialog waits for it.
    QTimer ok;
    // The timer keeps firing every 5 ms for the whole test. It clicks btnSCompile only while
    // btnSCompile_tag reads 1, however long the build takes to reach that step.
    QObject::connect(&ok, &QTimer::timeout, [&] {
        if (dialog.btnSCompile_tag == 1)
            dialog.btnSCompile->click();
    });
    ok.start(5);
    const std::string boot = mot("boot.mot", {"S20800200001020304CD", "S2080020040506070AB7"});
    const std::string image = home.file("rom.mot");
    ASSERT_FALSE(fs::exists(image)) << "a first build names a new file";
    prompts.expect_save_file(image, "Select ROM File to Compile");
    prompts.expect_open_file(boot, "Select Boot Loader File");
    debug<QPushButton>("btnBuildSRec").click();
    const std::string text = read_file(image);
    // The image's first line, up to the first CR, must be the builder's header record, and the
    // boot file's data record must appear verbatim with its CRLF.
    EXPECT_EQ(text.substr(0, text.find('\r')), rom_image::kHeaderRecord);
    EXPECT_NE(text.find("S20800200001020304CD\r\n"), std::string::npos);
    // Once the build ends, the wait dialog's srecord part is hidden and the main page control is
    // enabled again.
    EXPECT_FALSE(dialog.shown(QdeckDialog::Part::srecord_panel));
    EXPECT_TRUE(w->pgcMain->isEnabled());
}

TEST_F(FlashTab, FipsButtonsWriteTheirSources)
{
    debug<QPushButton>("btnMakeFIPS").click();
    debug<QPushButton>("btnMakeStates").click();
    // The two sources are looked up through platform::data_path under their fixed names.
    EXPECT_TRUE(fs::exists(platform::data_path(fips_source::kCountyFile)));
    EXPECT_TRUE(fs::exists(platform::data_path(fips_source::kStateFile)));
}

TEST_F(FlashTab, AdvancedPanelBehindItsButton)
{
    auto& button = page_widget<QPushButton>(*w, "tab_utilities", "btn_flash_firmware");
    EXPECT_EQ(button.text(), "Advanced\nFirmware Upgrade");
    EXPECT_EQ(page_widget<QCheckBox>(*w, "tab_utilities", "cbDebug").text(), "Show Debug");
    auto& panel = page_widget<QGroupBox>(*w, "tab_utilities", "panel_burn_firmware");
    EXPECT_TRUE(panel.isHidden());
    button.click();
    EXPECT_FALSE(panel.isHidden());
    EXPECT_EQ(page_widget<QComboBox>(*w, "tab_utilities", "combo_firmware_type").currentText(), "QuorLAN");
    auto& file = page_widget<QLineEdit>(*w, "tab_utilities", "edit_firmware_file");
    // The file line edit follows the radio buttons: it is enabled with the second one and disabled
    // again with the first.
    EXPECT_FALSE(file.isEnabled());
    const auto radios = page_widget<QGroupBox>(*w, "tab_utilities", "radio_firmware_file").findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 2);
    radios[1]->click();
    EXPECT_TRUE(file.isEnabled());
    radios[0]->click();
    EXPECT_FALSE(file.isEnabled());
    page_widget<QPushButton>(*w, "tab_utilities", "btn_close_flash_firmware").click();
    EXPECT_TRUE(panel.isHidden());

    // The package is the one the upgrade wizard would use.
    auto& advanced = dynamic_cast<qdeck::AdvancedFirmwarePanel&>(panel);
    // choice() reads the folder on each call. With no upgrade file it gives an empty path; once
    // both files exist it names quordeck_upgrade.dat rather than quordeck_upgrade_app.dat.
    EXPECT_EQ(advanced.choice().package_file, "");
    write_text(home.file("quordeck_upgrade_app.dat"), "app");
    write_text(home.file("quordeck_upgrade.dat"), "all");
    EXPECT_EQ(advanced.choice().package_file, home.file("quordeck_upgrade.dat"));
}

} // namespace
