// The device clock set from the PC and read back, and the single settings.
#include "transfer_fixture.h"

#include "support/simdevice/device_model.h"

namespace linktest {
namespace {

using endec_log::DateTime;
using simdevice::Fault;

TEST(DeviceSeconds, CountFromTheStartOf2000)
{
    struct Case {
        DateTime t;
        uint32_t seconds;
    } const cases[] = {
        {{2000, 1, 2, 0, 0, 1}, 86401},     {{1999, 12, 31, 23, 59, 59}, 0}, {{1970, 1, 1, 0, 0, 0}, 0},
        {{2000, 1, 1, 0, 0, 0}, 0},         {{2000, 3, 1, 0, 0, 0}, 60 * 86400}, // 2000 is a leap year
        {{2024, 1, 1, 0, 0, 0}, 757382400}, {{2100, 3, 1, 0, 0, 0}, 3160857600u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qdeck::datetime_to_device_seconds(c.t), c.seconds) << endec_log::date_time_text(c.t);
}

class ClockTest : public TransferTest {
public:
    qdeck::DeviceClockButtons clock{link, window};
};

// US Eastern: 2024-03-10 01:59:58 EST is two seconds before the clocks go forward.
TEST_F(ClockTest, SetAndReadAcrossTheSpringChange)
{
    config::working_config().system.rec.time_zone = 0;
    clock.utc_now = [] { return DateTime{2024, 3, 10, 6, 59, 58}; };
    select(Via::tcp);
    // Pressing the button must raise no box. The request it sends is looked for afterwards among
    // the device's recorded requests.
    clock.click_program_time();
    EXPECT_TRUE(messages().empty());
    // The expected count comes from the UTC time itself, not from the local time, so the device is
    // programmed in UTC.
    const uint32_t set = qdeck::datetime_to_device_seconds({2024, 3, 10, 6, 59, 58});
    const auto requests = device.model().requests();
    const auto it = std::find_if(requests.begin(), requests.end(),
                                 [](const simdevice::Request& r) { return r.command == coms::CMD_SET_TIME; });
    ASSERT_NE(it, requests.end());
    // The payload is read big-endian: four bytes of seconds, then two bytes that must be zero.
    EXPECT_EQ(simdevice::get_be(it->payload, 0, 4), set);
    EXPECT_EQ(simdevice::get_be(it->payload, 4, 2), 0u);
    EXPECT_EQ(it->argument, 1000);
    // The button's last request is a log-off, so it closes the session it opened.
    EXPECT_EQ(requests.back().command, coms::CMD_LOGOFF);

    // Three seconds later on the device.
    device.model().with_state([](simdevice::DeviceState& s) { s.clock.set_at -= std::chrono::seconds(3); });
    expect_boxes({""});
    // Moving set_at back three seconds makes the device count three seconds more: 06:59:58 + 3 =
    // 07:00:01 UTC. That is past the 07:00 UTC change, so UTC-4 gives 03:00:01 EDT, and the
    // skipped 02 hour never shows.
    clock.click_get_time();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].second, std::string(qdeck::clock_text::kCurrentTime) + "2024-03-10 03:00:01 EDT");
    // After the reading, the pages come back and the wait dialog is gone.
    EXPECT_TRUE(window.pages);
    EXPECT_FALSE(window.dialog);
}

TEST_F(ClockTest, AutumnChangeShowsStandardTimeAgain)
{
    // The same check runs over serial this time. The button and the link must not care which
    // medium carries them.
    config::working_config().system.rec.time_zone = 2; // Central
    clock.utc_now = [] { return DateTime{2024, 11, 3, 6, 59, 59}; }; // 01:59:59 CDT
    select(Via::serial);
    clock.click_program_time();
    // Worked: 06:59:59 UTC + 2 s = 07:00:01 UTC, past the autumn change. Under UTC-6 that is
    // 01:00:01 CST, so the 01 hour shows a second time with the other zone name.
    device.model().with_state([](simdevice::DeviceState& s) { s.clock.set_at -= std::chrono::seconds(2); });
    expect_boxes({""});
    clock.click_get_time();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].second, std::string(qdeck::clock_text::kCurrentTime) + "2024-11-03 01:00:01 CST");
}

