/*
 * Tests how boot-loader version replies are parsed, and the connect-for-upgrade sequence against a
 * simulated device over TCP and serial. Each ConnectForUpgrade test starts from the firmware set
 * in the fixture constructor and runs `qdeck::connect_for_upgrade`. It then checks the link state,
 * the binary boot commands the device logged, the boot version stored in the working configuration
 * and the progress reports. Two tests then send an S-record image over the resulting link to show
 * that it can be used.
 */
#include "boot_fixture.h"
#include "firmware/boot_version.h"

#include <gtest/gtest.h>

namespace {

using firmwaretest::BootTest;
using linktest::Via;
using simdevice::Mode;

TEST(BootVersion, VersionTexts)
{
    // `from_reply` finds a 'V' anywhere, then reads one or two decimal digits, a dot and at least
    // one digit, stopping at the first non-digit. The major number goes in the upper 16 bits and
    // the minor in the lower, e.g. V12.34 gives 12 * 65536 + 34. The text ends at the first zero
    // byte, and three major digits, a missing dot or a non-digit after the dot fail.
    struct Row {
        std::string_view reply;
        std::optional<uint32_t> version;
    };
    const Row rows[] = {
        {"V3.09", 0x30009},
        {"V9.1", 0x90001},
        {"V02.10\x06", 0x2000A},
        {"V3.1x", 0x30001},
        {"V12.34", 12 * 65536 + 34},
        {"QDK V2.5", 0x20005},
        {std::string_view("V3.09\0\0\0", 8), 0x30009},
        {std::string_view("V3\0.09xx", 8), std::nullopt}, // cut at the zero
        {"V309", std::nullopt},
        {"V3.", std::nullopt},
        {"V3.x9", std::nullopt},
        {"Vx.10", std::nullopt},
        {"V123.4", std::nullopt},
        {"3.09", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& r : rows)
        EXPECT_EQ(boot_version::from_reply(r.reply), r.version) << r.reply;
}

class ConnectForUpgrade : public BootTest {
public:
    ConnectForUpgrade()
    {
        // Firmware this program would warn about on any other connect.
        device.model().with_state([](simdevice::DeviceState& s) {
            s.board.main_version = 0x60050;
            s.boot_version_text = "V3.09";
        });
    }
    // The boot version as the connect stored it in the working configuration.
    uint32_t known_boot_version() { return config::working_config().board_info.rec.boot_version; }
    // Collects, in the order the device got them, the binary requests that are CMD_BTLDR or belong
    // to the boot class.
    std::vector<uint32_t> boot_commands_received()
    {
        std::vector<uint32_t> out;
        for (const auto& r : device.model().requests())
            if (r.form == simdevice::Request::Form::binary &&
                (r.command == coms::CMD_BTLDR || coms::command_class(r.command) == coms::BOOT))
                out.push_back(r.command);
        return out;
    }
};

TEST_F(ConnectForUpgrade, OverTcpTheRestartDropsTheLinkAndTheBootLoaderAnswers)
{
    select(Via::tcp);
    const uint16_t port = link.settings.tcp_port;
    // Over TCP the restart drops the link, so the connect reaches the boot loader over a new one.
    // The device logs the restart, a boot control and a boot read, and progress runs over a range
    // of 7.
    ASSERT_TRUE(qdeck::connect_for_upgrade(link, progress, port, loopback()));

    EXPECT_TRUE(link.state.connected);
    EXPECT_FALSE(link.state.boot_link);
    EXPECT_TRUE(link.state.tcp_link);
    EXPECT_EQ(device.model().mode(), Mode::boot_loader);
    EXPECT_EQ(boot_commands_received(),
              (std::vector<uint32_t>{coms::CMD_BTLDR, coms::CMD_BOOT_CONTROL, coms::CMD_BOOT_READ}));
    EXPECT_EQ(known_boot_version(), 0x30009u);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(progress.labels, std::vector<std::string>{"Connecting to QuorDECK TCP Port"});
    EXPECT_EQ(progress.ranges, std::vector<int>{7});
    EXPECT_EQ(progress.positions, (std::vector<int>{0, 2, 4, 6, 7}));
    ASSERT_FALSE(progress.statuses.empty());
    EXPECT_EQ(progress.statuses.back(), "Connected to 127.0.0.1 Port " + std::to_string(port));

    // Programming goes on over the new link.
    const std::string image = write_image(testsupport::pattern_bytes(100, 1));
    EXPECT_TRUE(qdeck::send_srecord_file(link, 0x30000, loopback(), progress, image, port));
}

// A restart that takes the link down a moment after its reply: the ping goes
// over a new link, not the dying one.
TEST_F(ConnectForUpgrade, OverTcpTheLinkDropsLate)
{
    // The drop comes 300 ms after the restart reply; the same three commands and version must
    // still arrive.
    device.model().with_state([](simdevice::DeviceState& s) { s.restart_drop_ms = 300; });
    select(Via::tcp);
    const uint16_t port = link.settings.tcp_port;
    ASSERT_TRUE(qdeck::connect_for_upgrade(link, progress, port, loopback()));
    EXPECT_EQ(boot_commands_received(),
              (std::vector<uint32_t>{coms::CMD_BTLDR, coms::CMD_BOOT_CONTROL, coms::CMD_BOOT_READ}));
    EXPECT_EQ(known_boot_version(), 0x30009u);
}

TEST_F(ConnectForUpgrade, OverSerialTheBootLoaderAnswersInAscii)
{
    select(Via::serial);
    link.settings.rate_choice = qdeck::kRate9600;
    // Port and address are 0 for a serial connect.
    ASSERT_TRUE(qdeck::connect_for_upgrade(link, progress, 0, 0));

    EXPECT_TRUE(link.state.connected);
    EXPECT_FALSE(link.state.boot_link);
    EXPECT_FALSE(link.state.tcp_link);
    EXPECT_FALSE(link.state.binary_protocol);
    EXPECT_EQ(device.model().mode(), Mode::boot_loader);
    EXPECT_EQ(known_boot_version(), 0x30009u);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(progress.labels, std::vector<std::string>{"Connecting to QuorDECK COM Port"});
    EXPECT_EQ(progress.positions, (std::vector<int>{0, 2, 4, 6, 7}));
    ASSERT_FALSE(progress.statuses.empty());
    EXPECT_EQ(progress.statuses.back(), "COM 5 Connected at " + std::to_string(link.com232.Baud()) + " BAUD");

    // Programming goes on over the link as it is.
    const std::string image = write_image(testsupport::pattern_bytes(100, 1));
    EXPECT_TRUE(qdeck::send_srecord_file(link, 0x30000, 0, progress, image, 0));
}

TEST_F(ConnectForUpgrade, VersionsOutsideTheRangeAreNotTaken)
{
    struct Row {
        const char* text;
        uint32_t expected;
    };
    constexpr uint32_t kOlderFirmwareReport = 0x20014; // what the version query of firmware before 6.91 implies
    // A reply outside the accepted range, or one that does not parse, leaves the boot version at
    // kOlderFirmwareReport; V4.00 and V2.05 are taken as given.
    const Row rows[] = {{"V9.1", kOlderFirmwareReport},
                        {"V1.99", kOlderFirmwareReport},
                        {"V4.00", 0x40000},
                        {"V309", kOlderFirmwareReport},
                        {"V2.05", 0x20005}};
    select(Via::tcp);
    const uint16_t port = link.settings.tcp_port;
    for (const Row& r : rows) {
        // Each round puts the device back in application mode and ends with a disconnect, so every
        // connect starts from the same state.
        device.model().with_state([&](simdevice::DeviceState& s) {
            s.boot_version_text = r.text;
            s.mode = Mode::application;
        });
        EXPECT_TRUE(qdeck::connect_for_upgrade(link, progress, port, loopback())) << r.text;
        EXPECT_EQ(known_boot_version(), r.expected) << r.text;
        link.click_disconnect();
    }
}

TEST_F(ConnectForUpgrade, NoDeviceNoBootLoader)
{
    device.listen_tcp();
    link.settings.ip_text = "127.0.0.1";
    // The device listens, yet the connect is aimed at port 1, where it fails.
    link.settings.tcp_port = 1; // nothing listens there
    // The communication error is the only message box expected.
    expect_boxes({qdeck::link_text::kCommErrorTitle});
    EXPECT_FALSE(qdeck::connect_for_upgrade(link, progress, 1, loopback()));
    EXPECT_EQ(titles(), std::vector<std::string>{qdeck::link_text::kCommErrorTitle});
    EXPECT_FALSE(link.state.connected);
    EXPECT_FALSE(link.state.boot_link);
    // Progress still reaches its full range of 7 on failure, and no boot command reaches the
    // device.
    EXPECT_EQ(progress.positions.back(), 7);
    EXPECT_TRUE(boot_commands_received().empty());
}

} // namespace
