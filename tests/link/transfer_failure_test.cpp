// The checks before an upload, failures of single blocks on either way, the
// operator's ABORT, and one operation at a time.
#include "transfer_fixture.h"

#include "support/simdevice/device_model.h"

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <thread>

namespace linktest {
namespace {

using simdevice::Fault;

// This is true when the command appears anywhere in the log of received commands, whatever its
// position or count.
bool sent(const std::vector<uint32_t>& log, uint32_t command)
{
    return std::find(log.begin(), log.end(), command) != log.end();
}

// ---- the checks before the logon ----

struct CheckCase {
    // One pre-logon check: the link used, the expansion and model bytes passed to board(), a
    // single change to an otherwise uploadable config, the titles expected in order, and whether
    // the upload goes on to log on.
    const char* name;
    Via via;
    uint8_t expansion;
    uint8_t model;
    // The change is applied after make_uploadable, so only this one setting can trip a check.
    void (*change)(config::WorkingConfig&);
    std::vector<std::string> titles; // messages in order
    bool logs_on;
};

class UploadChecks : public TransferTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(UploadChecks, StopBeforeTheLogonOrWarnAndGoOn)
{
    const CheckCase& c = GetParam();
    // The board's first two values are the same for every case; only the expansion and model come
    // from the row.
    board(0x60061, 0x30010, c.expansion, c.model);
    auto& cfg = config::working_config();
    testsupport::make_uploadable(cfg);
    // rwt_mode starts at 1, so a decoder-only model meets its warning unless the case's change
    // turns the mode off.
    cfg.system.rec.rwt_mode = 1;
    c.change(cfg);
    // The indicator is set beforehand so the end of the test can tell whether the upload cleared
    // it: it stays set only when the upload stopped early.
    window.indicator = true;
    select(c.via);
    expect_boxes(c.titles);
    transfer.click_program_config();

