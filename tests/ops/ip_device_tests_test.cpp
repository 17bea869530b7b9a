// The test of a listed device against the simulated device: what reaches the
// board, what the operator is told, and that every way out lets the link go.
#include "link/link_fixture.h"

#include "ops/ip_device_tests.h"
#include "support/simdevice/device_model.h"
#include "util/quor_utils_text.h"

#include <tuple>

namespace linktest {
namespace {

using ops::TestedList;

constexpr uint32_t kAddress = 0x0A01A8C0; // 192.168.1.10 as stored

// Builds a county table whose only nonzero code sits in entry 3, so a lookup of the table's first
// county must skip entries 0 to 2; counties_with(0) gives an all-zero table.
tCountyTable counties_with(uint32_t first)
{
    tCountyTable t{};
    t.entries[3].fips = first; // entries before it are free
    return t;
}

// One row of the parameterised test: the list under test, the command and payload prefix the board
// must receive, and build, which calls that list's request builder for its entry.
struct ListCase {
    const char* name;
    TestedList list;
    uint32_t command;
    coms::Bytes payload; // what the board must receive
    std::function<coms::Bytes()> build;
};

std::vector<ListCase> list_cases()
{
    // Each case below that expects location 51059 gets it from this table, because its own entry
    // offers no location that is accepted.
    const tCountyTable counties = counties_with(51059);
    tLumenDevice overlay{};
    overlay.address = kAddress;
    overlay.port = 59901;
    overlay.location_count = 1;
    overlay.locations[0] = 0; // all locations: the county table's first county goes
    tDvs168Entry splicer{};
    splicer.flags = dvs168_config::kFlagDcmSplicer;
    splicer.address = kAddress;
    splicer.port = 80;
    splicer.location_count = 2;
    splicer.locations[0] = 24005;
    // Middleware copies the splicer and keeps the splicer flag, yet expects kind 6 rather than 8:
    // with both flags set, the middleware flag decides the kind.
    tDvs168Entry middleware = splicer;
    middleware.flags = dvs168_config::kFlagMiddleware | dvs168_config::kFlagDcmSplicer;
    tDvs168Entry eac = splicer;
    eac.flags = dvs168_config::kFlagFtpRecipient;
    eac.locations[0] = 700; // a user account: not a location of the test
    tScte18Entry scte{};
    scte.address = kAddress;
    scte.port = 5050;
    scte.location_count = 1;
    scte.locations[0] = 6037;
    tIpDevEntry ip_switch{};
    ip_switch.address = kAddress;
    ip_switch.port = 9100;
    // Kind, address as stored (192.168.1.10), port and location, each 4 bytes.
    const auto general = [](uint32_t kind, uint32_t port, uint32_t location) {
        // Port and location follow big-endian, so port 59901 (0xE9FD) adds 0, 0, 233, 253, giving
        // 16 bytes in all.
        coms::Bytes b{0, 0, 0, uint8_t(kind), 192, 168, 1, 10};
        for (uint32_t v : {port, location})
            for (int s = 24; s >= 0; s -= 8)
                b.push_back(uint8_t(v >> s));
        return b;
    };
    // The switch payload is the stored address followed by a 4-byte value whose low byte is 255
    // for on and 0 for off.
    const coms::Bytes switch_on{192, 168, 1, 10, 0, 0, 0, 255}, switch_off{192, 168, 1, 10, 0, 0, 0, 0};
    return {
        {"overlay", TestedList::overlay, coms::CMD_NIC_TEST, general(3, 59901, 51059),
         [=] { return ops::overlay_test_request(overlay, counties); }},
        {"splicer", TestedList::servers, coms::CMD_NIC_TEST, general(8, 80, 24005),
         [=] { return ops::server_test_request(splicer, counties); }},
        {"middleware", TestedList::servers, coms::CMD_NIC_TEST, general(6, 80, 24005),
         [=] { return ops::server_test_request(middleware, counties); }},
        {"eac", TestedList::servers, coms::CMD_NIC_TEST, general(2, 80, 51059),
         [=] { return ops::server_test_request(eac, counties); }},
        {"scte18", TestedList::scte18, coms::CMD_NIC_TEST, general(5, 5050, 6037),
         [=] { return ops::scte18_test_request(scte, counties); }},
        {"switch_on", TestedList::ip_switch, coms::CMD_IPGPO_TEST, switch_on,
         [=] { return ops::ip_switch_test_request(ip_switch, true); }},
        {"switch_off", TestedList::ip_switch, coms::CMD_IPGPO_TEST, switch_off,
         [=] { return ops::ip_switch_test_request(ip_switch, false); }},
    };
}

// Each instance pairs one ListCase with a medium, so the seven rows run over both TCP and serial.
class DeviceTest : public LinkTest, public ::testing::WithParamInterface<std::tuple<ListCase, Via>> {
public:
    DeviceTest() { link.settings.rate_choice = qdeck::kRate9600; }

