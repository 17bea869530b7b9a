// The WAV conversion with the real sox: the duration rules and their questions,
// the raw format, awkward paths, and a converter missing or failing.
#include "ops_fixture.h"

#include "ops/audio.h"
#include "ops/audio_texts.h"

#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sys/types.h>
#include <thread>

namespace opstest {
namespace {

using platform::PromptAnswer;

class WavConversion : public OpsTest {};

TEST_F(WavConversion, DurationRulesAndTheirQuestions)
{
    struct Case {
        double seconds;
        int section_item;
        bool error_box;
        bool asks;
        PromptAnswer answer;
        bool converted;
    };
    // Traced from the rows: item 0 refuses 2 s and 600 s, converts 3 to 120 s without a question
    // and asks from 121 s; items 2 and 3 convert 60 s without a question and ask at 61 s; a cancel
    // on the question converts nothing.
    const Case cases[] = {
        {2, 0, true, false, PromptAnswer::ok, false},
        {3, 0, false, false, PromptAnswer::ok, true},
        {599, 0, false, true, PromptAnswer::ok, true},
        {600, 0, true, false, PromptAnswer::ok, false},
        {61, 2, false, true, PromptAnswer::ok, true},
        {61, 2, false, true, PromptAnswer::cancel, false},
        {60, 3, false, false, PromptAnswer::ok, true},
        {120, 0, false, false, PromptAnswer::ok, true},
        {121, 0, false, true, PromptAnswer::ok, true},
        {121, -1, false, true, PromptAnswer::cancel, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s, item " << c.section_item);
        // Names come from the whole seconds, so the two 61 s rows and the two 121 s rows reuse one
        // file, which write_wav writes again.
        std::string name = std::to_string(int(c.seconds));
        name.append(" s.wav");
        const std::string wav = home.file(name);
        write_wav(wav, c.seconds);
        prompts.expect_open_file(wav, audio_text::kWavDialogTitle);
        if (c.error_box)
            prompts.expect_message(PromptAnswer::ok, audio_text::kWavErrorTitle, audio_text::kWavError);
        if (c.asks)
            prompts.expect_message(c.answer, audio_text::kTruncatedTitle,
                                   c.section_item >= 1 ? "User Audio File" : "EAS Audio File");
        const qdeck::ConvertedAudio out = qdeck::convert_wav_to_raw(c.section_item);
        EXPECT_EQ(out.wav, wav);
        EXPECT_EQ(!out.raw.empty(), c.converted);
        if (c.converted) {
            EXPECT_EQ(out.raw, home.file("sox/eas_audio.raw"));
            // The raw output holds 16000 bytes a second whether or not the question was asked: 599
            // s gives 9584000 bytes.
            EXPECT_EQ(std::filesystem::file_size(out.raw), uintmax_t(c.seconds * 16000));
        }
        // Every expected open or message prompt was consumed by this row, so none carries into the
        // next.
        EXPECT_EQ(prompts.pending(), 0u);
    }
}

TEST_F(WavConversion, CancelledDialogConvertsNothing)
{
    // An empty path from the open dialog is how the operator's cancel reaches the conversion.
    prompts.expect_open_file("", audio_text::kWavDialogTitle);
    EXPECT_TRUE(qdeck::convert_wav_to_raw(0).raw.empty());
}

TEST_F(WavConversion, WavWithoutByteRateIsRefused)
{
    const std::string wav = home.file("zero.wav");
    write_wav(wav, 4);
    Bytes b = read_bytes(wav);
    // Zeroing offsets 28 to 31 of the header must get the file refused with the WAV error box.
    std::fill(b.begin() + 28, b.begin() + 32, 0); // the byte rate
    write_bytes(wav, b);
    prompts.expect_open_file(wav);
    prompts.expect_message(PromptAnswer::ok, audio_text::kWavErrorTitle, audio_text::kWavError);
    EXPECT_TRUE(qdeck::convert_wav_to_raw(0).raw.empty());
}

TEST_F(WavConversion, StereoToneBecomesBigEndianMonoAt8k)
{
    const std::string wav = home.file("tone.wav");
    write_wav(wav, 1, 44100, 2, 16, 0x1234);
    // run_converter takes the path directly, without the open dialog, and here returns the raw
    // file's path.
    const std::string raw = qdeck::run_converter(wav);
    ASSERT_FALSE(raw.empty());
    const Bytes b = read_bytes(raw);
    // One second of stereo 16-bit 44.1 kHz becomes 16000 bytes, that is 8000 mono samples of 2
    // bytes.
    ASSERT_EQ(b.size(), 16000u);
    // A steady level survives the resampling; read big-endian it is the level written.
    const int sample = int16_t(uint16_t(b[8000] << 8 | b[8001]));
    EXPECT_NEAR(sample, 0x1234, 4);
}

TEST_F(WavConversion, PathWithBlanksAndQuote)
{
    std::filesystem::create_directories(home.file("my sounds"));
    const std::string wav = home.file("my sounds/the \"alert\" tone.wav");
    write_wav(wav, 3);
    prompts.expect_open_file(wav);
    EXPECT_EQ(qdeck::convert_wav_to_raw(0).raw, home.file("sox/eas_audio.raw"));
}

TEST_F(WavConversion, MissingAndFailingConverters)
{
    const std::string wav = home.file("ok.wav");
    write_wav(wav, 3);
    {
        // Nothing in sox/ and nothing on PATH.
        const std::string path = std::getenv("PATH");
        std::filesystem::create_directories(home.file("empty"));
        // This test has created no sox folder, so emptying PATH leaves no converter to find.
        setenv("PATH", home.file("empty").c_str(), 1);
        prompts.expect_open_file(wav);
        prompts.expect_message(PromptAnswer::ok, audio_text::kConverterMissingTitle, audio_text::kConverterMissing);
        const bool converted = !qdeck::convert_wav_to_raw(0).raw.empty();
        setenv("PATH", path.c_str(), 1);
        EXPECT_FALSE(converted);
    }
    // A converter in sox/ comes first, and one that fails leaves no raw file.
    write_bytes(home.file("sox/eas_audio.raw"), Bytes(40000, 1)); // from an earlier run: must not count
    // A script in sox/ that exits with 3 must be found before PATH and reported as a failed
    // conversion.
    write_script("#!/bin/sh\nexit 3\n");
    prompts.expect_open_file(wav);
    prompts.expect_message(PromptAnswer::ok, audio_text::kConvertFailedTitle, audio_text::kConvertFailed);
    EXPECT_TRUE(qdeck::convert_wav_to_raw(0).raw.empty());
}

TEST_F(WavConversion, OnlyAConverterThatEndsWellConverts)
{
    const std::string wav = home.file("ok.wav");
    write_wav(wav, 3);
    struct Case {
        const char* name;
        const char* script;
        bool converted;
    };
    // All four scripts write the same 32000 bytes; only the one that exits with 0 counts, whatever
    // output it leaves behind.
    const Case cases[] = {
        {"exit 0", "#!/bin/sh\nhead -c 32000 /dev/zero > eas_audio.raw\nexit 0\n", true},
        {"an error code after writing", "#!/bin/sh\nhead -c 32000 /dev/zero > eas_audio.raw\nexit 2\n", false},
        {"a crash after writing", "#!/bin/sh\nhead -c 32000 /dev/zero > eas_audio.raw\nkill -SEGV $$\n", false},
        {"killed after writing", "#!/bin/sh\nhead -c 32000 /dev/zero > eas_audio.raw\nkill -KILL $$\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_script(c.script);
        prompts.expect_open_file(wav);
        if (!c.converted)
            prompts.expect_message(PromptAnswer::ok, audio_text::kConvertFailedTitle, audio_text::kConvertFailed);
        EXPECT_EQ(!qdeck::convert_wav_to_raw(0).raw.empty(), c.converted);
        EXPECT_EQ(prompts.pending(), 0u);
    }
}

TEST_F(WavConversion, CancelEndsAHangingConverterAndItsHelpers)
{
    const std::string wav = home.file("ok.wav");
    write_wav(wav, 3);
    // The helper it starts writes its pid and hangs; so does the converter.
    const std::string helper_pid = home.file("helper.pid");
    // The script backgrounds a 600 s sleep, records its pid, writes 32000 bytes and then waits on
    // the sleep, so neither process ends by itself.
    write_script("#!/bin/sh\nsleep 600 &\necho $! > '" + helper_pid + "'\nhead -c 32000 /dev/zero > eas_audio.raw\nwait\n");
    prompts.expect_open_file(wav);
    // The cancel comes once the helper runs and the converter has written its
    // output, however long a busy machine takes to get them there.
    bool cancel = false;
    QTimer look;
    const auto size_of = [](const std::string& file) {
        std::error_code e;
        const auto n = std::filesystem::file_size(file, e);
        return e ? 0 : n;
    };
    // Polled every 20 ms; once true, cancel stays true, and convert_wav_to_raw reads it through
    // the callable passed below.
    QObject::connect(&look, &QTimer::timeout, [&] {
        cancel = cancel || (size_of(helper_pid) > 0 && size_of(home.file("sox/eas_audio.raw")) == 32000);
    });
    look.start(20);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(qdeck::convert_wav_to_raw(0, [&] { return cancel; }).raw.empty());
    // A cancelled conversion takes under 5 s and removes the raw file it had written.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_FALSE(std::filesystem::exists(home.file("sox/eas_audio.raw")));
    std::ifstream in(helper_pid);
    pid_t pid = 0;
    ASSERT_TRUE(in >> pid);
    // A grandchild dies asynchronously after the signal, and its reaping is up
    // to init: give it a moment, then it is gone or at most a zombie.
    const auto stopped = [pid] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            return true;
        // The state letter follows the last ')' and a space, since the command name in parentheses
        // may itself contain ')'; Z is a zombie and X dead, and a missing stat file means the
        // process is gone.
        const size_t close = line.rfind(')');
        return close != std::string::npos && line.size() > close + 2 &&
               (line[close + 2] == 'Z' || line[close + 2] == 'X');
    };
    // Polls up to 200 times at 10 ms, two seconds in all, before the final check.
    for (int i = 0; i < 200 && !stopped(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(stopped());
}

} // namespace
} // namespace opstest
