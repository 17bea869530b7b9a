// Binary exchanges over TCP and the serial line against the simulated device,
// with the device's faults.
#include "link_fixture.h"

#include "util/quor_utils_ticks.h"

#include <chrono>

namespace linktest {
namespace {

using simdevice::Fault;

struct ExchangeCase {
    const char* name;
    Fault fault;
    int retries;
    int32_t timeout_ms;
    bool answered;        // a reply is accepted
    size_t requests;      // requests the device saw
    bool link_stays_up;
};

Fault fault(Fault::Kind kind, std::function<void(Fault&)> tune = {})
{
    Fault f;
    f.kind = kind;
    f.command = coms::CMD_QUERY_BOARD_INFO;
    if (tune)
        tune(f);
    return f;
}

const ExchangeCase kExchangeCases[] = {
    {"reply_in_pieces", fault(Fault::Kind::split, [](Fault& f) { f.pieces = 5, f.delay_ms = 40; }), 0, 2000, true, 1,
     true},
        // 500 ms: the shortest time-out a TCP transaction keeps as it is.
    {"first_request_dropped", fault(Fault::Kind::silence), 1, 500, true, 2, true},
    {"late_reply_with_retry", fault(Fault::Kind::delay, [](Fault& f) { f.delay_ms = 700; }), 1, 500, true, 2, true},
    {"late_reply_without_retry", fault(Fault::Kind::delay, [](Fault& f) { f.delay_ms = 700; }), 0, 500, false, 1,
     true},
    {"wrong_sequence_then_right", fault(Fault::Kind::wrong_sequence), 1, 500, true, 2, true},
    {"garbage_before_reply",
     fault(Fault::Kind::garbage, [](Fault& f) { f.garbage = {0x9A, 0x45, 0x7A, 0x1B, 0x00, 0x01, 0x06, 0x15}; }), 0,
     2000, true, 1, true},
    {"peer_closes_mid_wait", fault(Fault::Kind::disconnect, [](Fault& f) { f.cut_after = 20; }), 1, 5000, false, 1,
     false},
};

class ExchangeTable : public LinkTest, public ::testing::WithParamInterface<std::tuple<Via, ExchangeCase>> {};

TEST_P(ExchangeTable, ReplyAcceptedOrNot)
{
    const auto [via, c] = GetParam();
    ASSERT_TRUE(connect(via));
    device.model().clear_requests();
    device.model().inject(c.fault);

    const auto start = std::chrono::steady_clock::now();
    const Bytes reply = link.transact(query(coms::CMD_QUERY_BOARD_INFO), c.retries, 1, c.timeout_ms);
    // A closed link ends the wait, far before its attempts would; no case waits
    // out more than its attempts.
    const auto bound = c.link_stays_up ? std::chrono::milliseconds((c.retries + 1) * c.timeout_ms + 1000)
                                       : std::chrono::milliseconds(2500);
    EXPECT_LT(std::chrono::steady_clock::now() - start, bound);
    if (c.answered) {
        ASSERT_EQ(reply.size(), sizeof(tBoardInfo));
        EXPECT_EQ(link.state.last_result, 1);
    } else {
        EXPECT_TRUE(reply.empty());
        EXPECT_EQ(link.state.last_result, coms::kNoReply);
    }
    // A resend may reach the device's log just after the late reply reached the link.
    platform::wait_until([&] { return requests_of(coms::CMD_QUERY_BOARD_INFO) >= c.requests; }, 1000);
    EXPECT_EQ(requests_of(coms::CMD_QUERY_BOARD_INFO), c.requests);
    EXPECT_EQ(link.state.connected, c.link_stays_up);
    EXPECT_TRUE(window.pages) << "the page control is given back";

    // Whatever was left over, the next exchange gets its own reply (or, with the
    // link gone over TCP, connects again by itself).
    if (c.link_stays_up) {
        EXPECT_EQ(link.transact(ping(), 0, 0, 2000), Bytes{coms::ACK});
        EXPECT_EQ(link.state.last_result, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Link, ExchangeTable,
                         ::testing::Combine(::testing::Values(Via::tcp, Via::serial), ::testing::ValuesIn(kExchangeCases)),
                         [](const auto& info) {
                             return std::string(to_string(std::get<0>(info.param))) + "_" +
                                    std::get<1>(info.param).name;
                         });

// A reply that is complete before the wait for it begins is taken without waiting for more.
TEST_F(LinkTest, ReplyAlreadyBufferedWhenTheWaitStarts)
{
    ASSERT_TRUE(connect(Via::serial));
    window.transmit = true;
    // The echo of the sent frame comes just before the wait: hold it there until the reply is in.
    // Timed from there: a wait that looked for more would last its whole 2000 ms.
    std::chrono::steady_clock::time_point held{};
    window.on_terminal_line = [&](const std::string& line) {
        if (!line.starts_with("  TX:  "))
            return;
        platform::wait_until([&] { return link.serial_reply.size() >= 32 + 60; }, 3000);
        held = std::chrono::steady_clock::now();
    };
    const Bytes reply = link.transact(query(coms::CMD_QUERY_BOARD_INFO), 0, 1, 2000);
    window.on_terminal_line = nullptr;
    EXPECT_EQ(reply.size(), sizeof(tBoardInfo));
    EXPECT_LT(std::chrono::steady_clock::now() - held, std::chrono::milliseconds(1500));
}

// Over TCP a link that this exchange had to open is closed again afterwards.
TEST_F(LinkTest, TcpExchangeOpensAndClosesItsOwnLink)
{
    select(Via::tcp);
    EXPECT_EQ(link.transact(ping(), 0, 0, 2000), Bytes{coms::ACK});
    EXPECT_FALSE(link.com_tcp.Open());
    EXPECT_NE(link.idle_stamp, 0u) << "a TCP transaction stamps the idle close";
}

// The serial exchange that connects by itself disconnects at its end.
TEST_F(LinkTest, SerialExchangeConnectsWhenThePortIsClosed)
{
    select(Via::serial);
    link.settings.rate_choice = qdeck::kRate9600;
    EXPECT_EQ(link.transact(ping(), 0, 0, 2000), Bytes{coms::ACK});
    EXPECT_FALSE(link.com232.Open());
    EXPECT_FALSE(link.state.connected);
}

// Inside a device operation a closed serial link is not reopened: no reply at once.
TEST_F(LinkTest, InsideAnOperationAClosedSerialLinkAnswersNoReplyAtOnce)
{
    select(Via::serial);
    const auto op = link.guard.begin();
    ASSERT_TRUE(op);
    window.statuses.clear();
    device.model().clear_requests();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(link.transact(ping(), 1, 0, 2000).empty());
    EXPECT_EQ(link.state.last_result, coms::kNoReply);
    // A try at the closed link would wait 2000 ms, twice.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_TRUE(window.statuses.empty()) << "no connect was tried";
    EXPECT_TRUE(device.model().requests().empty());
}

// A closed TCP link is opened for the exchange, inside an operation too, and
// let go again: the exchange that opened it closes it.
TEST_F(LinkTest, InsideAnOperationAClosedTcpLinkIsOpenedForTheExchange)
{
    select(Via::tcp);
    const auto op = link.guard.begin();
    ASSERT_TRUE(op);
    EXPECT_EQ(link.transact(ping(), 1, 0, 2000), Bytes{coms::ACK});
    EXPECT_EQ(link.state.last_result, 1);
    EXPECT_EQ(requests_of(coms::CMD_PING), 1u);
    EXPECT_EQ(device.tcp_connections(), 1);
    EXPECT_NE(link.com_tcp.PortState(), PkPort::psOpen);
    EXPECT_FALSE(link.state.connected);
}

TEST_F(LinkTest, OneOperationAtATime)
{
    expect_boxes({qdeck::link_text::kOperationBusyTitle});
    const auto first = link.guard.begin();
    ASSERT_TRUE(first);
    {
        const auto second = link.guard.begin();
        EXPECT_FALSE(second);
    }
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].first, qdeck::link_text::kOperationBusyTitle);
    EXPECT_TRUE(link.operation_running()) << "the refused one leaves the first running";
}

// A frame larger than the port's output buffer goes in pieces as room appears.
TEST_F(LinkTest, FrameLargerThanTheOutputBufferGoesWhole)
{
    static constexpr uint32_t kUnlistedBlock = 0x40030;
    for (const Via via : {Via::serial, Via::tcp}) {
        ASSERT_TRUE(connect(via)) << to_string(via);
        Bytes payload(8000);
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = uint8_t(i * 7 + 1);
        EXPECT_EQ(link.transact(coms::build_frame(kUnlistedBlock, payload, 0, 0), 1, 1, 5000), Bytes{coms::ACK})
            << to_string(via);
        const Bytes stored = device.model().with_state([](simdevice::DeviceState& s) { return s.blocks[kUnlistedBlock]; });
        EXPECT_EQ(stored, payload) << to_string(via);
        link.click_disconnect();
        device.model().with_state([](simdevice::DeviceState& s) { return s.blocks.erase(kUnlistedBlock); });
    }
}

class PerMedium : public LinkTest, public ::testing::WithParamInterface<Via> {};

// CANCEL in the wait dialog ends the exchange that waits, without its retries.
TEST_P(PerMedium, CancelEndsTheWaitingExchange)
{
    ASSERT_TRUE(connect(GetParam()));
    device.model().clear_requests();
    Fault silent;
    silent.kind = Fault::Kind::silence;
    silent.times = -1;
    device.model().inject(silent);
    std::chrono::steady_clock::time_point cancelled{};
    when([&] { return !device.model().requests().empty(); },
         [&] {
             cancelled = std::chrono::steady_clock::now();
             link.cancel_wait();
         });
    EXPECT_TRUE(link.transact(ping(), 5, 0, 5000).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::milliseconds(2000));
    EXPECT_EQ(link.state.last_result, coms::kNoReply);
    EXPECT_EQ(device.model().requests().size(), 1u) << "no retry after CANCEL";
}

INSTANTIATE_TEST_SUITE_P(Link, PerMedium, ::testing::Values(Via::tcp, Via::serial),
                         [](const auto& info) { return std::string(to_string(info.param)); });

} // namespace
} // namespace linktest