    // Keeps only the two test commands from the device's request log, so logon, logoff and the
    // connect's other traffic do not count towards the single test sent.
    std::vector<simdevice::Request> tests()
    {
        std::vector<simdevice::Request> out;
        for (const auto& r : device.model().requests())
            if (r.command == coms::CMD_NIC_TEST || r.command == coms::CMD_IPGPO_TEST)
                out.push_back(r);
        return out;
    }
    // Runs one device test, then checks the state every exit path must leave: the pages shown
    // again, no dialog open, and no TCP link left connected.
    void run(TestedList list, ops::TestRequest request)
    {
        ops::run_device_test(link, window, list, request);
        EXPECT_TRUE(window.pages);
        EXPECT_FALSE(window.dialog);
        EXPECT_FALSE(link.state.tcp_link && link.state.connected) << "a TCP link stays up after a test";
    }
};

TEST_P(DeviceTest, SendsTheEntrysRequestInASessionAndLetsGo)
{
    const auto& [c, via] = GetParam();
    select(via);
    run(c.list, [&] { return std::optional(c.build()); });
    const auto sent = tests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, c.command);
    // The argument must be at least the first session number, so the command travelled inside a
    // logged-on session, and it must go unscrambled.
    EXPECT_GE(sent[0].argument, qdeck::kFirstSession);
    EXPECT_FALSE(sent[0].scrambled);
    // Only the leading bytes are compared, as many as the expected payload holds; anything the
    // board receives after them is not checked.
    EXPECT_EQ(coms::Bytes(sent[0].payload.begin(), sent[0].payload.begin() + ptrdiff_t(c.payload.size())), c.payload);
    // Exactly one log-off and no message box: a successful test tells the operator nothing.
    EXPECT_EQ(requests_of(coms::CMD_LOGOFF), 1u);
    EXPECT_TRUE(messages().empty());
}

INSTANTIATE_TEST_SUITE_P(EveryList, DeviceTest,
                         ::testing::Combine(::testing::ValuesIn(list_cases()), ::testing::Values(Via::tcp, Via::serial)),
                         row_and_medium);

using DeviceTestRoad = DeviceTest;

TEST_F(DeviceTestRoad, AFailedResultShowsItsTextUnderTheListsTitleAndStillLogsOff)
{
    select(Via::tcp);
    // The device answers the test with -7, and the operator must see one box titled for the
    // SCTE-18 list.
    simdevice::set_device_test_result(device.model(), -7);
    expect_boxes({"Test SCTE-18 Device Failed "});
    run(TestedList::scte18, [] { return std::optional(ops::scte18_test_request(tScte18Entry{}, tCountyTable{})); });
    ASSERT_EQ(messages().size(), 1u);
    // The box shows the link's own text for the code, or the list's fallback text when error_text
    // gives an empty string.
    const std::string own = coms::error_text(-7, link.state);
    EXPECT_EQ(messages()[0].second, own.empty() ? "An error occurred while testing the SCTE-18 Device" : own);
    EXPECT_EQ(requests_of(coms::CMD_LOGOFF), 1u);
}

TEST_F(DeviceTestRoad, AnyResultOfZeroOrMoreIsSuccess)
{
    select(Via::tcp);
    simdevice::set_device_test_result(device.model(), 0);
    // The builder hands over 16 zero bytes directly; a result of 0 still counts as success, so one
    // test goes out and no box appears.
    run(TestedList::overlay, [] { return std::optional(coms::Bytes(16, 0)); });
    EXPECT_EQ(tests().size(), 1u);
    EXPECT_TRUE(messages().empty());
}

TEST_F(DeviceTestRoad, NoValidEntryTellsSoAndSendsNothing)
{
    // Both lists answer with no entry; each pass reselects TCP and expects one box holding that
    // list's no_entry text.
    for (const TestedList list : {TestedList::servers, TestedList::ip_switch}) {
        select(Via::tcp);
        prompts.expect_message(platform::PromptAnswer::ok, "");
        run(list, [] { return std::nullopt; });
    }
    EXPECT_TRUE(tests().empty());
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0].second, ops::device_test_texts(TestedList::servers).no_entry);
    EXPECT_EQ(messages()[1].second, ops::device_test_texts(TestedList::ip_switch).no_entry);
    // The switch's selection comes before its logon, so it opened no session.
    EXPECT_EQ(requests_of(coms::CMD_LOGON), 1u);
    // The servers run logged on before it found no entry, and that session still logged off.
    EXPECT_EQ(requests_of(coms::CMD_LOGOFF), 1u);
}

