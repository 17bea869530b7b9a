// The Logs, Utilities and Debug pages' device commands in the running window
// against the simulated device over TCP.

#include "device_window_fixture.h"

#include "ops/event_log.h"
#include "support/fake_prompts.h"
#include "support/simdevice/sim_device.h"
#include "ui/qdeck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include <fstream>
#include <iterator>

using namespace uitest;

namespace {

class DevicePages : public DeviceWindowTest {
protected:
    void SetUp() override
    {
        // Every test starts with the link pointed at the simulator over TCP, with the password
        // stored.
        DeviceWindowTest::SetUp();
        reach_device();
    }
    template <class W>
    W& widget(const char* page, const char* name) const
    {
        return page_widget<W>(*w, page, name);
    }
    // Counts how many requests the simulator logged with this command. Each match adds its
    // comparison result, true, as 1.
    size_t requests_of(uint32_t command)
    {
        size_t n = 0;
        for (const auto& r : device.model().requests())
            n += r.command == command;
        return n;
    }
};

TEST_F(DevicePages, DownloadedLogShowsInTheMemoAndTheSiteLogAndPrints)
{
    device.model().with_state([](simdevice::DeviceState& s) {
        // Two records, numbered 51 and 52. The last record's second field, 800000002, is what the
        // end marker below carries.
        s.event_log.records = {{51, 800000001, "first record", {}}, {52, 800000002, "second record", {}}};
    });
    // The download runs with the Logs page made current.
    w->pgcMain->setCurrentIndex(w->tab_index(&window_page(*w, "tab_logs")));
    widget<QPushButton>("tab_logs", "btn_get_log").click();

    const QString memo = widget<QPlainTextEdit>("tab_logs", "memo_eas_log").toPlainText();
    EXPECT_TRUE(memo.contains("second record"));
    std::ifstream in(w->state().site.log_file, std::ios::binary);
    const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(file.find("first record"), std::string::npos);
    // The marker writes the last record's second field, 800000002, as the hex 2FAF0802.
    EXPECT_NE(file.find("<<LAST LOG = 0002, 2FAF0802>>"), std::string::npos);
    // The page control is left enabled once the download has finished.
    EXPECT_TRUE(w->pgcMain->isEnabled());

    testsupport::FakePrompts prompts;
    // The print is expected with this title. The printed text must equal the memo once read back
    // from Latin-1.
    prompts.expect_print(true, "QuorDECK Log,  ");
    widget<QPushButton>("tab_logs", "btnPrintLog").click();
    ASSERT_EQ(prompts.calls().size(), 1u);
    EXPECT_EQ(QString::fromLatin1(prompts.calls()[0].print.text), memo);
}

TEST_F(DevicePages, ReceiveLogHidesTheDownloadAndDelete)
{
    // The receive-log box is used with the Utilities page's Debug box ticked first.
    widget<QCheckBox>("tab_utilities", "cbDebug").click();
    auto& receive = widget<QCheckBox>("tab_logs", "cbShowRXLog");
    receive.click();
    // While showing the receive log, both the download and the erase buttons are hidden. Unticking
    // brings the download back.
    EXPECT_TRUE(widget<QPushButton>("tab_logs", "btn_get_log").isHidden());
    EXPECT_TRUE(widget<QPushButton>("tab_logs", "btnEraseLog").isHidden());
    receive.click();
    EXPECT_FALSE(widget<QPushButton>("tab_logs", "btn_get_log").isHidden());
}

TEST_F(DevicePages, AnAudioTestStartedThenClosedSendsStartAndStop)
{
    auto& start = widget<QPushButton>("tab_utilities", "btnATest");
    // Opening the audio panel shows it and hides the second utilities panel. Cancel brings that
    // panel back.
    widget<QPushButton>("tab_utilities", "btnUtilA").click();
    EXPECT_FALSE(widget<QGroupBox>("tab_utilities", "pnlUtilA").isHidden());
    EXPECT_TRUE(widget<QWidget>("tab_utilities", "panel_utils2").isHidden());
    auto& outputs = widget<QListWidget>("tab_utilities", "cbsATTLs");
    // Outputs 0 and 13 are ticked. In the start payload, bytes two and three read as 0x2001, which
    // is bits 13 and 0, and byte one is 1 for start.
    outputs.item(0)->setCheckState(Qt::Checked);
    outputs.item(13)->setCheckState(Qt::Checked);
    start.click();
    EXPECT_EQ(start.text(), "Stop Test");
    widget<QPushButton>("tab_utilities", "btnATestCancel").click();
    EXPECT_FALSE(widget<QWidget>("tab_utilities", "panel_utils2").isHidden());

    std::vector<simdevice::Bytes> payloads;
    // Collects the audio-test requests in the order the simulator logged them.
    for (const auto& r : device.model().requests())
        if (r.command == coms::CMD_AUDIO_TEST) {
            payloads.push_back(r.payload);
            EXPECT_GE(r.argument, qdeck::kFirstSession);
        }
    // The start request with the ticked outputs comes first. It is followed by an all-zero stop
    // that the cancel sends.
    EXPECT_EQ(payloads, (std::vector<simdevice::Bytes>{{1, 0x20, 0x01, 0}, {0, 0, 0, 0}}));
    // Reopened, it shows the start caption again.
    widget<QPushButton>("tab_utilities", "btnUtilA").click();
    EXPECT_EQ(start.text(), "Test Audio");
}

TEST_F(DevicePages, ATestThatCannotConnectStaysStopped)
{
    // An empty address leaves nothing to connect to. The one expected OK box is the failure
    // message. The unchanged caption and a zero calibration count show no test began.
    main_widget<QLineEdit>("edit_comm_ip").setText("");
    main_page().store_comm_settings();
    testsupport::FakePrompts prompts;
    prompts.expect_message(platform::PromptAnswer::ok);
    auto& start = widget<QPushButton>("tab_utilities", "btn_start_ask_cal");
    widget<QPushButton>("tab_utilities", "btn_ask_cal").click();
    start.click();
    EXPECT_EQ(start.text(), "Start Calibration");
    EXPECT_EQ(requests_of(coms::CMD_HUB_CALIBRATION), 0u);
}

TEST_F(DevicePages, EchoSwitchesFollowEachOtherAndTheWaitDialog)
{
    auto& terminal = widget<QCheckBox>("tab_debug", "cbENterm");
    auto& transmit = widget<QCheckBox>("tab_debug", "cbTXdsp");
    auto& receive = widget<QCheckBox>("tab_debug", "cbRXdsp");
    // Ticking terminal echo also ticks transmit and receive. Terminal stays ticked while either of
    // them is on, and clears once both are off.
    terminal.setChecked(true);
    EXPECT_TRUE(transmit.isChecked() && receive.isChecked());
    // The wait dialog's terminal box is kept in step with the page's box in both directions.
    EXPECT_TRUE(w->wait_dialog().cbTerm->isChecked()) << "else the next received byte unticks the box";
    transmit.setChecked(false);
    EXPECT_TRUE(terminal.isChecked());
    receive.setChecked(false);
    EXPECT_FALSE(terminal.isChecked());
    EXPECT_FALSE(w->wait_dialog().cbTerm->isChecked());
}

TEST_F(DevicePages, GpiQueryWritesItsReplyToTheTerminal)
{
    // The simulator answers the query with item 5 and GPI 62. Its reply is written to the debug
    // terminal memo, naming that GPI.
    widget<QSpinBox>("tab_debug", "spnTest").setValue(62);
    // Looked up and asserted here, so a missing combo stops the test rather than being
    // dereferenced.
    auto* query = window_page(*w, "tab_debug").findChild<QComboBox*>("cboQRY");
    ASSERT_TRUE(query);
    query->setCurrentIndex(5);
    widget<QPushButton>("tab_debug", "btnQRY").click();
    EXPECT_TRUE(widget<QPlainTextEdit>("tab_debug", "mmoRXtx").toPlainText().contains("GPI Board Status: GPI 62 OK"));
}

} // namespace