    EXPECT_EQ(titles(), c.titles);
    const auto log = commands();
    EXPECT_EQ(sent(log, coms::CMD_LOGON), c.logs_on);
    // A stopped upload sends neither the logon nor block 0x4000a, while one that goes on sends
    // both.
    EXPECT_EQ(sent(log, 0x4000a), c.logs_on);
    EXPECT_EQ(window.indicator, !c.logs_on) << "an upload that stopped early shows the indicator again";
    EXPECT_FALSE(window.panel);
    EXPECT_TRUE(window.pages);
}

void no_change(config::WorkingConfig&) {}
// Both 999 and 100000 fail the county check, on serial and on TCP alike.
void county_999(config::WorkingConfig& cfg) { cfg.counties.rec.entries[0].fips = 999; }
void county_100000(config::WorkingConfig& cfg) { cfg.counties.rec.entries[0].fips = 100000; }
// This address is rejected when the link is TCP or when expansion 2 reports a network board. On
// serial with expansion 0 it passes, because the board's settings are not checked.
void network_address_of_subnet(config::WorkingConfig& cfg) { cfg.nic.rec.network.address = ip(192, 168, 1, 0); }
// SNTP is enabled with both servers zero. This fails only with a network board, and the case
// without a board logs on with no message.
void sntp_without_server(config::WorkingConfig& cfg)
{
    cfg.nic.rec.sntp.enabled = 1;
    cfg.nic.rec.sntp.primary = 0;
    cfg.nic.rec.sntp.secondary = 0;
}
// With rwt_mode 0 a decoder-only model raises no warning.
void rwt_off(config::WorkingConfig& cfg) { cfg.system.rec.rwt_mode = 0; }

const char* const kRwt = qdeck::transfer_text::kDecoderOnlyTitle;
const char* const kCounty = qdeck::transfer_text::kInvalidCountyTitle;
const char* const kIp = qdeck::transfer_text::kInvalidIpTitle;
const char* const kSntp = qdeck::transfer_text::kInvalidSntpTitle;

// Every error title stops the upload before the logon. The decoder-only warning appears for models
// 5 and 0 but not 4, and not when rwt_mode is 0. The upload still logs on after the warning.
const CheckCase kChecks[] = {
    {"valid", Via::tcp, 2, 1, no_change, {}, true},
    {"county_999", Via::serial, 0, 1, county_999, {kCounty}, false},
    {"county_100000", Via::tcp, 2, 1, county_100000, {kCounty}, false},
    {"subnet_address_tcp", Via::tcp, 0, 1, network_address_of_subnet, {kIp}, false},
    {"subnet_address_board", Via::serial, 2, 1, network_address_of_subnet, {kIp}, false},
    // Without a network board the board's settings are not checked.
    {"subnet_address_no_board", Via::serial, 0, 1, network_address_of_subnet, {}, true},
    {"sntp_without_server", Via::tcp, 2, 1, sntp_without_server, {kSntp}, false},
    {"sntp_without_server_no_board", Via::serial, 0, 1, sntp_without_server, {}, true},
    {"decoder_only_model_5", Via::tcp, 2, 5, no_change, {kRwt}, true},
    {"decoder_only_model_0", Via::serial, 0, 0, no_change, {kRwt}, true},
    {"decoder_only_rwt_off", Via::serial, 0, 5, rwt_off, {}, true},
    {"encoder_rwt_on", Via::serial, 0, 4, no_change, {}, true},
    // The county is checked before the warning: one message.
    {"decoder_only_bad_county", Via::serial, 0, 5, county_999, {kCounty}, false},
};

// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(Upload, UploadChecks, ::testing::ValuesIn(kChecks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, DecoderOnlyWarningSendsTheWeeklyTestOffAndRefreshesTheGeneralPage)
{
    board(0x60061, 0x30010, 0, 5);
    testsupport::make_uploadable(config::working_config());
    // Model 5 with rwt_mode 2 meets the warning. After it the working config holds mode 0, marked
    // modified and counted as one change, and only the system page is refreshed.
    config::working_config().system.rec.rwt_mode = 2;
    select(Via::tcp);
    expect_boxes({qdeck::transfer_text::kDecoderOnlyTitle});
    transfer.click_program_config();
    EXPECT_EQ(config::working_config().system.rec.rwt_mode, 0);
    EXPECT_TRUE(config::working_config().system.modified);
    EXPECT_EQ(window.config_changes, 1);
    EXPECT_EQ(window.refreshed, std::vector<qdeck::ConfigPage>{qdeck::ConfigPage::system});
    // The device's stored copy of block 0x4000a carries the mode at byte 19, which shows that 0 is
    // what was uploaded.
    const uint8_t sent_mode = device.model().with_state([](simdevice::DeviceState& s) { return s.blocks[0x4000a][19]; });
    EXPECT_EQ(sent_mode, 0);
}

TEST_F(TransferTest, OlderFirmwareTakesNoUploadPastTheLogon)
{
    // With the older_binary profile the upload gets no further than the logon. Only the four
    // commands below reach the device, and one error message is shown.
    device.model().with_state([](simdevice::DeviceState& s) { s.profile = simdevice::Profile::older_binary; });
    board(0x6005F, 0x30010, 2);
    testsupport::make_uploadable(config::working_config());
    select(Via::tcp);
    expect_boxes({""}); // the refused logon
    transfer.click_program_config();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].second.find("Command Processing Error"), std::string::npos);
    const auto log = commands();
    EXPECT_EQ(hex_words(log), hex_words({0x0, 0x50002, 0x50002, 0x30001}));
}

