// Connecting: the serial rate search over a paced pseudo-terminal, explicit
// rates, ports that cannot open, a silent line, TCP, and the device information checks.
#include "link_fixture.h"
#include "ports/lns_posix.h"
#include "ports/pk_except.h"

#include "platform/clock.h"
#include "support/loopback_peer.h"
#include "support/pty_pair.h"

#include <chrono>
#include <cstring>

namespace linktest {
namespace {

using simdevice::DeviceState;
using simdevice::Profile;

const std::string kMainVersionTitle = "QuorDECK Version Error";
const std::string kNicVersionTitle = "QuorLAN Version Error";

// device_baud and auto_baud configure the simulated device. rate_choice is the user's setting.
// port_baud and status are where the port ends up, and binary is whether the binary protocol was
// found.
struct SerialCase {
    const char* name;
    Profile profile;
    uint32_t device_baud;
    bool auto_baud;
    int rate_choice;
    bool connected;
    int32_t port_baud;
    bool binary;
    const char* status;
    std::vector<std::string> titles;
};

// A 19200 choice ends with the port at 9600. A rate the device does not use leaves the port open
// at 38400 with no response. A choice of 7, beyond the named rates, searches like kRateAuto. The
// ASCII-only device connects but raises both version warnings.
const SerialCase kSerialCases[] = {
    {"auto_baud_to_38400", Profile::current, 9600, true, qdeck::kRateAuto, true, 38400, true,
     "COM 5 Connected at 38400 BAUD", {}},
    {"device_fixed_at_38400", Profile::current, 38400, false, qdeck::kRateAuto, true, 38400, true,
     "COM 5 Connected at 38400 BAUD", {}},
    {"ascii_only_device", Profile::ascii_only, 9600, true, qdeck::kRateAuto, true, 38400, false,
     "COM 5 Connected at 38400 BAUD", {kMainVersionTitle, kNicVersionTitle}},
    {"explicit_9600", Profile::current, 9600, false, qdeck::kRate9600, true, 9600, true,
     "COM 5 Connected at 9600 BAUD", {}},
    {"explicit_19200_opens_at_9600", Profile::current, 9600, false, qdeck::kRate19200, true, 9600, true,
     "COM 5 Connected at 9600 BAUD", {}},
    {"explicit_38400", Profile::current, 38400, false, qdeck::kRate38400, true, 38400, true,
     "COM 5 Connected at 38400 BAUD", {}},
    {"explicit_rate_the_device_does_not_use", Profile::current, 9600, false, qdeck::kRate38400, false, 38400, true,
     "COM 5 Opened at 38400 BAUD, No Response", {}},
    {"out_of_range_choice_searches", Profile::current, 9600, true, 7, true, 38400, true,
     "COM 5 Connected at 38400 BAUD", {}},
};

// Each row builds its own LinkTest inside the test, so the device profile can differ per row.
class SerialConnect : public ::testing::TestWithParam<SerialCase> {};

TEST_P(SerialConnect, Matrix)
{
    const SerialCase& c = GetParam();
    struct Fixture : LinkTest {
        explicit Fixture(Profile p) : LinkTest(p) {}
        // ::testing::Test declares TestBody pure virtual, so an empty one is needed to construct
        // the fixture directly.
        void TestBody() override {}
    } f(c.profile);
    f.device.set_serial_rate(c.device_baud, c.auto_baud);
    f.select(Via::serial);
    f.link.settings.rate_choice = c.rate_choice;
    f.expect_boxes(c.titles);

    f.link.ConnectClick();

    EXPECT_EQ(f.link.state.connected, c.connected);
    EXPECT_EQ(f.link.com232.Baud(), c.port_baud);
    EXPECT_EQ(f.link.state.binary_protocol, c.binary);
    EXPECT_EQ(f.window.status(), c.status);
    EXPECT_EQ(f.titles(), c.titles);
    // The device information is checked exactly when the connect succeeded.
    EXPECT_EQ(f.link.state.board_checked, c.connected);
    if (!c.connected) {
        EXPECT_EQ(f.link.state.last_result, coms::kConnectFailed);
    }
    // A single wait message is shown, however many rates the search tries.
    EXPECT_EQ(f.window.waits, std::vector<std::string>{"... Wait a Moment ...\nConnecting to COM Port"});
    EXPECT_FALSE(f.window.dialog);
    EXPECT_TRUE(f.window.pages);
    EXPECT_FALSE(f.link.state.user_cancel);
    if (!c.binary) {
        // Binary-only queries are not even tried on an ASCII link.
        EXPECT_EQ(f.requests_of(coms::CMD_NIC_VERSION) + f.requests_of(coms::CMD_NIC_MAC), 0u);
    }
    // Explicit rates up to 38400 never ask the device to change rate. Choice 7 is excluded because
    // it searches.
    if (c.rate_choice != qdeck::kRateAuto && c.rate_choice <= qdeck::kRate38400) {
        EXPECT_EQ(f.requests_of(coms::CMD_SET_BAUD), 0u) << "an explicit rate asks for no change";
    }
}

INSTANTIATE_TEST_SUITE_P(Link, SerialConnect, ::testing::ValuesIn(kSerialCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkTest, ConnectAtTheFoundRateAgainShowsNoWarningsAndAsksForNoChange)
{
    device.set_serial_rate(9600, true);
    // The older main version makes the first connect raise its warning. The second connect must
    // not raise it again.
    device.model().with_state([](DeviceState& s) { s.board.main_version = 0x6005C; });
    select(Via::serial);
    expect_boxes({kMainVersionTitle});
    link.ConnectClick();
    ASSERT_TRUE(link.state.connected);
    EXPECT_EQ(titles(), std::vector<std::string>{kMainVersionTitle});
    device.model().clear_requests();
    prompts.clear_calls();
    link.ConnectClick();
    EXPECT_TRUE(link.state.connected);
    EXPECT_TRUE(messages().empty()) << "warnings once per link";
    // Connecting again at the rate already found sends no rate request.
    EXPECT_EQ(requests_of(coms::CMD_SET_BAUD), 0u);
}

// A port that cannot open is neither pinged nor waited for.
TEST_F(LinkTest, PortThatCannotOpen)
{
    link_com(7, home.file("no-such-device"));
    link.com232.SetComNumber(7);
    // Both choices fail fast with the same status. Only the rate search reports the unopenable
    // port in a box; an explicit rate stays silent.
    for (const int choice : {qdeck::kRateAuto, qdeck::kRate9600}) {
        prompts.clear_calls();
        if (choice == qdeck::kRateAuto)
            expect_boxes({""});
        link.settings.rate_choice = choice;
        const auto start = std::chrono::steady_clock::now();
        link.ConnectClick();
        // Less than a second shows that no ping or time-out ran on a port that never opened.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
        EXPECT_FALSE(link.state.connected);
        EXPECT_EQ(link.state.last_result, coms::kConnectFailed);
        EXPECT_EQ(window.status(), "COM 7 Not Connected");
        if (choice == qdeck::kRateAuto) {
            ASSERT_EQ(messages().size(), 1u);
            EXPECT_EQ(messages()[0].second, "Unable to Open the Communications Port.  Check COM Port Settings "
                                            "and Insure no other Programs are using the Port.");
        } else {
            EXPECT_TRUE(messages().empty());
        }
    }
}

// A line the user may not open (not in the dialout group): the box says so,
// at either rate choice, instead of blaming another program.
class RefusedLine final : public LnsPosix::TPkPosixDispatcher {
public:
    using TPkPosixDispatcher::TPkPosixDispatcher;
    // Every open attempt is refused with the permission-denied code, whatever the name and rates.
    int32_t OpenCom(const std::string&, uint32_t, uint32_t) override { return PkExcept::ecPermissionDenied; }
};

TEST_F(LinkTest, APortThePermissionsRefuseNamesTheDialoutGroup)
{
    link_com(7, home.file("refused-device"));
    link.com232.SetComNumber(7);
    // The port builds its dispatcher through this factory, so the refusing line replaces the real
    // one.
    link.com232.DispatcherFactory = [](PkPort::TPkCustomComPort& p) { return std::make_unique<RefusedLine>(&p); };
    for (const int choice : {qdeck::kRateAuto, qdeck::kRate9600}) {
        prompts.clear_calls();
        expect_boxes({""});
        link.settings.rate_choice = choice;
        link.ConnectClick();
        EXPECT_FALSE(link.state.connected);
        ASSERT_EQ(messages().size(), 1u) << choice;
        // Unlike a port that merely cannot open, a refused port raises a box even with an explicit
        // rate.
        EXPECT_NE(messages()[0].second.find("dialout group"), std::string::npos) << messages()[0].second;
    }
}

TEST_F(LinkTest, PortNumberOutsideTheRangeIsRefused)
{
    // COM 0 and COM 33 both fall outside the accepted range.
    for (const uint16_t com : {0, 33}) {
        prompts.clear_calls();
        link.com232.SetComNumber(com);
        expect_boxes({""});
        link.ConnectClick();
        ASSERT_EQ(messages().size(), 1u) << com;
        EXPECT_EQ(messages()[0].second, "Select a Valid COM Port or MODEM");
        // While start_up is set the refusal raises no box, but last_result still records a failed
        // connect.
        window.start_up = true;
        prompts.clear_calls();
        link.ConnectClick();
        EXPECT_TRUE(messages().empty()) << "silent while starting up";
        window.start_up = false;
        EXPECT_EQ(link.state.last_result, coms::kConnectFailed);
    }
}

// A line without a device: every step of the search runs out its time-out (on the fake clock).
TEST_F(LinkTest, NoDeviceOnTheLine)
{
    // The pseudo-terminal gives a real line with nothing answering on its far end.
    testsupport::PtyPair line;
    link_com(kCom, line.slave_path());
    platform::FakeClock clock;
    // The fake clock lets every time-out of the search run out without real waiting.
    platform::ScopedClock use(clock);
    expect_boxes({"Encoder/Decoder Communications Error"});
    link.ConnectClick();
    EXPECT_FALSE(link.state.connected);
    EXPECT_EQ(link.state.last_result, coms::kConnectFailed);
    // The search ends at 38400 with the binary protocol still assumed, as the status shows.
    EXPECT_TRUE(link.state.binary_protocol);
    EXPECT_EQ(window.status(), "COM 5 Opened at 38400 BAUD, No Response");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].first, "Encoder/Decoder Communications Error");
    EXPECT_EQ(messages()[0].second, "Cannot Communicate with the Encoder/Decoder.\nVerify that the "
                                    "Encoder/Decoder has Power\nand that the Serial Cable is Connected.");
    // What reaches the line is not checked here: on the fake clock the port may
    // close before its writer has sent anything. The auto-baud rows of the
    // connect matrix show the rate request on a real line.
}

TEST_F(LinkTest, CancelDuringTheRateSearchLeavesThePortClosed)
{
    testsupport::PtyPair line;
    link_com(kCom, line.slave_path());
    // The wait is cancelled 300 ms in. Finishing under three seconds shows the search stopped
    // rather than running all its time-outs.
    later(300, [&] { link.cancel_wait(); });
    const auto start = std::chrono::steady_clock::now();
    link.ConnectClick();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
    EXPECT_FALSE(link.state.connected);
    EXPECT_FALSE(link.com232.Open());
    // The cancel flag is reset when the connect returns, so it cannot cancel the next connect.
    EXPECT_FALSE(link.state.user_cancel) << "cleared when the connect ends";
}

// ---- TCP ----

TEST_F(LinkTest, TcpConnectReadsTheDeviceInformation)
{
    select(Via::tcp);
    link.ConnectClick();
    ASSERT_TRUE(link.state.connected);
    EXPECT_TRUE(link.state.board_checked);
    EXPECT_EQ(window.status(), "Connected to Ethernet TCP Port " + std::to_string(link.settings.tcp_port));
    EXPECT_EQ(window.waits, std::vector<std::string>{"... Wait a Moment ...\nConnecting to IP 127.0.0.1\nTCP Port " +
                                                     std::to_string(link.settings.tcp_port)});
    // The board record is copied, then its fields into plain locals before comparing.
    const tBoardInfo info = config::working_config().board_info.rec;
    const uint32_t main_version = info.main_version, nic_version = info.nic_version;
    const uint16_t model_code = info.model_code;
    EXPECT_EQ(main_version, 0x60061u);
    EXPECT_EQ(nic_version, 0x30010u);
    EXPECT_EQ(model_code, 0x512B);
    EXPECT_TRUE(config::working_config().board_info.modified);
    // Reading the device information marks the record modified and tells the window once.
    EXPECT_EQ(window.info_changes, 1);
    EXPECT_TRUE(messages().empty());

    link.click_disconnect();
    EXPECT_FALSE(link.state.connected);
    // Disconnecting clears board_checked, so the next link is checked again.
    EXPECT_FALSE(link.state.board_checked);
    EXPECT_EQ(window.status(), "Ethernet TCP Port Not Connected");
}

TEST_F(LinkTest, RefusedTcpConnectEndsTheWaitAtOnce)
{
    // The peer only supplies a free port. Once it stops listening, a connect there is refused at
    // once instead of timing out.
    testsupport::LoopbackPeer peer;
    const uint16_t port = peer.port();
    peer.stop_listening();
    link.state.tcp_link = true;
    link.settings.ip_text = "127.0.0.1";
    link.settings.tcp_port = port;
    const auto start = std::chrono::steady_clock::now();
    expect_boxes({"Encoder/Decoder Communications Error"});
    link.ConnectClick();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    EXPECT_FALSE(link.state.connected);
    EXPECT_EQ(link.state.last_result, coms::kConnectFailed);
    EXPECT_EQ(window.status(), "Unable to Connect to the TCP Port");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].second, "Cannot Communicate with the Encoder/Decoder\nVerify the PC and "
                                    "Encoder/Decoder are connected to the network\nMake sure the "
                                    "Encoder/Decoder IP Address & TCP Port are correct");
    // The stored result maps to error text naming the TCP socket.
    EXPECT_NE(coms::error_text(link.state.last_result, link.state).find("TCP Socket"), std::string::npos);
}

