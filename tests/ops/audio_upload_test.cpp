// Uploading converted audio into a section: blocks by offset, the caps and
// refusals, the busy answer, ABORT, and the end block on every way out.
#include "ops_fixture.h"

#include "ops/audio.h"
#include "ops/audio_texts.h"

#include <chrono>

namespace opstest {
namespace {

using platform::PromptAnswer;

// Data and end blocks are both CMD_AUDIO_UPLOAD_DATA requests, told apart by payload byte 3 (0 for
// data, 1 for end). A payload of three bytes or fewer counts as neither.
class AudioUpload : public OpsTest {
public:
    size_t data_blocks()
    {
        size_t n = 0;
        for (const auto& r : requests_for(coms::CMD_AUDIO_UPLOAD_DATA))
            n += r.payload.size() > 3 && r.payload[3] == 0;
        return n;
    }
    size_t end_blocks()
    {
        size_t n = 0;
        for (const auto& r : requests_for(coms::CMD_AUDIO_UPLOAD_DATA))
            n += r.payload.size() > 3 && r.payload[3] == 1;
        return n;
    }
    // Every way out must leave the window on its pages with no dialog or panel, the link
    // disconnected, and no logon sent: uploads never log on.
    void expect_road_closed()
    {
        EXPECT_TRUE(window.pages);
        EXPECT_FALSE(window.dialog);
        EXPECT_FALSE(window.panel);
        EXPECT_FALSE(link.state.connected);
        EXPECT_EQ(requests_of(coms::CMD_LOGON), 0u);
    }
};

// Only whole blocks are stored, so section item+1 holds blocks × kUploadBlockData bytes. The
// progress maximum is min(bytes, cap) / 2640 + 2: 32000 / 2640 = 12 gives 14. For item 1 the cap
// of 960000 gives 363, the same as its block count.
TEST_F(AudioUpload, WholeBlocksLandByOffset)
{
    struct Case {
        size_t bytes;
        int section_item;
        size_t blocks;
    };
    const Case cases[] = {{32000, 0, 12}, {1000000, 1, 363}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        device.model().clear_requests();
        const Bytes raw = pattern(c.bytes);
        converter_giving(raw);
        operator_picks_wav();
        qdeck::click_upload_audio(link, window, c.section_item);
        EXPECT_EQ(data_blocks(), c.blocks);
        EXPECT_EQ(end_blocks(), 1u);
        const Bytes stored = audio().sections[c.section_item + 1];
        EXPECT_EQ(stored, Bytes(raw.begin(), raw.begin() + std::ptrdiff_t(c.blocks * qdeck::kUploadBlockData)));
        EXPECT_EQ(window.progress_max, int(std::min<size_t>(c.bytes, c.section_item == 0 ? 1920000 : 960000) / 2640 + 2));
        EXPECT_EQ(window.progress, window.progress_max); // each block stepped it, the end block filled it
        expect_road_closed();
    }
}

// 31999 bytes, one short of the smallest upload above, is refused with no TCP connection made.
TEST_F(AudioUpload, ShortFileIsRefusedBeforeConnecting)
{
    converter_giving(pattern(31999));
    operator_picks_wav();
    prompts.expect_message(PromptAnswer::ok, {}, audio_text::kInvalidAudioData);
    qdeck::click_upload_audio(link, window, 0);
    EXPECT_EQ(device.tcp_connections(), 0);
    EXPECT_TRUE(window.pages);
}

// The firmware is read only after connecting, so a connection happens but no upload start is sent.
TEST_F(AudioUpload, OlderFirmwareIsRefusedAfterConnect)
{
    device.model().with_state([](simdevice::DeviceState& s) { return s.board.main_version = 0x6FFFF; });
    converter_giving(pattern(32000));
    operator_picks_wav();
    prompts.expect_message(PromptAnswer::ok, {}, audio_text::kUploadUnsupported);
    qdeck::click_upload_audio(link, window, 0);
    EXPECT_GE(device.tcp_connections(), 1);
    EXPECT_EQ(requests_of(coms::CMD_AUDIO_UPLOAD_START), 0u);
    expect_road_closed();
}

// With one busy reply, the first block goes twice and then the rest follow: 13 requests, 12
// blocks, and 31680 = 12 × 2640 bytes stored. With two busy replies, the upload stops after 2
// requests. The end block goes out either way.
TEST_F(AudioUpload, BusyBlockGoesOnceMore)
{
    // Once busy: the block goes again and lands; twice: the upload stops there.
    for (int busy : {1, 2}) {
        SCOPED_TRACE(busy);
        device.model().clear_requests();
        set_audio([&](simdevice::AudioState& a) { a.busy_replies = busy; });
        const Bytes raw = pattern(32000);
        converter_giving(raw);
        operator_picks_wav();
        if (busy == 2)
            prompts.expect_message(PromptAnswer::ok, {}, audio_text::kUploadDataFailed);
        qdeck::click_upload_audio(link, window, 0);
        EXPECT_EQ(data_blocks(), busy == 1 ? 13u : 2u);
        EXPECT_EQ(end_blocks(), 1u);
        if (busy == 1) {
            EXPECT_EQ(audio().sections[1], Bytes(raw.begin(), raw.begin() + 31680));
        }
        expect_road_closed();
    }
}

// Abort is raised when progress reaches 5, and only 4 data blocks went out. The end block is still
// sent, and the abort flag is reset to 0.
TEST_F(AudioUpload, AbortStillSendsTheEndBlock)
{
    converter_giving(pattern(100000));
    operator_picks_wav();
    window.on_progress = [&](int position) {
        if (position == 5)
            window.abort = 1;
    };
    prompts.expect_message(PromptAnswer::ok, {}, audio_text::kUploadAborted);
    qdeck::click_upload_audio(link, window, 0);
    EXPECT_EQ(data_blocks(), 4u);
    EXPECT_EQ(end_blocks(), 1u);
    EXPECT_EQ(window.abort, 0);
    expect_road_closed();
}

TEST_F(AudioUpload, AbortEndsTheWaitForASilentDeviceAtOnce)
{
    converter_giving(pattern(100000));
    operator_picks_wav();
    simdevice::Fault silent;
    silent.kind = simdevice::Fault::Kind::silence;
    silent.command = coms::CMD_AUDIO_UPLOAD_DATA;
    silent.skip = 2; // two blocks go in, then the device says nothing more
    silent.times = -1;
    device.model().inject(silent);
    // Stays at the clock's epoch unless the timer fires, so the elapsed check below also fails if
    // abort is never pressed.
    std::chrono::steady_clock::time_point pressed{};
    bool armed = false;
    // Arms the abort once, 300 ms after progress reaches 4, while the device holds back its answer
    // to the third block.
    window.on_progress = [&](int position) {
        if (position < 4 || armed)
            return;
        armed = true;
        later(300, [&] {
            pressed = std::chrono::steady_clock::now();
            window.abort = 1;
        });
    };
    prompts.expect_message(PromptAnswer::ok, {}, audio_text::kUploadAborted);
    qdeck::click_upload_audio(link, window, 0);
    // The upload must return within a second of the press instead of waiting out the silent
    // device.
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(1));
    EXPECT_EQ(data_blocks(), 3u);
    EXPECT_EQ(end_blocks(), 1u);
    EXPECT_EQ(window.abort, 0);
    expect_road_closed();
}

// With no TCP link, the upload is refused before any connection.
TEST_F(AudioUpload, OnlyOverEthernet)
{
    link.state.tcp_link = false;
    prompts.expect_message(PromptAnswer::ok, {}, audio_text::kUploadOnlyEthernet);
    qdeck::click_upload_audio(link, window, 0);
    EXPECT_EQ(device.tcp_connections(), 0);
}

} // namespace
} // namespace opstest