TEST_F(TransferTest, NoValidDeviceInformationStopsBeforeAnythingIsSentOrReset)
{
    auto& cfg = config::working_config();
    testsupport::make_uploadable(cfg);
    // A port other than the default shows afterwards that the failed read did not reset the
    // config.
    cfg.nic.rec.comm.control_port = 61234;
    Fault refuse;
    refuse.kind = Fault::Kind::nak;
    refuse.command = coms::CMD_QUERY_BOARD_INFO;
    refuse.skip = 1; // the connect reads it; the operation's re-read is refused
    device.model().inject(refuse);
    select(Via::tcp);
    // query_config runs the download and expects the communication error box.
    query_config({qdeck::link_text::kCommErrorTitle});
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].first, qdeck::link_text::kCommErrorTitle);
    EXPECT_FALSE(messages()[0].second.empty());
    // The refused record, then the version record of older firmware, which this one does not give.
    EXPECT_EQ(hex_words(commands()), hex_words({0x0, 0x50002, 0x50002, 0x50004}));
    // The port still holds 61234, so nothing of the config was reset.
    const uint32_t port = cfg.nic.rec.comm.control_port;
    EXPECT_EQ(port, 61234u);
    EXPECT_FALSE(window.query_running);

    prompts.clear_calls();
    // A fresh copy of the fault is injected for the upload, which shows the same box and never
    // logs on.
    device.model().inject(refuse);
    device.model().clear_requests();
    expect_boxes({qdeck::link_text::kCommErrorTitle});
    transfer.click_program_config();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_FALSE(sent(commands(), coms::CMD_LOGON));
}

// ---- failures of single upload blocks ----

struct UploadFailure {
    // One block refusal: the block's command is refused with result after skip matching requests
    // have gone through.
    const char* name;
    uint32_t command;
    int skip;                 // matching requests that go through first
    int32_t result;           // the device's refusal
    std::string title;        // the one message
    bool aborts;              // the upload ends after the block
    uint32_t next;            // a block after it, sent or not by `aborts`
};

class UploadFailures : public TransferTest, public ::testing::WithParamInterface<UploadFailure> {};

TEST_P(UploadFailures, ShowOneMessageAndStopOrGoOnAsTheBlockSays)
{
    const UploadFailure& c = GetParam();
    // A rich config makes the upload reach the blocks listed in the table.
    fill_rich_config(config::working_config());
    Fault f;
    f.kind = Fault::Kind::nak;
    f.command = c.command;
    f.skip = c.skip;
    // The refusal carries the case's result, and error_text of that result must be the body of the
    // one message.
    f.nak_result = c.result;
    device.model().inject(f);
    // The indicator stays set only when the failing block aborts the upload.
    window.indicator = true;
    select(Via::tcp);
    expect_boxes({c.title});
    transfer.click_program_config();

    ASSERT_EQ(titles(), std::vector<std::string>{c.title});
    EXPECT_EQ(messages()[0].second, coms::error_text(c.result, link.state));
    const auto log = commands();
    EXPECT_EQ(sent(log, c.next), !c.aborts);
    EXPECT_EQ(log.back(), coms::CMD_LOGOFF) << "the logoff is sent in every case";
    EXPECT_EQ(window.indicator, c.aborts);
    EXPECT_EQ(window.abort, 0);
}

// skip counts earlier requests for the same block, so the tenth SCTE-18 frame lets nine through. A
// failure of the first EAC frame stops the upload but a later one does not. The flash save comes
// last, so the block checked after it was already sent.
const UploadFailure kUploadFailures[] = {
    {"events", 0x4000c, 0, -2, "Event Configuration Error", true, 0x4000d},
    {"second_user_page", 0x4000f, 1, -7, "User Accounts Configuration Error", true, 0x40011},
    {"second_overlay_frame", 0xd000c, 1, -1, "Lumenpane Configuration Failed", true, 0xd0004},
    // A later EAC frame, the splicers and the middleware servers do not stop the upload.
    {"second_eac_frame", 0xd0004, 1, -2, "EAC/Evertz Server Configuration Failed", false, 0xd0005},
    {"first_eac_frame", 0xd0004, 0, -2, "EAC/Evertz Server Configuration Failed", true, 0xd0005},
    {"splicers", 0xd0005, 0, -2, "DCM Splicer Configuration Failed", true, 0xd0003},
    {"middleware", 0xd0003, 0, -2, "Middleware Server Configuration Failed", false, 0xd000f},
    {"tenth_scte18_frame", 0xd000f, 9, -3, "SCTE-18 Configuration Failed", true, 0xd0007},
    {"third_switch_page", 0xd000b, 2, -2, "IP Switch Configuration Failed", true, 0xd000e},
    // The board's save comes last: its failure is told after everything was sent.
    {"save_to_flash", 0xd000e, 0, -1, "QuorLAN File Save Error", false, 0xd000b},
    {"sync_refused", 0x40011, 0, -7, qdeck::transfer_text::kSyncRefusedTitle, true, 0xd000d},
};

