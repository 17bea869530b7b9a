// Payloads of the test panels, queries and test commands, and their runs
// against the simulated device.

#include "link/link_fixture.h"
#include "ops/device_tests.h"

namespace {

using device_tests::Bytes;
using device_tests::TestPanel;
using linktest::Via;
using platform::PromptAnswer;

// Copies the characters of a string into a byte vector so that text payloads can be compared with
// Bytes.
Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(DeviceTestPayloads, FollowTheWireFormats)
{
    device_tests::DebugInputs in;
    struct Case {
        const char* name;
        Bytes got;
        Bytes want;
    };
    // GPI board 62 goes as the text "62" padded with two spaces to four bytes. An out-of-range
    // board number (0) is sent as "60  ", and an out-of-range audio file section gives two zero
    // bytes.
    in.test_value = 62;
    const Bytes gpi62 = device_tests::query_command(5, in)->payload;
    in.test_value = 0;
    const Bytes gpi0 = device_tests::query_command(5, in)->payload;
    in.test_value = 7;
    const Bytes audio_info = device_tests::query_command(4, in)->payload;
    in = {300, "AB", 1, 4};
    const Bytes wrap = device_tests::test_command(7, in)->payload;
    in = {300, "AB", 2, 4};
    const Bytes wrap_no_value = device_tests::test_command(7, in)->payload;
    in = {8, "XY", 1, 4};
    // The AES boot loader item carries the text only for 8, not for 7.
    const Bytes aes8 = device_tests::test_command(6, in)->payload;
    in = {7, "XY", 1, 4};
    const Bytes aes7 = device_tests::test_command(6, in)->payload;

    device_tests::CgTest caption;
    caption.item = 1;
    caption.all_cgs = true;
    caption.outputs = 0x2001;
    caption.text = std::string(30, 'c');
    device_tests::CgTest alignment;
    alignment.hub_sites = true;

    // In the expected GPO bytes, the hub-sites flag sets bit 7 of the low byte of 0x0102 (0x02 |
    // 0x80 = 0x82), and the high byte 0x01 follows. The 32-bit value goes as its low half 0x3344
    // and then its high half 0x1122. In the audio test, item 2 is sent as 3 and the mask 0x2001 as
    // the big-endian bytes 0x20 0x01.
    const Case cases[] = {
        {"GPI board 62", gpi62, text_bytes("62  ")},
        {"GPI board out of range", gpi0, text_bytes("60  ")},
        {"audio file section out of range", audio_info, {0, 0}},
        {"file wrap with start code 1", wrap, {0x01, 0x04, 0x01, 0x2C, 'A', 'B'}},
        {"file wrap with another start code", wrap_no_value, {0x02, 0x04, 'A', 'B'}},
        {"AES boot loader 8 carries the text", aes8, {0x00, 0x08, 'X', 'Y'}},
        {"AES boot loader 7 does not", aes7, {0x00, 0x07}},
        {"sync", device_tests::test_command(2, {})->payload, text_bytes("sYnC")},
        {"audio test TTL 01 and C.C. 04", device_tests::audio_test_start(2, 0x2001), {3, 0x20, 0x01, 0}},
        {"caption cut at 26", device_tests::cg_test_start(caption),
         [] {
             // The caption head is followed by the first 26 of the 30 characters and a closing
             // zero byte.
             Bytes b{2, 1, 0, 0, 0x20, 0x01};
             b.insert(b.end(), 26, 'c');
             b.push_back(0);
             return b;
         }()},
        {"alignment page", device_tests::cg_test_start(alignment), {1, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"outputs with hub sites", device_tests::gpo_test_start(0x0102, true, 0x11223344),
         {0x82, 0x01, 0x33, 0x44, 0x11, 0x22}},
        {"stop audio", device_tests::test_stop(TestPanel::audio), Bytes(4, 0)},
        {"stop CG", device_tests::test_stop(TestPanel::cg), Bytes(8, 0)},
        {"stop outputs", device_tests::test_stop(TestPanel::gpo), Bytes(6, 0)},
        {"stop calibration", device_tests::test_stop(TestPanel::hub_calibration), Bytes(1, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.name;

    // Query 6 has no command. Test 5 needs a logon, and test 4 does not.
    EXPECT_FALSE(device_tests::query_command(6, {}));
    EXPECT_TRUE(device_tests::test_command(5, {})->logs_on);
    EXPECT_FALSE(device_tests::test_command(4, {})->logs_on);
}

TEST(DeviceTestPayloads, ChecklistMaskAndTerminalLine)
{
    std::vector<bool> items(14, false);
    items[0] = items[13] = true;
    // Item i sets bit i, so items 0 and 13 give 0x2001. Thirty-two items fill the mask, and a list
    // longer than 32 gives 0.
    EXPECT_EQ(device_tests::checklist_mask(items), 0x2001u);
    EXPECT_EQ(device_tests::checklist_mask(std::vector<bool>(32, true)), 0xFFFFFFFFu);
    EXPECT_EQ(device_tests::checklist_mask(std::vector<bool>(33, true)), 0u);
    // A zero prefix or suffix is left out, so empty text with both zero gives an empty line. The
    // split "\x02" "AB" keeps A and B from joining the hex escape.
    EXPECT_EQ(device_tests::terminal_line(2, "AB", 3), "\x02" "AB\x03");
    EXPECT_EQ(device_tests::terminal_line(0, "", 0), "");
    EXPECT_EQ(device_tests::terminal_line(0, "AB", 4), "AB\x04");
}

TEST(DeviceTestPayloads, RepliesShowUpToTheirFirstZeroByte)
{
    const Bytes reply{'O', 'K', 0x07, 0, 'x'};
    // The reply is cut at its first zero byte, so 'x' is not shown. The control byte 0x07 is
    // written as <#7#>.
    EXPECT_EQ(device_tests::query_output(4, reply), (std::vector<std::string>{"Audio File --> OK<#7#>"}));
    const std::string rule(46, '-');
    // GPI status is framed by 46-dash rules, and an unknown query (0) writes nothing.
    EXPECT_EQ(device_tests::query_output(5, text_bytes("GPI 62 OK")),
              (std::vector<std::string>{rule, "GPI Board Status: GPI 62 OK", rule}));
    EXPECT_TRUE(device_tests::query_output(0, reply).empty());
}

class DeviceCommands : public linktest::LinkTest {
public:
    device_tests::DeviceCommands commands{link, window};
    // Collects the simulated device's recorded requests for one command, in the order they were
    // sent.
    std::vector<simdevice::Request> of(uint32_t command)
    {
        std::vector<simdevice::Request> out;
        for (const auto& r : device.model().requests())
            if (r.command == command)
                out.push_back(r);
        return out;
    }
};

TEST_F(DeviceCommands, ATestStartedAndStoppedRunsEachInsideALogOn)
{
    select(Via::tcp);
    EXPECT_EQ(commands.send_test(TestPanel::audio, device_tests::audio_test_start(0, 1)), device_tests::TestSent::done);
    EXPECT_EQ(commands.send_test(TestPanel::audio, device_tests::test_stop(TestPanel::audio)),
              device_tests::TestSent::done);
    const auto tests = of(coms::CMD_AUDIO_TEST);
    ASSERT_EQ(tests.size(), 2u);
    // audio_test_start(0, 1) puts item 0 as 1 with mask 0x0001. Each test request carries a
    // session argument of at least kFirstSession, and each send gets its own logon and logoff.
    EXPECT_EQ(tests[0].payload, (Bytes{1, 0, 1, 0}));
    EXPECT_EQ(tests[1].payload, Bytes(4, 0));
    for (const auto& t : tests)
        EXPECT_GE(t.argument, qdeck::kFirstSession);
    EXPECT_EQ(of(coms::CMD_LOGON).size(), 2u);
    EXPECT_EQ(of(coms::CMD_LOGOFF).size(), 2u);
    EXPECT_TRUE(window.pages);
}

TEST_F(DeviceCommands, ARefusedOrUnansweredTestSaysSo)
{
    select(Via::tcp);
    // A NAK gives `refused`, while a disconnect right after the request (`cut_after` 0) gives
    // `no_reply`. Each result shows its panel's failure box.
    device.model().inject({simdevice::Fault::Kind::nak, coms::CMD_CG_TEST, 1});
    prompts.expect_message(PromptAnswer::ok, "Test CG Failed");
    EXPECT_EQ(commands.send_test(TestPanel::cg, device_tests::test_stop(TestPanel::cg)), device_tests::TestSent::refused);
    simdevice::Fault cut{simdevice::Fault::Kind::disconnect, coms::CMD_HUB_CALIBRATION, 2};
    cut.cut_after = 0;
    device.model().inject(cut);
    prompts.expect_message(PromptAnswer::ok, "Hub Site Calibration Failed");
    EXPECT_EQ(commands.send_test(TestPanel::hub_calibration, device_tests::hub_calibration(true)),
              device_tests::TestSent::no_reply);
}

TEST_F(DeviceCommands, QueriesWriteTheirRepliesAndTestCommandsLogOnWhenTheyMust)
{
    select(Via::tcp);
    device_tests::DebugInputs in{62, "GO", 1, 4};
    const std::string rule(46, '-');
    EXPECT_EQ(commands.query(5, in), (std::vector<std::string>{rule, "GPI Board Status: GPI 62 OK", rule}));
    EXPECT_TRUE(commands.test(4, in).empty());
    EXPECT_TRUE(commands.test(5, in).empty());
    // Test 4 goes without a logon, so its session argument is 0. Test 5 logs on, so its argument
    // is a session number, and only one logon is made in all.
    EXPECT_EQ(of(coms::CMD_FORCE_AUTO_RWT).at(0).argument, 0);
    EXPECT_GE(of(coms::CMD_EXP_GPI_AES).at(0).argument, qdeck::kFirstSession);
    EXPECT_EQ(of(coms::CMD_LOGON).size(), 1u);
    // Too long for one frame: nothing goes, and the terminal says so.
    in.text = std::string(9000, 'x');
    // A 9000-byte text cannot fit in one frame, so only the too-long line is returned, and the
    // request count stays at 1.
    EXPECT_EQ(commands.test(5, in), (std::vector<std::string>{device_tests::text::kTooLong}));
    EXPECT_EQ(of(coms::CMD_EXP_GPI_AES).size(), 1u);
}

TEST_F(DeviceCommands, AbortWithoutAnswerShowsItsBox)
{
    select(Via::tcp);
    // An answered abort shows no box. Only the abort that gets silence must bring up the failure
    // box.
    commands.abort_or_reset(false);
    EXPECT_EQ(of(coms::CMD_ABORT).size(), 1u);
    device.model().inject({simdevice::Fault::Kind::silence, coms::CMD_ABORT, 1});
    prompts.expect_message(PromptAnswer::ok, device_tests::text::kAbortFailedTitle);
    commands.abort_or_reset(false);
}

TEST_F(DeviceCommands, ResetOverTheSerialLineAlsoSendsTheAsciiReset)
{
    ASSERT_TRUE(connect(Via::serial));
    // Clearing after connect keeps the connection's own requests out of the count. The ASCII reset
    // must go before the binary one.
    device.model().clear_requests();
    commands.service(device_tests::ServiceButton::reset, false);
    const auto resets = of(coms::CMD_RESET);
    ASSERT_EQ(resets.size(), 2u);
    EXPECT_EQ(resets[0].form, simdevice::Request::Form::ascii);
    EXPECT_EQ(resets[0].text, "QDK+|RESET|");
    EXPECT_EQ(resets[1].form, simdevice::Request::Form::binary);
}

} // namespace
