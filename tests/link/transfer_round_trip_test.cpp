// A rich configuration sent to the device and read back comes back as it went,
// in its canonical form, over every medium and board.
#include "transfer_fixture.h"

#include "config/record_text.h"

#include <cstring>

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
    EXPECT_TRUE(messages().empty()) << messages().front().first << ": " << messages().front().second;
    EXPECT_FALSE(window.indicator) << "a complete upload leaves the indicator hidden";
    EXPECT_FALSE(window.panel);
    EXPECT_TRUE(window.pages);

    config::reset_working_config();
    query_config();
    EXPECT_TRUE(messages().empty()) << messages().front().first << ": " << messages().front().second;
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

namespace linktest {
namespace {

// Older firmware is read with its own commands and no session; what those
// carry comes back as it went.
class OlderRoundTrip : public TransferTest, public ::testing::WithParamInterface<Via> {};

TEST_P(OlderRoundTrip, OlderCommandsBringBackWhatTheyCarry)
{
    board(0x60061, 0x30010, 2);
    auto& cfg = config::working_config();
    fill_rich_config(cfg);
    eas_config::set_defaults(cfg.events.rec, 60); // older firmware knows no code of its own
    const auto expected = canonical(cfg);
    select(GetParam());
    transfer.click_program_config();
    ASSERT_TRUE(messages().empty());

    device.model().with_state([](simdevice::DeviceState& s) { s.profile = simdevice::Profile::older_binary; });
    board(0x6005F, 0x30010, 2);
    config::reset_working_config();
    query_config();
    EXPECT_TRUE(messages().empty()) << messages().front().first << ": " << messages().front().second;

    // The network board's blocks are the current ones; without a session only the EAC servers are asked.
    expect_same_records(kNetworkRecords & ~transfer::rec_servers, *expected, cfg);
    EXPECT_EQ(dvs168_config::count_eac_servers(cfg.dvs168.rec), 8);
    EXPECT_EQ(cfg.dvs168.rec.count, 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(std::memcmp(&cfg.dvs168.rec.entries[i], &expected->dvs168.rec.entries[i], sizeof(tDvs168Entry)), 0)
            << "server " << i;

    // Counties one by one: code, parts, value and flag.
    for (int i = 0; i < county_config::kEntries; ++i) {
        const tCountyEntry a = cfg.counties.rec.entries[i], e = expected->counties.rec.entries[i];
        EXPECT_EQ(a.fips, e.fips) << i;
        EXPECT_EQ(a.parts, e.parts) << i;
        EXPECT_EQ(a.value, e.value) << i;
        EXPECT_EQ(a.flag16, e.flag16) << i;
    }
    // Telephone users follow the administrator until the first empty slot of the device.
    const auto& users = cfg.users.rec;
    int n = 0;
    while (n + 1 < user_config::kEntries && users.entries[n + 1].id != 0)
        ++n;
    EXPECT_EQ(n, 13);
    for (int i = 1; i <= n; ++i)
        EXPECT_EQ(record_text::peek(std::span<const uint8_t>(users.entries[i].name)),
                  record_text::peek(std::span<const uint8_t>(expected->users.rec.entries[i].name)));
    // The character generator and telephone parts of the device block.
    EXPECT_EQ(std::memcmp(&cfg.device.rec.scg, &expected->device.rec.scg, 5), 0); // its five bytes
    EXPECT_EQ(cfg.device.rec.telco.rings, expected->device.rec.telco.rings);
    EXPECT_EQ(cfg.audio.rec.speaker_source, expected->audio.rec.speaker_source);
    EXPECT_EQ(record_text::peek(std::span<const uint8_t>(cfg.system.rec.station_id)),
              record_text::peek(std::span<const uint8_t>(expected->system.rec.station_id)));
}

INSTANTIATE_TEST_SUITE_P(Media, OlderRoundTrip, ::testing::Values(Via::tcp, Via::serial),
                         [](const auto& info) { return std::string(to_string(info.param)); });

} // namespace
} // namespace linktest