INSTANTIATE_TEST_SUITE_P(Upload, UploadFailures, ::testing::ValuesIn(kUploadFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, OperatorAbortStopsAfterTheCurrentBlock)
{
    fill_rich_config(config::working_config());
    window.indicator = true;
    // The operator presses ABORT while the device block is being sent.
    window.on_progress = [&](int position) {
        if (position == 4)
            window.abort = 1;
    };
    select(Via::tcp);
    transfer.click_program_config();
    const auto log = commands();
    EXPECT_TRUE(sent(log, 0x4000b));
    EXPECT_FALSE(sent(log, 0x4000c));
    EXPECT_EQ(log.back(), coms::CMD_LOGOFF);
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(window.indicator);
    EXPECT_EQ(window.abort, 0) << "the flag is reset for the next operation";
    EXPECT_FALSE(window.panel);
}

TEST_F(TransferTest, SecondOperationDuringOneIsRefused)
{
    testsupport::make_uploadable(config::working_config());
    int refused = 0;
    // At position 3, during the upload, a download and a device-clock read are both attempted.
    // refused rises to 1 only if neither added a request to the device log.
    window.on_progress = [&](int position) {
        if (position != 3)
            return;
        const size_t before = device.model().requests().size();
        transfer.click_query_config();
        qdeck::DeviceClockButtons clock(link, window);
        clock.click_get_time();
        refused += device.model().requests().size() == before;
    };
    select(Via::tcp);
    // Two busy boxes are expected, one for each refused attempt.
    expect_boxes({qdeck::link_text::kOperationBusyTitle, qdeck::link_text::kOperationBusyTitle});
    transfer.click_program_config();
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(titles(), (std::vector<std::string>{qdeck::link_text::kOperationBusyTitle,
                                                  qdeck::link_text::kOperationBusyTitle}));
    // A refused attempt asks no question.
    EXPECT_TRUE(questions().empty());
    EXPECT_FALSE(link.operation_running());
}

// ---- failures of single download blocks ----

struct DownloadFailure {
    // One download refusal: the records that must keep the site's values and flags, whether the
    // download stops, and a block after the refused one.
    const char* name;
    uint32_t command;
    int skip;
    uint32_t kept;    // records that keep the site's values and flags
    bool aborts;
    uint32_t next;    // a block after it, asked or not by `aborts`
    std::string title;
};

class DownloadFailures : public TransferTest, public ::testing::WithParamInterface<DownloadFailure> {};

TEST_P(DownloadFailures, KeepWhatWasNotReadAndSaveWhatWas)
{
    const DownloadFailure& c = GetParam();
    auto& cfg = config::working_config();
    fill_rich_config(cfg);
    select(Via::tcp);
    // A first upload puts the rich config on the device so the download has something different to
    // read.
    transfer.click_program_config();
    ASSERT_TRUE(messages().empty());

    // The site holds other values than the device, none of them marked changed.
    config::reset_working_config();
    // The reset site is made uploadable and copied, so what the download leaves can be compared
    // with it afterwards.
    testsupport::make_uploadable(cfg);
    const auto site = std::make_unique<config::WorkingConfig>(cfg);
    Fault f;
    f.kind = Fault::Kind::nak;
    f.command = c.command;
    f.skip = c.skip;
    device.model().inject(f);
    device.model().clear_requests();
    // The save count is reset so the single save of the download is counted alone.
    window.saves = 0;
    query_config({c.title});

    ASSERT_EQ(titles(), std::vector<std::string>{c.title});
    EXPECT_NE(messages()[0].second.find("Command Payload Error"), std::string::npos);
    EXPECT_NE(messages()[0].second.find("Error Retrieving"), std::string::npos) << "it says which block";
    // Each record in kept must still equal the site copy.
    expect_same_records(c.kept, *site, cfg);
    EXPECT_EQ(modified_records(cfg) & c.kept, 0u) << "records not read keep their flags";
    EXPECT_TRUE(cfg.system.modified) << "what was read stays read";
    // The system record was read before the refusal, so it now differs from the site copy.
    EXPECT_EQ(differing_records(*site, cfg) & transfer::rec_system, transfer::rec_system);
    const auto log = commands();
    EXPECT_EQ(sent(log, c.next), !c.aborts);
    EXPECT_EQ(log.back(), coms::CMD_LOGOFF);
    EXPECT_EQ(window.saves, 1) << "what was read is saved";
}

// ABORT while a block's reply is awaited ends that exchange: the operator's stop, not a device failure.
TEST_F(TransferTest, AbortDuringADownloadExchangeIsNoFailure)
{
    select(Via::tcp);
    Fault f;
    f.kind = Fault::Kind::delay;
    f.command = 0x50010; // the counties
    // 3000 ms of delay keeps the counties' reply outstanding long enough for ABORT to land during
    // the exchange.
    f.delay_ms = 3000;
    device.model().inject(f);
    QTimer press; // ABORT, once the counties are asked for
    // The request log is polled every 5 ms. ABORT is pressed as soon as the counties request
    // appears, and the timer then stops.
    QObject::connect(&press, &QTimer::timeout, [&] {
        for (const auto& r : device.model().requests())
            if (r.command == 0x50010) {
                window.abort = 1;
                press.stop();
            }
    });
    press.start(5);
    query_config();
    EXPECT_TRUE(messages().empty());
    // The log-off does not wait for a device still busy with the block: it
    // reads the log-off once it is done.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // This waits up to 20 s of real time for the logoff, which the device only reads after the
    // delayed block.
    while (requests_of(coms::CMD_LOGOFF) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto log = commands();
    EXPECT_FALSE(sent(log, 0x50011)) << "nothing after the block ABORT came in";
    EXPECT_EQ(log.back(), coms::CMD_LOGOFF);
    EXPECT_EQ(window.abort, 0);
}

// ABORT against a device that has stopped answering, its log-off included:
// the log-off goes once and the road closes within a second and a half.
TEST_F(TransferTest, AbortAgainstASilentDeviceLogsOffOnceWithoutTheLongWait)
{
    struct Case {
        const char* name;
        bool query;
        uint32_t silent_block;
    };
    // In each case, one block of the query or of the upload is silenced along with the logoff.
    const Case cases[] = {{"query", true, 0x50010}, {"program", false, 0x4000b}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.model().clear_requests();
        device.model().clear_faults();
        fill_rich_config(config::working_config());
        select(Via::tcp);
        // Both the block and the logoff stay silent for every request.
        for (const uint32_t command : {c.silent_block, coms::CMD_LOGOFF}) {
            Fault silent;
            silent.kind = Fault::Kind::silence;
            silent.command = command;
            silent.times = -1;
            device.model().inject(silent);
        }
        // ABORT is pressed when the silenced block's request reaches the device, and since()
        // measures how long the operation lasted after that.
        press_abort_at([&c](const simdevice::Request& r) { return r.command == c.silent_block; });
        if (c.query)
            query_config();
        else
            transfer.click_program_config();
        ASSERT_TRUE(abort_press.pressed);
        EXPECT_LT(abort_press.since(), std::chrono::milliseconds(1500));
        EXPECT_TRUE(messages().empty());
        EXPECT_EQ(requests_of(coms::CMD_LOGOFF), 1u);
        EXPECT_FALSE(window.dialog);
        EXPECT_TRUE(window.pages);
        // The sessions are cleared so the next case logs on with none open; the comma gives
        // with_state a value to return.
        device.model().with_state([](simdevice::DeviceState& s) { return s.sessions.clear(), 0; });
    }
}

// Rows that go on keep only the refused list, such as the servers or the IP switches. Rows that
// stop keep more records than the refused one, and the block after it is never asked for.
const DownloadFailure kDownloadFailures[] = {
    {"counties", 0x50010, 0, kNetworkRecords | transfer::rec_counties | transfer::rec_users, true, 0x50011,
     "Get County Configuration Failed"},
    {"second_user_page", 0x50011, 1, kNetworkRecords | transfer::rec_users, true, 0xe0008,
     "Get User Account Configuration Failed"},
    // A later pass of a list leaves the list as it was and the download goes on;
    // the server list is one list across its three blocks.
    {"second_eac_pass", 0xe0002, 1, transfer::rec_servers, false, 0xe000d,
     "Get EAC/Evertz Server Configuration Failed"},
    {"splicers", 0xe0010, 0, transfer::rec_servers, false, 0xe000f, "Get DCM Splicer Configuration Failed"},
    {"middleware", 0xe000f, 0, transfer::rec_servers, false, 0xe000d,
     "Get Middleware Server Configuration Failed"},
    {"second_switch_page", 0xe0003, 1, transfer::rec_ipdevs, false, 0x30002, "Get IP Switch Configuration Failed"},
    {"third_scte18_page", 0xe000d, 2, transfer::rec_scte18 | transfer::rec_ipdevs | transfer::rec_snmp, true, 0xe0004,
     "Get SCTE-18 Configuration Failed"},
    {"second_overlay_page", 0xe000b, 1, transfer::rec_lumen | transfer::rec_servers, true, 0xe0002,
     "Get Lumenpane Configuration Failed"},
};

// A site that holds servers of its own (with a hole, more than the device
// keeps): a refusal anywhere in the server list leaves that list byte for byte
// as it was, and the rest of the download is read and saved.
TEST_F(TransferTest, RefusedServerBlocksLeaveTheSitesListAsItWas)
{
    struct Case {
        const char* name;
        // A command of 0 injects no fault, which gives the baseline case.
        uint32_t command; // 0: nothing refused
        int skip;
        std::vector<std::string> titles;
    } const cases[] = {
        {"second EAC pass", 0xe0002, 1, {"Get EAC/Evertz Server Configuration Failed"}},
        {"splicers", 0xe0010, 0, {"Get DCM Splicer Configuration Failed"}},
        {"middleware", 0xe000f, 0, {"Get Middleware Server Configuration Failed"}},
        {"nothing refused", 0, 0, {}},
    };
    fill_rich_config(config::working_config());
    select(Via::tcp);
    // The rich config is uploaded once before all the cases, so the device holds the lists that
    // are read back.
    transfer.click_program_config();
    ASSERT_TRUE(messages().empty());
    for (const Case& c : cases) {
        config::reset_working_config();
        auto& cfg = config::working_config();
        // The site is the rich config itself, copied before the download changes it.
        fill_rich_config(cfg);
        const auto site = std::make_unique<config::WorkingConfig>(cfg);
        if (c.command != 0) {
            Fault f;
            f.kind = Fault::Kind::nak;
            f.command = c.command;
            f.skip = c.skip;
            device.model().inject(f);
        }
        device.model().clear_requests();
        prompts.clear_calls();
        window.saves = 0;
        query_config(c.titles);

        EXPECT_EQ(titles(), c.titles) << c.name;
        // Block 0xe000d is asked for in every case, so no server refusal stops the download.
        EXPECT_TRUE(sent(commands(), 0xe000d)) << c.name << ": the download goes on";
        EXPECT_EQ(window.saves, 1) << c.name;
        if (c.command != 0) {
            expect_same_records(transfer::rec_servers, *site, cfg);
            EXPECT_FALSE(cfg.dvs168.modified) << c.name;
        } else {
            // With nothing refused, the servers match canonical(*site) rather than the raw copy,
            // and the list is marked modified.
            expect_same_records(transfer::rec_servers, *canonical(*site), cfg);
            EXPECT_TRUE(cfg.dvs168.modified);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Download, DownloadFailures, ::testing::ValuesIn(kDownloadFailures),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace linktest

namespace linktest {
namespace {

// The older network reply replaces the board's settings and resets its lists;
// when it fails, nothing of the board changes.
TEST_F(TransferTest, OlderNetworkFormResetsTheBoardOnlyWhenItWasRead)
{
    // The first pass refuses the older network block and the second lets it be read.
    for (const bool fails : {true, false}) {
        config::reset_working_config();
        auto& cfg = config::working_config();
        fill_rich_config(cfg);
        eas_config::set_defaults(cfg.events.rec, 60); // older firmware knows no code of its own
        // The current profile takes the upload that puts the rich config on the device first.
        device.model().with_state([](simdevice::DeviceState& s) { s.profile = simdevice::Profile::current; });
        board(0x60061, 0x30010, 2);
        select(Via::serial);
        prompts.clear_calls();
        transfer.click_program_config();
        ASSERT_TRUE(messages().empty());

        device.model().with_state([](simdevice::DeviceState& s) { s.profile = simdevice::Profile::older_binary; });
        // The device then turns older, and these board values make the connect show two version
        // notes before the download.
        board(0x6005C, 0x10020, 2);
        if (fails) {
            Fault refuse;
            refuse.kind = Fault::Kind::nak;
            // Block 0xe0004 is the older network request that this pass refuses.
            refuse.command = 0xe0004;
            device.model().inject(refuse);
        }
        const auto site = std::make_unique<config::WorkingConfig>(cfg);
        device.model().clear_requests();
        // The connect's notes on the firmware come first.
        const std::vector<std::string> notes{"QuorDECK Version Error", "QuorLAN Version Error"};
        std::vector<std::string> expected = notes;
        if (fails)
            expected.push_back("Get Network Configuration Failed");
        query_config(expected);
        EXPECT_EQ(titles(), expected);
        auto shown = messages();
        // The connect's version notes are dropped, leaving only what the download itself showed.
        std::erase_if(shown,
                      [&](const auto& m) { return std::find(notes.begin(), notes.end(), m.first) != notes.end(); });

        const auto requests = device.model().requests();
        const auto older = std::find_if(requests.begin(), requests.end(),
                                        [](const simdevice::Request& r) { return r.command == 0xe0004; });
        ASSERT_NE(older, requests.end());
        // The older network request carries argument 0 and four zero bytes.
        EXPECT_EQ(older->argument, 0);
        EXPECT_EQ(older->payload, simdevice::Bytes(4, 0));
        const uint32_t board_records = kNetworkRecords;
        if (fails) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].first, "Get Network Configuration Failed");
            // When the block is refused, the board records equal the site copy and none of them is
            // flagged modified.
            expect_same_records(board_records, *site, cfg);
            EXPECT_EQ(modified_records(cfg) & board_records, 0u);
        } else {
            EXPECT_TRUE(shown.empty()) << shown.front().second;
            // When it is read, every board record is flagged modified, the address is the
            // device's, and the overlay and server lists are emptied.
            EXPECT_EQ(modified_records(cfg) & board_records, board_records);
            const uint32_t address = cfg.nic.rec.network.address, overlays = cfg.lumen.rec.count,
                           servers = cfg.dvs168.rec.count;
            EXPECT_EQ(address, ip(192, 168, 10, 50));
            EXPECT_EQ(overlays, 0u);
            EXPECT_EQ(servers, 0u);
        }
        prompts.clear_calls();
        // The link is disconnected so the next pass starts from a closed link.
        link.click_disconnect();
    }
}

} // namespace
} // namespace linktest
