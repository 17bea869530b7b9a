// What the device receives, in order: the command log of a whole upload and
// download against the expected sequence, and the firmware gates.
#include "transfer_fixture.h"

#include <set>

namespace linktest {
namespace {

struct Run {
    uint32_t command;
    int times;
};

std::vector<uint32_t> expand(std::initializer_list<Run> runs)
{
    std::vector<uint32_t> out;
    for (const Run& r : runs)
        out.insert(out.end(), size_t(r.times), r.command);
    return out;
}

std::vector<uint32_t> unique_in_order(const std::vector<uint32_t>& words)
{
    std::vector<uint32_t> out;
    for (const uint32_t w : words)
        if (std::find(out.begin(), out.end(), w) == out.end())
            out.push_back(w);
    return out;
}

TEST_F(TransferTest, UploadSendsEveryBlockInOrderWithItsPagesAndPauses)
{
    fill_rich_config(config::working_config());
    select(Via::tcp);
    transfer.click_program_config();
    ASSERT_TRUE(messages().empty()) << messages().front().second;

    // 6 overlay devices, 8 of 10 EAC servers, 3 splicers, 61 SCTE-18 recipients, 47 switches.
    const auto expected = expand({{0x00000, 1}, {0x50002, 2}, {0x30001, 1}, {0x4000a, 1}, {0x40009, 1},
                                  {0x4000b, 1}, {0x4000c, 1}, {0x4000d, 1}, {0x4000f, 2}, {0x40011, 1},
                                  {0xd000d, 1}, {0xd0009, 1}, {0xd0008, 1}, {0xd0006, 1}, {0xd000c, 2},
                                  {0xd0004, 2}, {0xd0005, 1}, {0xd0003, 1}, {0xd000f, 31}, {0xd0007, 1},
                                  {0xd000b, 4}, {0xd000e, 1}, {0x30002, 1}});
    EXPECT_EQ(hex_words(commands()), hex_words(expected));
    EXPECT_EQ(pauses, (std::vector<uint32_t>{qdeck::ConfigTransfer::kNetworkSettleMs,
                                             qdeck::ConfigTransfer::kFinalPauseMs}));

    // Every block carries the session; the users, overlay devices, EAC servers and splicers go scrambled.
    const std::set<uint32_t> scrambled{0x4000f, 0xd000c, 0xd0004, 0xd0005};
    const auto requests = device.model().requests();
    for (size_t i = 4; i + 1 < requests.size(); ++i) {
        EXPECT_EQ(requests[i].argument, 1000) << std::hex << requests[i].command;
        EXPECT_EQ(requests[i].scrambled, scrambled.count(requests[i].command) == 1) << std::hex << requests[i].command;
    }
    EXPECT_EQ(std::string(requests[11].payload.begin(), requests[11].payload.end()), "sYnC");

    // The progress bar's budget: 25 + 31 SCTE-18 frames, every step on its way up.
    EXPECT_EQ(window.progress_max, 56);
    ASSERT_GE(window.progress_steps.size(), 55u);
    for (int i = 0; i < 55; ++i)
        EXPECT_EQ(window.progress_steps[size_t(i)], i + 2);
}

TEST_F(TransferTest, DownloadAsksEveryBlockInOrderWithItsPages)
{
    fill_rich_config(config::working_config());
    select(Via::tcp);
    transfer.click_program_config();
    ASSERT_TRUE(messages().empty());
    device.model().clear_requests();
    pauses.clear();
    config::reset_working_config();

    query_config();
    ASSERT_TRUE(messages().empty()) << messages().front().second;
    const auto expected = expand({{0x00000, 1}, {0x50002, 2}, {0x30001, 1}, {0x5000d, 1}, {0x5000c, 1},
                                  {0x5000e, 1}, {0x5000f, 1}, {0x50010, 1}, {0x50011, 2}, {0xe0008, 1},
                                  {0xe0009, 1}, {0xe000a, 1}, {0xe0007, 1}, {0xe000b, 2}, {0xe0002, 2},
                                  {0xe0010, 1}, {0xe000f, 1}, {0xe000d, 31}, {0xe0004, 1}, {0xe0003, 4},
                                  {0x30002, 1}});
    EXPECT_EQ(hex_words(commands()), hex_words(expected));
    // Three SCTE-18 entries cleared, then the last look at the bar.
    EXPECT_EQ(pauses, (std::vector<uint32_t>{10, 10, 10, qdeck::ConfigTransfer::kFinalPauseMs}));
    EXPECT_EQ(questions().size(), 1u);
    EXPECT_EQ(window.progress_max, qdeck::ConfigTransfer::kNetworkDownloadMaximum);
    EXPECT_EQ(window.progress, qdeck::ConfigTransfer::kNetworkDownloadMaximum);

    // Overlay devices, splicers and the users are asked scrambled; the overlay without a session.
    for (const auto& r : device.model().requests()) {
        if (r.command == 0xe000b) {
            EXPECT_EQ(r.argument, 0);
        }
        const bool scrambled = r.command == 0x50011 || r.command == 0xe0002 || r.command == 0xe0010 ||
                               r.command == 0x30001;
        EXPECT_EQ(r.scrambled, scrambled) << std::hex << r.command;
    }
}

TEST_F(TransferTest, DownloadNeedsTheOperatorsConsent)
{
    prompts.expect_message(platform::PromptAnswer::cancel, qdeck::transfer_text::kQueryTitle);
    select(Via::tcp);
    transfer.click_query_config();
    EXPECT_TRUE(device.model().requests().empty());
    EXPECT_EQ(window.saves, 0);
}

// The gates as the device information sets them, over the rows a download asks.
struct GateCase {
    const char* name;
    simdevice::Profile profile;
    Via via;
    uint32_t main_version;
    uint32_t nic_version;
    uint8_t expansion;
    std::vector<uint32_t> asked; // each command once, in the order first asked
    std::vector<std::string> notes; // the connect's notes on the firmware
};

class FirmwareGates : public TransferTest, public ::testing::WithParamInterface<GateCase> {};

// The device first takes a minimal configuration from current firmware, then
// shows the firmware of the case.
TEST_P(FirmwareGates, DownloadAsksWhatTheFirmwareKnows)
{
    const GateCase& c = GetParam();
    board(0x60061, 0x30010, 2);
    testsupport::make_uploadable(config::working_config());
    select(c.via);
    transfer.click_program_config();
    ASSERT_TRUE(messages().empty());

    device.model().with_state([&](simdevice::DeviceState& s) { s.profile = c.profile; });
    board(c.main_version, c.nic_version, c.expansion);
    device.model().clear_requests();
    query_config(c.notes);
    EXPECT_EQ(hex_words(unique_in_order(commands())), hex_words(c.asked));
    for (const auto& m : messages())
        if (m.first != "QuorDECK Version Error" && m.first != "QuorLAN Version Error") // the connect's own
            ADD_FAILURE() << m.first << ": " << m.second;
    // Without a session the EAC servers are asked plainly.
    for (const auto& r : device.model().requests())
        if (r.command == 0xe0002) {
            EXPECT_EQ(r.scrambled, r.argument != 0);
        }
}

const std::vector<uint32_t> kCurrentMain{0x30001, 0x5000d, 0x5000c, 0x5000e, 0x5000f, 0x50010, 0x50011};
const std::vector<uint32_t> kLegacyMain{0x5000b, 0x5000a, 0x5000c, 0x5000d, 0x5000f,
                                        0x50011, 0x50008, 0x50009, 0x50013};
const std::vector<uint32_t> kCurrentNetwork{0xe0008, 0xe0009, 0xe000a, 0xe0007, 0xe000b, 0xe0002};
const std::vector<uint32_t> kSessionNetwork{0xe0010, 0xe000f, 0xe000d};
const std::vector<uint32_t> kBoardLists{0xe0004, 0xe0003};

std::vector<uint32_t> join(std::initializer_list<std::vector<uint32_t>> parts)
{
    std::vector<uint32_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

using simdevice::Profile;
const std::vector<std::string> kBothNotes{"QuorDECK Version Error", "QuorLAN Version Error"};
const std::vector<std::string> kNicNote{"QuorLAN Version Error"};
const GateCase kGates[] = {
    {"current_tcp", Profile::current, Via::tcp, 0x60060, 0x30010, 2,
     join({{0x0, 0x50002}, kCurrentMain, kCurrentNetwork, kSessionNetwork, kBoardLists, {0x30002}}), {}},
    // The board's firmware before its lists: SNMP and IP switches are not asked.
    {"older_board_tcp", Profile::current, Via::tcp, 0x60060, 0x1FFFF, 2,
     join({{0x0, 0x50002}, kCurrentMain, kCurrentNetwork, kSessionNetwork, {0x30002}}), kNicNote},
    {"current_serial_no_board", Profile::current, Via::serial, 0x60060, 0x30010, 0,
     join({{0x0, 0x50002}, kCurrentMain, {0x30002}}), {}},
    // 6.95 is the last legacy version: no logon, older commands, no session blocks.
    {"legacy_serial_board", Profile::older_binary, Via::serial, 0x6005F, 0x30010, 2,
     join({{0x0, 0x50002}, kLegacyMain, kCurrentNetwork, {0xe000d}, kBoardLists}), {}},
    {"legacy_tcp", Profile::older_binary, Via::tcp, 0x6005F, 0x30010, 2,
     join({{0x0, 0x50002}, kLegacyMain, kCurrentNetwork, {0xe000d}, kBoardLists}), {}},
    // Firmware below the range this program fits counts as version 0: the older network form.
    {"older_network_form", Profile::older_binary, Via::serial, 0x6005C, 0x10020, 2,
     join({{0x0, 0x50002}, kLegacyMain, {0xe0004}}), kBothNotes},
    {"ascii_no_board", Profile::ascii_only, Via::serial, 0x6005F, 0x30010, 0,
     join({{0x0, 0x50002}, kLegacyMain}), {}},
    // The older network query has no ASCII form: it is not asked.
    {"ascii_older_network_form", Profile::ascii_only, Via::serial, 0x6005C, 0x10020, 2,
     join({{0x0, 0x50002}, kLegacyMain}), kBothNotes},
};

INSTANTIATE_TEST_SUITE_P(Download, FirmwareGates, ::testing::ValuesIn(kGates),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace linktest
