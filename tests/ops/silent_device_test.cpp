// Operations against a device that stops answering part-way: ABORT ends them
// at once at any step, a log-off to a silent device is short, and what the
// operator is told is the silence, not a guess.
#include "ops_fixture.h"

#include "ops/audio.h"
#include "ops/audio_texts.h"
#include "ops/cap_alert.h"
#include "ops/event_log.h"
#include "support/stepping_clock.h"
#include "util/quor_utils_text.h"

#include <QMetaObject>
#include <chrono>

namespace opstest {
namespace {

using platform::PromptAnswer;
using simdevice::Fault;
using std::chrono::milliseconds;

constexpr uint32_t kStamp = 800000000;
const char* const kNoReplyText = "No Reply from Encoder/Decoder Error";

class SilentDevice : public OpsTest {
public:
    SilentDevice() { std::filesystem::create_directories(home.file("Logs")); }

    // Each request for which `when` holds makes the clock jump past any
    // time-out, on the window's thread: a wait for it falls due at once.
    void time_out_at_once(std::function<bool(const simdevice::Request&)> when)
    {
        device.model().set_observer([this, when = std::move(when)](const simdevice::Request& r,
                                                                   const simdevice::Reply&) {
            if (when(r))
                QMetaObject::invokeMethod(&timer_owner, [this] { clock.jump(qdeck::kMaxTimeoutMs); },
                                          Qt::QueuedConnection);
        });
    }

    void set_log(int records)
    {
        device.model().with_state([&](simdevice::DeviceState& s) {
            s.event_log.records.clear();
            for (int i = 1; i <= records; ++i)
                s.event_log.records.push_back({51, kStamp + uint32_t(i), "record " + std::to_string(i), {}});
            return 0;
        });
    }
    event_log::Outcome get_log()
    {
        event_log::DownloadRequest request;
        request.log_file = home.file("Logs/site.log");
        request.now = [] { return std::string("2026-12-12 10:00:00"); };
        return event_log::EventLog(link, window).download(request);
    }
    std::string log_text()
    {
        std::ifstream in(home.file("Logs/site.log"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    void expect_road_closed()
    {
        EXPECT_TRUE(window.pages);
        EXPECT_FALSE(window.dialog);
        EXPECT_FALSE(window.panel);
        EXPECT_EQ(window.abort, 0);
        EXPECT_FALSE(link.operation_running());
    }

    testsupport::SteppingClock clock;
    platform::ScopedClock clock_in_use{clock};
};

// "Get Log" against a device silent after its second request (the ping and
// the device information of the connect): ABORT is on show while the log's
// first queries wait, and ends the download at once as the operator's stop.
TEST_F(SilentDevice, AbortEndsAGetLogWhoseFirstQueriesGetNoReply)
{
    set_log(5);
    silent_after(2);
    press_abort_at_request(3);
    prompts.expect_message(PromptAnswer::ok, {}, event_log::text::kAborted);
    EXPECT_EQ(get_log(), event_log::Outcome::aborted);
    ASSERT_TRUE(abort_press.pressed);
    EXPECT_LT(abort_press.since(), milliseconds(1500));
    EXPECT_TRUE(abort_press.offered);
    EXPECT_TRUE(requests_for(coms::CMD_LOG_TEXT).empty());
    expect_road_closed();
}

// The CAP alert's message gets no reply and neither does the log-off: after
// ABORT the log-off goes once and waits no longer than half a second.
TEST_F(SilentDevice, AbortDuringTheCapMessageLogsOffOnceAndShortly)
{
    qdeck::CapSend send;
    send.alert = {"ZCZC-EAS-RWT-018000+0015-3461200-CAP SOFT-", "WXYZ", "English alert text", "Texto", false, false};
    for (const uint32_t command : {coms::CMD_CAP_MESSAGE, coms::CMD_LOGOFF}) {
        Fault silent;
        silent.kind = Fault::Kind::silence;
        silent.command = command;
        silent.times = -1;
        device.model().inject(silent);
    }
    press_abort_at([](const simdevice::Request& r) { return r.command == coms::CMD_CAP_MESSAGE; });
    prompts.expect_message(PromptAnswer::ok); // the CAP alert's own word on it
    qdeck::click_send_cap_msg(link, window, send);
    ASSERT_TRUE(abort_press.pressed);
    EXPECT_LT(abort_press.since(), milliseconds(1500));
    EXPECT_EQ(requests_of(coms::CMD_LOGON), 1u);
    EXPECT_EQ(requests_of(coms::CMD_LOGOFF), 1u);
    EXPECT_EQ(requests_of(coms::CMD_CAP_START), 0u);
    expect_road_closed();
}

// A device that falls silent with the link up after 14 of 20 records: the
// records received are kept with the marker after the last of them, and the
// operator is told that the log is not complete.
TEST_F(SilentDevice, ARecordDownloadCutShortBySilenceSaysTheLogIsNotComplete)
{
    set_log(20);
    Fault silent;
    silent.kind = Fault::Kind::silence;
    silent.command = coms::CMD_LOG_TEXT;
    silent.skip = 14;
    silent.times = -1;
    device.model().inject(silent);
    time_out_at_once([seen = 0](const simdevice::Request& r) mutable {
        return r.command == coms::CMD_LOG_TEXT && ++seen > 14;
    });
    prompts.expect_message(PromptAnswer::ok, event_log::text::kFailedTitle, event_log::text::kNotComplete);
    EXPECT_EQ(get_log(), event_log::Outcome::failed);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].second.find(kNoReplyText), std::string::npos) << messages()[0].second;
    EXPECT_NE(messages()[0].second.find("14 of the 20"), std::string::npos) << messages()[0].second;
    const std::string text = log_text();
    EXPECT_NE(text.find("record 14"), std::string::npos);
    EXPECT_EQ(text.find("record 15"), std::string::npos);
    EXPECT_TRUE(text.ends_with(QuorUtils::int_to_hex(kStamp + 14, 8) + ">>")) << text.substr(text.size() - 40);
    expect_road_closed();
}

// An audio upload whose device answers the connect's ping and then nothing:
// the operator is told of the silence, not of old firmware.
TEST_F(SilentDevice, AnAudioUploadToADeviceSilentAfterItsFirstReplySaysNoReply)
{
    converter_giving(pattern(100000));
    operator_picks_wav();
    silent_after(1);
    time_out_at_once([seen = 0](const simdevice::Request&) mutable { return ++seen > 1; });
    prompts.expect_message(PromptAnswer::ok, {}, kNoReplyText);
    qdeck::click_upload_audio(link, window, 0);
    EXPECT_EQ(box_texts().size(), 1u);
    EXPECT_TRUE(requests_for(coms::CMD_AUDIO_UPLOAD_START).empty());
    expect_road_closed();
}

} // namespace
} // namespace opstest