TEST_F(LinkTest, OpenComTcpWithoutAddressOrPortTouchesNothing)
{
    // An empty address or port 0 fails before the port is touched, leaving it closed and its Tag
    // at 0.
    EXPECT_FALSE(link.open_com_tcp("", 59911, 1000));
    EXPECT_FALSE(link.open_com_tcp("127.0.0.1", 0, 1000));
    EXPECT_EQ(link.com_tcp.PortState(), PkPort::psClosed);
    EXPECT_EQ(link.com_tcp.Tag, 0);
}

TEST_F(LinkTest, ConnectIpOpensWithoutPing)
{
    const uint16_t port = device.listen_tcp();
    // Address 0 is refused. A valid one connects, and the empty request log shows no ping was
    // sent.
    EXPECT_FALSE(link.connect_ip(0, port, 1000));
    EXPECT_TRUE(link.connect_ip(0x0100007F, port, 1000)); // 127.0.0.1
    EXPECT_TRUE(link.state.connected);
    EXPECT_EQ(window.status(), "Connected to IP 127.0.0.1");
    EXPECT_TRUE(device.model().requests().empty());
}

// The device stays silent in its application but its boot loader answers over TCP.
TEST_F(LinkTest, BootLoaderPingOverTcpOnlyWhenAFirmwareOperationHoldsTheLink)
{
    select(Via::tcp);
    ASSERT_TRUE(link.open_com_tcp(link.settings.ip_text, link.settings.tcp_port, 2000));
    device.model().with_state([](DeviceState& s) { s.hold_boot_loader(); });
    // While no firmware operation holds the link, the ping does not try the boot loader and fails.
    EXPECT_FALSE(link.ping_device());
    EXPECT_EQ(requests_of(coms::CMD_BOOT_CONTROL), 0u);
    // With boot_link set, the ping falls back to one boot-control request, which the boot loader
    // answers.
    link.state.boot_link = true;
    EXPECT_TRUE(link.ping_device());
    EXPECT_EQ(requests_of(coms::CMD_BOOT_CONTROL), 1u);
}

