// The link when the device lets go of it: a close right after the ping, a
// close while the link is idle, drops in the middle of an upload and a
// download, and the operator's CANCEL during a connect on either medium.
#include "transfer_fixture.h"

#include <atomic>
#include <chrono>
#include <limits>
#include <utility>

namespace linktest {
namespace {

using simdevice::Fault;

constexpr const char* kCommErrorTitle = "Encoder/Decoder Communications Error";
const std::string kCannotCommunicateTcp =
    "Cannot Communicate with the Encoder/Decoder\nVerify the PC and Encoder/Decoder are connected to the "
    "network\nMake sure the Encoder/Decoder IP Address & TCP Port are correct";

// The device answers `command`, then closes the connection; with `reply` false
// it closes instead of answering.
Fault close_after(uint32_t command, bool reply = true)
{
    Fault f;
    f.kind = Fault::Kind::disconnect;
    f.command = command;
    f.cut_after = reply ? std::numeric_limits<size_t>::max() : 0;
    return f;
}

bool device_holds_a_session(simdevice::SimDevice& device)
{
    return device.model().with_state([](simdevice::DeviceState& s) { return !s.sessions.empty(); });
}

enum class Transfer { upload, download };

class DropTest : public TransferTest {
public:
    DropTest()
    {
        testsupport::make_uploadable(config::working_config());
        select(Via::tcp);
    }

    void run(Transfer t, const std::vector<std::string>& boxes)
    {
        if (t == Transfer::upload) {
            expect_boxes(boxes);
            transfer.click_program_config();
        } else {
            query_config(boxes);
        }
    }
};

// The connect that lost its link reports it once; nothing else is tried, and
// the status and the buttons tell that there is no link.
TEST_F(DropTest, CloseAfterThePingFailsTheConnectOnce)
{
    for (const Transfer t : {Transfer::upload, Transfer::download}) {
        SCOPED_TRACE(t == Transfer::upload ? "upload" : "download");
        prompts.clear_calls();
        device.model().clear_requests();
        device.model().inject(close_after(coms::CMD_PING));

        run(t, {kCommErrorTitle});

        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].second, kCannotCommunicateTcp);
        EXPECT_FALSE(link.state.connected);
        EXPECT_EQ(window.status(), "Unable to Connect to the TCP Port");
        EXPECT_TRUE(window.buttons);
        EXPECT_EQ(requests_of(coms::CMD_LOGON), 0u);
        EXPECT_TRUE(window.pages);
        EXPECT_FALSE(window.dialog);
        EXPECT_FALSE(link.operation_running());
    }
}

// A device that closes an idle link: the link, the status and the buttons follow.
TEST_F(DropTest, PeerCloseWhileIdleShowsTheLinkGone)
{
    link.settings.rate_choice = qdeck::kRate9600;
    link.ConnectClick();
    ASSERT_TRUE(link.state.connected);
    EXPECT_EQ(window.status(), "Connected to Ethernet TCP Port " + std::to_string(link.settings.tcp_port));
    EXPECT_FALSE(window.buttons);

    device.drop_tcp();
    EXPECT_TRUE(platform::wait_until([&] { return !link.state.connected; }, 5000));
    EXPECT_EQ(window.status(), "Ethernet TCP Port Not Connected");
    EXPECT_TRUE(window.buttons);
    EXPECT_TRUE(messages().empty());
}

// Where the device lets go: while the link is idle between two blocks (at
// the transfer's first fixed pause), or on receiving a block, before its reply.
enum class Drop { between_blocks, before_a_reply };

struct DropCase {
    const char* name;
    Transfer transfer;
    Drop drop;
    uint32_t command;  // before_a_reply: the block whose reply never comes
    const char* title; // the one box: that block's failure
    uint32_t last_block; // between_blocks: the last block, reached all the same
    size_t last_block_requests;
};

const DropCase kDrops[] = {
    {"upload_between_blocks", Transfer::upload, Drop::between_blocks, 0, nullptr, 0xd000e, 1},
    {"upload_before_a_reply", Transfer::upload, Drop::before_a_reply, 0x4000b, "Device Configuration Failed", 0, 0},
    {"download_between_blocks", Transfer::download, Drop::between_blocks, 0, nullptr, 0xe0003, 4},
    {"download_before_a_reply", Transfer::download, Drop::before_a_reply, 0x5000e, "Get Device Configuration Failed",
     0, 0},
};

class DropMidTransfer : public DropTest, public ::testing::WithParamInterface<DropCase> {};