// Three failures run in turn. Each must leave exactly one box whose text never starts with the
// current-time label, so no zero or half-read time reaches the operator.
TEST_F(ClockTest, FailuresSayWhatWentWrongNeverAZeroTime)
{
    // Nobody listens: the connect says so, the button adds nothing.
    link.state.tcp_link = true;
    link.settings.ip_text = "127.0.0.1";
    link.settings.tcp_port = 1;
    expect_boxes({qdeck::link_text::kCommErrorTitle});
    clock.click_get_time();
    // Only the connect's error box appears. The get-time button adds no box of its own on top of
    // it.
    EXPECT_EQ(titles(), std::vector<std::string>{qdeck::link_text::kCommErrorTitle});
    EXPECT_EQ(messages()[0].second.find(qdeck::clock_text::kCurrentTime), std::string::npos);

    // The device refuses its information.
    prompts.clear_calls();
    select(Via::tcp);
    // A NAK fault is put on the device information query of the next connect, so the connect fails
    // before any time is read.
    Fault refuse;
    refuse.kind = Fault::Kind::nak;
    refuse.command = coms::CMD_QUERY_BOARD_INFO;
    refuse.skip = 1;
    device.model().inject(refuse);
    expect_boxes({qdeck::link_text::kCommErrorTitle});
    clock.click_get_time();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].second.find(qdeck::clock_text::kCurrentTime), std::string::npos);

    // The device refuses the time.
    prompts.clear_calls();
    // The same fault object is reused for the set-time request, with nak_result -7. The box text
    // must be the link's own error text for -7, so the device's result code is what the operator
    // reads.
    refuse.command = coms::CMD_SET_TIME;
    refuse.skip = 0;
    refuse.nak_result = -7;
    device.model().inject(refuse);
    expect_boxes({qdeck::clock_text::kProgramFailedTitle});
    clock.click_program_time();
    ASSERT_EQ(titles(), std::vector<std::string>{qdeck::clock_text::kProgramFailedTitle});
    EXPECT_EQ(messages()[0].second, coms::error_text(-7, link.state));
}

// ---- single settings ----

TEST_F(TransferTest, AudioAndRadioButtonsLeaveTheOtherPartAsTheDeviceHasIt)
{
    // Each case calls one button through a member pointer and names two 32-byte spans of the block
    // keyed 0x40009. The button must leave kept_at exactly as the device had it, and it overwrites
    // sent_at.
    struct Case {
        void (qdeck::ConfigTransfer::*click)();
        size_t kept_at, sent_at;
    } const cases[] = {{&qdeck::ConfigTransfer::click_program_audio_config, 32, 0},
                       {&qdeck::ConfigTransfer::click_program_radio_config, 0, 32}};
    select(Via::tcp);
    for (const Case& c : cases) {
        // The working configuration is changed on every pass, so the sent span surely differs from
        // what the device holds.
        auto& audio = config::working_config().audio.rec;
        audio.speaker_volume = 3;
        audio.receivers[0].installed = 2;
        const auto before = device.model().with_state([](simdevice::DeviceState& s) { return s.blocks[0x40009]; });
        // Clearing the device's requests first makes index 3 below point at this click's fourth
        // command, whatever the earlier pass sent.
        device.model().clear_requests();
        (transfer.*c.click)();
        EXPECT_TRUE(messages().empty());
        EXPECT_EQ(hex_words(commands()), hex_words({0x0, 0x50002, 0x30001, 0x40009, 0x30002}));
        // The first byte of the kept span is 0xFF in the request that is sent. The comparison just
        // below still finds the device's old bytes there, so the device did not store that span.
        EXPECT_EQ(device.model().requests()[3].payload[c.kept_at], 0xFF);
        const auto after = device.model().with_state([](simdevice::DeviceState& s) { return s.blocks[0x40009]; });
        EXPECT_TRUE(std::equal(before.begin() + long(c.kept_at), before.begin() + long(c.kept_at) + 32,
                               after.begin() + long(c.kept_at)));
        EXPECT_FALSE(std::equal(before.begin() + long(c.sent_at), before.begin() + long(c.sent_at) + 32,
                                after.begin() + long(c.sent_at)));
        EXPECT_FALSE(window.dialog);
        EXPECT_TRUE(window.pages);
    }
}

// after_connect lists the commands the button sends after the connect's first two. titles lists
// the boxes expected, with an empty list meaning success.
struct IpButtonCase {
    const char* name;
    Via via;
    uint8_t expansion;
    uint32_t main_version;
    uint32_t address;
    std::vector<uint32_t> after_connect; // what the button sends
    std::vector<std::string> titles;
};

class IpButton : public TransferTest, public ::testing::WithParamInterface<IpButtonCase> {};