// ---- the device information checks ----

struct InfoCase {
    const char* name;
    uint32_t main_version;
    uint8_t expansion;
    uint32_t nic_version;
    bool reads_version_record;
    std::vector<std::string> titles;
};

// Only the 0x6005A row reads the version record. Network board warnings need expansion 2 or 3;
// rows with 1 or 0 never raise them, whatever the network board version.
const InfoCase kInfoCases[] = {
    {"current", 0x60061, 2, 0x30010, false, {}},
    {"main_6_92_warns_without_the_older_path", 0x6005C, 2, 0x30010, false, {kMainVersionTitle}},
    {"main_6_90_reads_the_version_record", 0x6005A, 2, 0x30010, true, {kMainVersionTitle}},
    {"network_board_3_07_warns", 0x60061, 2, 0x30007, false, {kNicVersionTitle}},
    {"network_board_without_modem_3_07_warns", 0x60061, 3, 0x30007, false, {kNicVersionTitle}},
    {"telephone_board_never_warns_of_a_network_board", 0x60061, 1, 0x30007, false, {}},
    {"no_board_never_warns_of_a_network_board", 0x60061, 0, 0x30007, false, {}},
};

class InfoChecks : public LinkTest, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(InfoChecks, WarningsOncePerLink)
{
    const InfoCase& c = GetParam();
    device.model().with_state([&](DeviceState& s) {
        s.board.main_version = c.main_version;
        s.board.expansion_board = c.expansion;
        s.board.nic_version = c.nic_version;
    });
    expect_boxes(c.titles);
    ASSERT_TRUE(connect(Via::tcp));
    EXPECT_EQ(titles(), c.titles);
    EXPECT_EQ(requests_of(coms::CMD_QUERY_VERSION), c.reads_version_record ? 1u : 0u);
    EXPECT_TRUE(link.state.board_checked);