// The next exchange connects again; the session opened is closed whatever happened.
TEST_P(DropMidTransfer, ReconnectsAndLogsOff)
{
    const DropCase& c = GetParam();
    std::vector<std::string> boxes;
    bool dropped = false;
    if (c.drop == Drop::before_a_reply) {
        device.model().inject(close_after(c.command, false));
        boxes.push_back(c.title);
    } else {
        transfer.pause = [&](uint32_t ms) {
            pauses.push_back(ms);
            if (std::exchange(dropped, true))
                return;
            device.drop_tcp();
            EXPECT_TRUE(platform::wait_until([&] { return link.com_tcp.Tag < 1; }, 5000));
        };
    }

    run(c.transfer, boxes);

    EXPECT_EQ(titles(), boxes);
    if (c.title) {
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].second.rfind(coms::error_text(coms::kNoReply, link.state), 0), 0u)
            << messages()[0].second;
    } else {
        EXPECT_EQ(requests_of(c.last_block), c.last_block_requests) << "every block after the drop went";
    }
    const auto log = commands();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), coms::CMD_LOGOFF);
    EXPECT_EQ(requests_of(coms::CMD_LOGON), 1u);
    EXPECT_EQ(requests_of(coms::CMD_LOGOFF), 1u);
    EXPECT_FALSE(device_holds_a_session(device));
    EXPECT_GE(device.tcp_connections(), 2) << "a new connection after the drop";
    EXPECT_FALSE(link.state.connected);
    EXPECT_TRUE(window.buttons);
    EXPECT_EQ(window.status(), "Ethernet TCP Port Not Connected");
    EXPECT_TRUE(window.pages);
    EXPECT_FALSE(window.dialog);
}

INSTANTIATE_TEST_SUITE_P(Link, DropMidTransfer, ::testing::ValuesIn(kDrops),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- CANCEL during a connect ----

struct CancelCase {
    const char* name;
    Via via;
    int rate_choice;
};

const CancelCase kCancels[] = {
    {"tcp", Via::tcp, qdeck::kRateAuto},
    {"serial_at_9600", Via::serial, qdeck::kRate9600},
    {"serial_rate_search", Via::serial, qdeck::kRateAuto},
};

class CancelConnect : public LinkTest, public ::testing::WithParamInterface<CancelCase> {};

// The operator's CANCEL while the device has not answered yet: no box, the
// wait ends at once, nothing stays open and the status says so.
TEST_P(CancelConnect, EndsQuietly)
{
    const CancelCase& c = GetParam();
    Fault silent;
    silent.kind = Fault::Kind::silence;
    silent.command = coms::CMD_PING;
    silent.times = -1;
    device.model().inject(silent);
    select(c.via);
    link.settings.rate_choice = c.rate_choice;

    // Once, as the first ping reaches the device.
    std::atomic<bool> pressed{false};
    std::chrono::steady_clock::time_point start{};
    device.model().set_observer([&](const simdevice::Request& r, const simdevice::Reply&) {
        if (r.command == coms::CMD_PING && !pressed.exchange(true))
            QMetaObject::invokeMethod(
                &timer_owner,
                [&] {
                    start = std::chrono::steady_clock::now();
                    link.cancel_wait();
                },
                Qt::QueuedConnection);
    });
    {
        qdeck::DeviceOperation op(link, window, {"Test Operation Failed", "failed", qdeck::Logon::always});
        EXPECT_FALSE(op.start());
    }
    device.model().set_observer(nullptr);

    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500))
        << "no wait runs on after CANCEL";
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(link.state.connected);
    EXPECT_FALSE(link.state.user_cancel);
    EXPECT_EQ(link.state.last_result, coms::kConnectFailed);
    EXPECT_FALSE(link.com232.Open());
    EXPECT_NE(link.com_tcp.PortState(), PkPort::psOpen);
    EXPECT_TRUE(window.buttons);
    EXPECT_EQ(window.status(), c.via == Via::tcp ? std::string("Ethernet TCP Port Not Connected")
                                                 : "COM " + std::to_string(kCom) + " Not Connected");
    EXPECT_TRUE(window.pages);
    EXPECT_FALSE(window.dialog);
    EXPECT_EQ(requests_of(coms::CMD_LOGON), 0u);
}

INSTANTIATE_TEST_SUITE_P(Link, CancelConnect, ::testing::ValuesIn(kCancels),
                         [](const auto& info) { return std::string(info.param.name); });

// A connect holds the one-operation guard: a close asked for meanwhile waits for its end.
TEST_F(LinkTest, ACloseDuringAConnectWaitsForItsEnd)
{
    select(Via::tcp);
    Fault late;
    late.kind = Fault::Kind::delay;
    late.command = coms::CMD_PING;
    late.delay_ms = 300;
    device.model().inject(late);
    bool busy_meanwhile = false, closed_meanwhile = false, closed = false;
    later(100, [&] {
        busy_meanwhile = link.operation_running();
        closed_meanwhile = link.guard.close_or_defer([&] { closed = true; });
    });
    link.ConnectClick();
    EXPECT_TRUE(link.state.connected);
    EXPECT_TRUE(busy_meanwhile);
    EXPECT_FALSE(closed_meanwhile);
    EXPECT_TRUE(closed) << "run once the connect ended";
    EXPECT_FALSE(link.operation_running());
    EXPECT_TRUE(messages().empty());
    link.click_disconnect();
}

} // namespace
} // namespace linktest