TEST_P(IpButton, SendsTheAddressAloneWhereABoardTakesIt)
{
    const IpButtonCase& c = GetParam();
    board(c.main_version, 0x30010, c.expansion);
    auto& net = config::working_config().nic.rec.network;
    net.address = c.address;
    net.mask = ip(255, 255, 255, 0);
    config::working_config().nic.modified = true;
    select(c.via);
    expect_boxes(c.titles);
    // Every row, including the refused ones, is expected to cause exactly one read-back in the
    // window.
    transfer.click_program_ip_cfg();
    auto log = commands();
    log.erase(log.begin(), log.begin() + 2); // ping and device information of the connect
    EXPECT_EQ(hex_words(log), hex_words(c.after_connect));
    EXPECT_EQ(titles(), c.titles);
    EXPECT_EQ(window.read_backs, 1);
    // Whenever either address command goes out, its argument must be 0.
    for (const auto& r : device.model().requests())
        if (r.command == 0xd0002 || r.command == 0xd000e) {
            EXPECT_EQ(r.argument, 0);
        }
}

// Rows differ only in medium, expansion board, main version and address. The older main version
// sends just the first command. The .0 address is refused before anything is sent. Serial without
// a board fails with its own title.
const IpButtonCase kIpButton[] = {
    {"board_serial", Via::serial, 2, 0x60061, ip(192, 168, 1, 9), {0xd0002, 0xd000e}, {}},
    {"tcp_without_board", Via::tcp, 0, 0x60061, ip(192, 168, 1, 9), {0xd0002, 0xd000e}, {}},
    {"legacy_no_save", Via::serial, 2, 0x6005E, ip(192, 168, 1, 9), {0xd0002}, {}},
    {"subnet_address", Via::tcp, 2, 0x60061, ip(192, 168, 1, 0), {}, {qdeck::transfer_text::kInvalidIpTitle}},
    {"no_board_serial", Via::serial, 0, 0x60061, ip(192, 168, 1, 9), {}, {"Set IP Address Failed"}},
};

INSTANTIATE_TEST_SUITE_P(Single, IpButton, ::testing::ValuesIn(kIpButton),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, UserDefaultsAndEanTestAskFirstAndLogOnWhereTheyMust)
{
    // ok chooses the answer to the question. With cancel, nothing at all is sent, not even the
    // connect. Over TCP, the user defaults button sends two extra commands around its write; the
    // EAN test sends them over serial as well.
    struct Case {
        void (qdeck::ConfigTransfer::*click)();
        Via via;
        bool ok;
        std::vector<uint32_t> sent;
        std::string title;
    } const cases[] = {
        {&qdeck::ConfigTransfer::click_program_user_defaults, Via::serial, true, {0x0, 0x50002, 0x40002},
         qdeck::transfer_text::kUserDefaultsTitle},
        {&qdeck::ConfigTransfer::click_program_user_defaults, Via::tcp, true,
         {0x0, 0x50002, 0x30001, 0x40002, 0x30002}, qdeck::transfer_text::kUserDefaultsTitle},
        {&qdeck::ConfigTransfer::click_program_user_defaults, Via::tcp, false, {},
         qdeck::transfer_text::kUserDefaultsTitle},
        {&qdeck::ConfigTransfer::click_enable_ean_test_msg, Via::serial, true, {0x0, 0x50002, 0x30001, 0x10013, 0x30002},
         qdeck::transfer_text::kEanTestTitle},
    };
    for (const Case& c : cases) {
        select(c.via);
        // The answer is queued before the click, because the click asks its question while it
        // runs.
        prompts.expect_message(c.ok ? platform::PromptAnswer::ok : platform::PromptAnswer::cancel, c.title);
        prompts.clear_calls();
        device.model().clear_requests();
        (transfer.*c.click)();
        // front() is only evaluated when the assertion fails, which is also the only time the list
        // is non-empty.
        EXPECT_TRUE(messages().empty()) << messages().front().second;
        ASSERT_EQ(questions().size(), 1u);
        EXPECT_EQ(questions()[0].first, c.title);
        EXPECT_EQ(hex_words(commands()), hex_words(c.sent));
        // Disconnecting between cases makes each click connect afresh. That is why every expected
        // list begins with the connect's commands.
        link.click_disconnect();
    }
    // Only the EAN test row sets this device flag, and it stays set after the loop.
    EXPECT_TRUE(device.model().with_state([](simdevice::DeviceState& s) { return s.ean_test_message; }));
}

} // namespace
} // namespace linktest