    prompts.clear_calls();
    // board_checked is already set, so this read passes false and must raise no warning again.
    EXPECT_TRUE(link.read_board_info(!link.state.board_checked));
    EXPECT_TRUE(messages().empty()) << "checked once per link";

    link.click_disconnect();
    expect_boxes(c.titles);
    ASSERT_TRUE(connect(Via::tcp));
    EXPECT_EQ(titles(), c.titles) << "a new link is checked again";
}

INSTANTIATE_TEST_SUITE_P(Link, InfoChecks, ::testing::ValuesIn(kInfoCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkTest, FailedDeviceInformationReadKeepsTheLastRecord)
{
    ASSERT_TRUE(connect(Via::tcp));
    const tBoardInfo known = config::working_config().board_info.rec;
    const uint32_t known_version = known.main_version;
    ASSERT_EQ(known_version, 0x60061u);
    // Accepted, but too short to be device information; the version record of
    // current firmware is no older version either.
    device.model().with_state([](DeviceState& s) { s.canned[coms::CMD_QUERY_BOARD_INFO] = coms::Bytes(20, 0x11); });
    EXPECT_FALSE(link.read_board_info(true));
    // The failed read leaves the stored record byte for byte as it was.
    EXPECT_EQ(std::memcmp(&config::working_config().board_info.rec, &known, sizeof known), 0);
    link.ConnectClick();
    EXPECT_TRUE(link.state.connected);
    // The reconnect succeeds, but its information check fails silently and leaves board_checked
    // false.
    EXPECT_FALSE(link.state.board_checked);
    EXPECT_TRUE(messages().empty());
}

TEST_F(LinkTest, NetworkBoardVersionNeedsFourBytes)
{
    device.model().with_state([](DeviceState& s) {
        s.board.main_version = 0x6005A;
        // An empty reply must not count as a version, so nic_version stays 0. The older main
        // version then sends one MAC query.
        s.canned[coms::CMD_NIC_VERSION] = {}; // a bare ACK
    });
    expect_boxes({kMainVersionTitle, kNicVersionTitle});
    ASSERT_TRUE(connect(Via::tcp));
    const uint32_t nic_version = config::working_config().board_info.rec.nic_version;
    EXPECT_EQ(nic_version, 0u);
    EXPECT_EQ(requests_of(coms::CMD_NIC_VERSION), 1u);
    EXPECT_EQ(requests_of(coms::CMD_NIC_MAC), 1u);
    const tBoardInfo info = config::working_config().board_info.rec;
    EXPECT_EQ(info.mac[0], 0x00);
    EXPECT_EQ(info.mac[2], 0xC5) << "the hardware address of the older path";
}

} // namespace
} // namespace linktest
