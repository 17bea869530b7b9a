// The main page's device identity from the site's device information, and the
// serial rate choice reaching the link.

#include "ui_fixture.h"

#include "config/main_config.h"
#include "support/fake_prompts.h"
#include "support/simdevice/sim_device.h"
#include "ui/board_description.h"
#include "util/quor_utils_text.h"
#include "ui/qdeck.h"

#include <gmock/gmock.h>

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QCoreApplication>
#include <QSpinBox>

#include <cstring>

using namespace uitest;

namespace {

// The address that the network case copies into its record. It survives validation and prints byte
// for byte in that case's address line. The fourth case changes only its first byte, and its line
// shows all zeros instead.
constexpr uint8_t kMakerMac[6] = {0x00, 0x1B, 0xC5, 0x0A, 0xB1, 0x02};

// This is the record every case starts from. Versions keep the major in the upper 16 bits and the
// minor in the lower 16, so main 0x80009 shows as 8.09 and FIPS 0x6005F as 6.95.
tBoardInfo base_info()
{
    tBoardInfo b{};
    b.boot_version = 0x20014;
    b.dsp_version = 0x10005;
    b.main_version = 0x80009;
    b.fips_version = 0x6005F;
    b.identifier = 0x0A1B2C3D;
    b.model_type = 4;
    b.model_code = main_config::kModelMain;
    return b;
}

// One described record. name labels the trace, edit turns a copy of base_info into the case, lines
// are the memo's expected lines, and kind is the expected text of the device-kind label.
struct InfoCase {
    const char* name;
    void (*edit)(tBoardInfo&);
    std::vector<std::string> lines;
    const char* kind;
};

const InfoCase kInfoCases[] = {
    {"decoder_only_by_model_type",
     [](tBoardInfo& b) {
         b.model_code = 0;
         b.model_type = 5;
     },
     {"QuorCALL Version 8.09, Unique Identifier = 0A1B2C3D",
      "    Bootstrap Version 2.20, DSP Version 1.05, FIPS Version 6.95", "", "Expansion Board Not Installed", ""},
     qdeck::kDecoderOnly},
    {"telephone_board_has_no_address_line",
     [](tBoardInfo& b) {
         b.expansion = 1;
         b.nic_version = 0x10014; // cleared: only a network board has a version
     },
     {"QuorDECK Version 8.09, Unique Identifier = 0A1B2C3D",
      "    Bootstrap Version 2.20, DSP Version 1.05, FIPS Version 6.95", "",
      "Expansion QuorTEL Telephone/MODEM Board Installed", ""},
     qdeck::kFullEndec},
    {"network_board",
     [](tBoardInfo& b) {
         b.model_code = main_config::kModelIp;
         b.expansion = 2;
         b.nic_version = 0x10014;
         b.nic_address = QuorUtils::ip_from_text("192.168.7.21");
         b.nic_port = 59911;
         std::memcpy(b.mac, kMakerMac, sizeof b.mac);
     },
     {"QuorIX Version 8.09, Unique Identifier = 0A1B2C3D",
      "    Bootstrap Version 2.20, DSP Version 1.05, FIPS Version 6.95", "", "QuorLAN Board Installed, Version 1.20",
      "    IP Address 192.168.7.21, TCP Port 59911, MAC Address 00:1B:C5:0A:B1:02", ""},
     qdeck::kFullEndec},
    {"network_board_without_modem_by_code_QC",
     [](tBoardInfo& b) {
         b.model_code = main_config::kModelOrigin;
         b.model_type = 0;
         b.expansion = 3;
         b.nic_version = 0x30008;
         b.nic_port = 70000; // out of range: 0
         b.mac[0] = 0x02; // not the maker's: all six cleared
     },
     {"QuorCALL Version 8.09, Unique Identifier = 0A1B2C3D",
      "    Bootstrap Version 2.20, DSP Version 1.05, FIPS Version 6.95", "",
      "QuorLAN Board (NO MODEM) Installed, Version 3.08",
      "    IP Address 0.0.0.0, TCP Port 0, MAC Address 00:00:00:00:00:00", ""},
     qdeck::kDecoderOnly},
    {"invalid_record_is_validated_first",
     [](tBoardInfo& b) {
         // The whole record is reset before a few fields are set, so nothing from base_info
         // carries into this case. The expected lines show versions and identifier as zero after
         // validation, and expansion 7 reads as no board installed.
         b = tBoardInfo{};
         b.boot_version = 0x10000;
         b.main_version = 0x90001;
         b.identifier = 5;
         b.model_type = 9; // becomes 4
         b.model_code = 0x4142;
         b.expansion = 7;
     },
     {"QuorCALL Version 0.00, Unique Identifier = 00000000",
      "    Bootstrap Version 0.00, DSP Version 0.00, FIPS Version 0.00", "", "Expansion Board Not Installed", ""},
     qdeck::kFullEndec},
};

class DeviceIdentity : public WindowTest {
protected:
    // Splits the main page's About memo on '\n'. Each description ends in a newline, which leaves
    // a final empty element, and every case's lines end with that empty string.
    static QStringList memo_lines(const TQuorDeckWnd& wnd)
    {
        return page_widget<QPlainTextEdit>(wnd, "tab_main", "memo_about").toPlainText().split('\n');
    }
    QLabel& kind() const { return main_widget<QLabel>("label_endec_type"); }
    QFrame& kind_bevel() const { return main_widget<QFrame>("bevel_endec_type"); }
    QComboBox& rate() const { return main_widget<QComboBox>("cbxCOM1"); }
};

TEST_F(DeviceIdentity, DescribesTheDeviceInformation)
{
    for (const InfoCase& c : kInfoCases) {
        SCOPED_TRACE(c.name);
        tBoardInfo info = base_info();
        c.edit(info);
        // show_board_info reads the record from the working configuration, validates it there and
        // draws from it. The checks below read the stored record back for this reason.
        config::working_config().board_info.rec = info;
        // Passing false shows the description together with its kind label and bevel. Passing
        // true, as after the loop, hides them.
        main_page().show_board_info(false);

        QStringList expected;
        for (const std::string& line : c.lines)
            expected << QString::fromStdString(line);
        EXPECT_EQ(memo_lines(*w), expected);
        EXPECT_EQ(kind().text(), c.kind);
        EXPECT_FALSE(kind().isHidden());
        EXPECT_FALSE(kind_bevel().isHidden());
        // The record itself was validated, and the address text kept beside it.
        const tBoardInfo stored = config::working_config().board_info.rec;
        // The kept address text must come from the validated record, not the edited one. In the
        // fourth case the edited MAC starts 02 but the stored one is all zeros.
        EXPECT_EQ(config::working_config().mac_address_text, qdeck::mac_address_text(stored));
        const uint8_t model_type = stored.model_type;
        // Validation keeps the model type between 0 and 5. The last case's 9 comes back as 4.
        EXPECT_LE(model_type, 5);
    }
    // Hiding removes the kind label and its bevel but leaves the memo filled. It still splits into
    // five elements, as the last case's description does.
    main_page().show_board_info(true);
    EXPECT_TRUE(kind().isHidden());
    EXPECT_TRUE(kind_bevel().isHidden());
    EXPECT_EQ(memo_lines(*w).size(), 5);
}

// Every description shows whole, on a window of the smallest screen it is made for.
TEST_F(DeviceIdentity, TheDescriptionNeverScrolls)
{
    // The tallest description is the network board's, with five text lines and the trailing empty
    // one. It must fit this window without a scroll bar.
    w->resize(1280, 690);
    w->show();
    auto& memo = main_widget<QPlainTextEdit>("memo_about");
    for (const InfoCase& c : kInfoCases) {
        SCOPED_TRACE(c.name);
        tBoardInfo info = base_info();
        c.edit(info);
        config::working_config().board_info.rec = info;
        main_page().show_board_info(false);
        // Lets the shown window lay out the new text, so the scroll bar ranges are current before
        // they are read. A maximum of 0 means nothing lies out of view in that direction.
        QCoreApplication::processEvents();
        EXPECT_EQ(memo.verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(memo.horizontalScrollBar()->maximum(), 0);
    }
}

TEST_F(DeviceIdentity, VersionsShowTheMinorWithTwoDigits)
{
    // version_text writes the low 16 bits in decimal, padded to two digits but never cut. So 0x5D
    // gives 6.93, 0x05 gives 2.05 and 0x64 gives 3.100.
    const std::pair<uint32_t, const char*> cases[] = {
        {0x00010014, "1.20"}, {0x0006005D, "6.93"}, {0x00020005, "2.05"}, {0, "0.00"}, {0x00030064, "3.100"}};
    for (const auto& [version, text] : cases)
        EXPECT_EQ(qdeck::version_text(version), text) << std::hex << version;
}

// Page fills and a site switch show the site's device; a changed record read
// from the device shows at once.
TEST_F(DeviceIdentity, PageFillsAndTheLinkRedrawIt)
{
    tBoardInfo info = base_info();
    // With the base model code, type 0 gives the decoder-only kind. Raising it to 1 below gives
    // full endec.
    info.model_type = 0;
    config::working_config().board_info.rec = info;
    w->init_main_display(false);
    EXPECT_TRUE(memo_lines(*w).front().startsWith("QuorDECK Version 8.09"));
    EXPECT_EQ(kind().text(), qdeck::kDecoderOnly);

    config::working_config().board_info.rec.model_type = 1;
    // device_info_changed redraws from the working record at once. It also marks the configuration
    // as changed.
    w->device_info_changed();
    EXPECT_EQ(kind().text(), qdeck::kFullEndec);
    EXPECT_TRUE(w->state().config_changed);
}

// The identity shown is the device just read, also when its firmware is too old
// to keep its record in the site file.
TEST_F(DeviceIdentity, EveryConnectShowsTheDeviceJustRead)
{
    // first keeps the simulator's default identity. older gets main version 6.90 and its own
    // identifier, so the two connects can be told apart by the memo's first line.
    simdevice::SimDevice first, older;
    older.model().with_state([](simdevice::DeviceState& s) {
        s.board.main_version = 0x6005A;
        s.board.unique_id = 0x0BADF00D;
    });
    // The address is stored once for both connects, while the port is set inside connect_to.
    main_page().load_comm_device("Ethernet TCP Port");
    main_widget<QLineEdit>("edit_comm_ip").setText("127.0.0.1");
    main_page().store_comm_settings();
    // The TCP port is set from each simulator's own listening port before the click. The lambda
    // returns the memo's first line, which ends with the unique identifier.
    const auto connect_to = [&](simdevice::SimDevice& device) {
        main_widget<QSpinBox>("spin_comm_tcp_port").setValue(device.listen_tcp());
        main_widget<QPushButton>("btn_connect").click();
        EXPECT_TRUE(w->link().state.connected);
        return memo_lines(*w).front().toStdString();
    };

    // Created before the first connect, so a box raised there is not expected. The version-error
    // box is registered only for the older device.
    testsupport::FakePrompts prompts;
    EXPECT_THAT(connect_to(first), testing::EndsWith("Unique Identifier = 1DCD6500"));
    w->link().click_disconnect();
    // Answering OK to this box still leaves the link connected, and the memo shows the older
    // device's record.
    prompts.expect_message(platform::PromptAnswer::ok, "QuorDECK Version Error");
    EXPECT_THAT(connect_to(older), testing::EndsWith("Unique Identifier = 0BADF00D"));
    w->link().click_disconnect();
}

TEST_F(DeviceIdentity, RateChoiceReachesTheLink)
{
    ASSERT_EQ(rate().count(), 4);
    const char* items[] = {"Auto", "9600", "19200", "38400"};
    // The combo index is the rate choice itself: index i sets the link's rate_choice to i, from
    // Auto through 38400.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rate().itemText(i), items[i]);
        rate().setCurrentIndex(i);
        EXPECT_EQ(w->link().settings.rate_choice, i);
    }
    rate().setCurrentIndex(-1); // no choice: back to "Auto"
    // A cleared combo is set back to Auto. The link then follows it rather than keeping the
    // previous choice, 38400 at index 3.
    EXPECT_EQ(rate().currentIndex(), qdeck::kRateAuto);
    EXPECT_EQ(w->link().settings.rate_choice, qdeck::kRateAuto);
}

// "19200" opens the port at 9600, where the device answers; its device
// information then shows on the page.
TEST_F(DeviceIdentity, Choice19200ConnectsAt9600)
{
    simdevice::SimDevice device;
    // The simulator's serial side runs at 9600, so a port opened at 19200 would not reach it.
    device.set_serial_rate(9600);
    fs::create_directories(home.file("ports"));
    // Links ports/COM5 under the test home to the simulator's serial end, which the Direct to COM5
    // device then opens.
    fs::create_symlink(device.open_serial(), home.file("ports/COM5"));
    main_page().load_comm_device("Direct to COM5");
    rate().setCurrentIndex(qdeck::kRate19200);
    // Cleared, so the Version text checked below can only come from the record read over this
    // connection.
    main_widget<QPlainTextEdit>("memo_about").clear();

    testsupport::FakePrompts prompts; // any box fails the test
    main_widget<QPushButton>("btn_connect").click();
    EXPECT_TRUE(w->link().state.connected);
    EXPECT_EQ(w->link().com232.Baud(), 9600);
    // Status field 0 reports the port number and the rate actually used, 9600, not the chosen
    // 19200.
    EXPECT_EQ(w->state().status_text(0), "COM 5 Connected at 9600 BAUD");
    EXPECT_TRUE(main_widget<QPlainTextEdit>("memo_about").toPlainText().contains("Version"));
    w->link().click_disconnect();
}

} // namespace
