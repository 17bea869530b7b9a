// The network board's audio: recording a converted file into it, playing it
// back, and the debug page's queries.
#include "ops_fixture.h"

#include "ops/audio.h"
#include "ops/audio_texts.h"
#include "support/stepping_clock.h"

namespace opstest {
namespace {

using platform::PromptAnswer;

class NicAudio : public OpsTest {};

TEST_F(NicAudio, RecordsEveryFullBlockThenPlaysIt)
{
    const Bytes raw = pattern(33000);
    converter_giving(raw);
    operator_picks_wav();
    // 33000 bytes is ten full blocks of 3200 plus 1000; only 32000 are recorded, yet the play
    // request carries the file's size less 2, which is 32998.
    qdeck::nic_audio_record(link, window, 0);
    const auto a = audio();
    EXPECT_EQ(a.nic_recorded, Bytes(raw.begin(), raw.begin() + 32000)); // ten blocks; the rest is no block
    EXPECT_FALSE(a.nic_recording);
    EXPECT_EQ(a.nic_plays, std::vector<uint32_t>{33000 - 2});
    // No logon request: recording and playing go without a session, and the link is still let go
    // at the end.
    EXPECT_EQ(requests_of(coms::CMD_LOGON), 0u);
    EXPECT_TRUE(window.pages);
    EXPECT_FALSE(window.dialog);
    EXPECT_FALSE(link.state.connected);
}

TEST_F(NicAudio, AbortStopsTheRecordingWithoutPlaying)
{
    converter_giving(pattern(64000));
    operator_picks_wav();
    // Setting abort when progress reaches 4 leaves exactly four blocks recorded.
    window.on_progress = [&](int position) {
        if (position == 4)
            window.abort = 1;
    };
    prompts.expect_message(PromptAnswer::ok, {}, audio_text::kUploadAborted);
    qdeck::nic_audio_record(link, window, 0);
    const auto a = audio();
    EXPECT_EQ(a.nic_recorded.size(), 4u * 3200);
    EXPECT_FALSE(a.nic_recording); // "sTOp" went
    EXPECT_TRUE(a.nic_plays.empty());
    EXPECT_TRUE(window.pages);
    EXPECT_FALSE(window.dialog);
}

TEST_F(NicAudio, ShortFileIsNoFile)
{
    // One byte under the 32000 of ten blocks: refused before any TCP connection is made.
    converter_giving(pattern(31999));
    operator_picks_wav();
    prompts.expect_message(PromptAnswer::ok, {}, audio_text::kInvalidAudioFile);
    qdeck::nic_audio_record(link, window, 0);
    EXPECT_EQ(device.tcp_connections(), 0);
    EXPECT_TRUE(window.pages);
    EXPECT_FALSE(window.dialog);
}

TEST_F(NicAudio, PlayAndQueries)
{
    // 480000 is the play's argument here, and the same length the queries below report.
    qdeck::nic_audio_play(link, window);
    EXPECT_EQ(audio().nic_plays, std::vector<uint32_t>{480000});
    EXPECT_FALSE(link.state.connected); // let go like every operation

    struct Case {
        int item;
        std::string entered;
        std::string line;
    };
    // The line echoes the file number entered, while the request uses the substitute: the play of
    // 5 is recorded as file 0 in nic_file_plays below.
    const Case cases[] = {
        {1, "1", "Query NIC Audio File Length: File = 1; Status = 480000"},
        {1, "9", "Query NIC Audio File Length: File = 9; Status = 480000"}, // outside 1..5: file 1
        {2, "2", "Query NIC Audio Buffer Available: File = 2; Status = 960000"},
        {0, "3", "Play NIC Audio File: File = 3; Status = 1"},
        {0, "5", "Play NIC Audio File: File = 5; Status = 1"}, // outside 0..3: file 0
        {1, "4", "Query NIC Audio File Length: File = 4; Status = 4294967294"}, // -2 as sent
    };
    for (const Case& c : cases) {
        qdeck::nic_audio_query(link, window, c.item, c.entered);
        ASSERT_FALSE(window.lines.empty());
        EXPECT_EQ(window.lines.back(), c.line);
    }
    EXPECT_EQ(audio().nic_file_plays, (std::vector<uint32_t>{3, 0}));
    // Each query logs on and off, so the two counts match.
    EXPECT_EQ(requests_of(coms::CMD_LOGON), requests_of(coms::CMD_LOGOFF));
}

TEST_F(NicAudio, QueryOfASilentBoardReadsMinusOne)
{
    testsupport::SteppingClock clock;
    const platform::ScopedClock installed(clock);
    simdevice::Fault silent;
    silent.kind = simdevice::Fault::Kind::silence;
    silent.command = coms::CMD_NIC_AUDIO_LENGTH;
    silent.times = -1;
    device.model().inject(silent);
    later(200, [&] { clock.jump(60000); }); // past the reply's time-out, its resend included
    // With every length query unanswered, the status shows -1 read as unsigned, 4294967295, and no
    // dialog stays open.
    qdeck::nic_audio_query(link, window, 1, "2");
    ASSERT_FALSE(window.lines.empty());
    EXPECT_EQ(window.lines.back(), "Query NIC Audio File Length: File = 2; Status = 4294967295");
    EXPECT_FALSE(window.dialog);
}

} // namespace
} // namespace opstest
