// A rich configuration sent to the device and read back comes back as it went,
// in its canonical form, over every medium and board.
#include "transfer_fixture.h"

namespace linktest {
namespace {

struct RoundTripCase {
    const char* name;
    Via via;
    uint8_t expansion; // 0 none, 2 network board
    uint32_t records;  // what travels
    uint32_t reset;    // what the download puts back to its defaults
};

constexpr uint32_t kOlderBoardLists = transfer::rec_snmp | transfer::rec_ipdevs;

class RoundTrip : public TransferTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTrip, RecordsComeBackInCanonicalForm)
{
    const RoundTripCase& c = GetParam();
    board(0x60061, 0x30010, c.expansion);
    auto& cfg = config::working_config();
    fill_rich_config(cfg);
    const auto expected = canonical(cfg);
    auto defaults = std::make_unique<config::WorkingConfig>();
    ASSERT_EQ(differing_records(*expected, *canonical(*defaults)), kMainRecords | kNetworkRecords)
        << "every record leaves its defaults";
    window.indicator = true;

    select(c.via);
    transfer.click_program_config();
    EXPECT_TRUE(window.messages.empty()) << window.messages.front().first << ": " << window.messages.front().second;
    EXPECT_FALSE(window.indicator) << "a complete upload leaves the indicator hidden";
    EXPECT_FALSE(window.panel);
    EXPECT_TRUE(window.pages);

    config::reset_working_config();
    transfer.click_query_config();
    EXPECT_TRUE(window.messages.empty()) << window.messages.front().first << ": " << window.messages.front().second;
    expect_same_records(c.records, *expected, config::working_config());
    expect_same_records(c.reset, *canonical(*defaults), config::working_config());
    EXPECT_EQ(window.saves, 2) << "once at the upload's start, once after the download";
    EXPECT_FALSE(window.query_running);
    EXPECT_TRUE(window.pages);
}

const RoundTripCase kRoundTrips[] = {
    {"tcp_network_board", Via::tcp, 2, kMainRecords | kNetworkRecords, 0},
    // Over TCP the board's blocks travel though none is listed; a board
    // without a version keeps no SNMP or IP switch records.
    {"tcp_no_board_listed", Via::tcp, 0, kMainRecords | (kNetworkRecords & ~kOlderBoardLists), kOlderBoardLists},
    {"serial_network_board", Via::serial, 2, kMainRecords | kNetworkRecords, 0},
    {"serial_no_board", Via::serial, 0, kMainRecords, 0},
};

INSTANTIATE_TEST_SUITE_P(Media, RoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace linktest