TEST_F(DeviceTestRoad, AFailedConnectOrARefusedLogonSendsNoTest)
{
    // TCP is set up by hand against port 1, so the connect fails before any logon and the builder
    // is never asked.
    link.state.tcp_link = true;
    link.settings.ip_text = "127.0.0.1";
    link.settings.tcp_port = 1; // nobody listens
    expect_boxes({qdeck::link_text::kCommErrorTitle});
    bool asked = false;
    run(TestedList::ip_switch, [&] { asked = true; return std::optional(coms::Bytes(8, 0)); });
    EXPECT_FALSE(asked);

    select(Via::tcp);
    window.password = "nosuch1";
    expect_boxes({""});
    run(TestedList::ip_switch, [&] { return std::optional(coms::Bytes(8, 0)); });
    EXPECT_TRUE(tests().empty());
}

TEST(DeviceTestLocation, TheFirstCountyCodeElseTheTablesFirstCountyElseZero)
{
    // A first code of 999 is refused and the table's first county is used, not the second code
    // 6037; with no codes the table decides; a table whose first code is 0 or 120000 yields 0.
    const uint32_t codes[] = {24005, 6037};
    const uint32_t low[] = {999, 6037};
    const uint32_t all[] = {0};
    EXPECT_EQ(ops::test_location(2, codes, counties_with(51059)), 24005u);
    EXPECT_EQ(ops::test_location(2, low, counties_with(51059)), 51059u);
    EXPECT_EQ(ops::test_location(0, codes, counties_with(51059)), 51059u);
    EXPECT_EQ(ops::test_location(1, all, counties_with(0)), 0u);
    EXPECT_EQ(ops::test_location(1, all, counties_with(120000)), 0u);
}

} // namespace
} // namespace linktest

namespace linktest {
namespace {

class AsciiDeviceTest : public LinkTest {
public:
    // Same 9600 rate as DeviceTest, but the simulated device is built with the ascii_only profile.
    AsciiDeviceTest() : LinkTest(simdevice::Profile::ascii_only) { link.settings.rate_choice = qdeck::kRate9600; }
};

// The test is a binary command: an ASCII-only device is sent nothing, and the
// operator reads the link's own refusal.
TEST_F(AsciiDeviceTest, SendsNothingAndShowsTheLinksRefusal)
{
    select(Via::serial);
    // The connect warns of the two old firmware versions; the refusal follows.
    for (int i = 0; i < 3; ++i)
        prompts.expect_message(platform::PromptAnswer::ok);
    ops::run_device_test(link, window, TestedList::overlay, [] { return std::optional(coms::Bytes(16, 0)); });
    EXPECT_EQ(requests_of(coms::CMD_NIC_TEST), 0u);
    ASSERT_EQ(messages().size(), 3u);
    EXPECT_EQ(messages()[2].second, coms::error_text(coms::kNotOnAsciiLink, link.state));
    EXPECT_TRUE(window.pages);
}

} // namespace
} // namespace linktest
