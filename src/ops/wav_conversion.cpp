// Converting a WAV file into the device's raw audio (8 kHz, mono, signed
// 16-bit big-endian) with sox.
#include "ops/audio.h"

#include "ops/audio_texts.h"
#include "platform/data_folder.h"
#include "platform/process_run.h"
#include "platform/prompts.h"
#include "util/quor_utils_file.h"
#include "util/quor_utils_wav.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace qdeck {

namespace {

// WAVs outside 3 to 599 whole seconds are refused before any conversion.
constexpr uint32_t kShortestWav = 3, kLongestWav = 599; // seconds
// Above these lengths the operator must confirm the cut: 60 s for user sections, 120 s for the
// rest.
constexpr uint32_t kUserLimit = 60, kEasLimit = 120;

bool executable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

// Folders are tried in PATH order, skipping empty entries and any directory of that name, so the
// first executable file found wins; with PATH unset the result is empty.
std::string on_path(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && executable(folder + "/" + name) && !QuorUtils::directory_exists(folder + "/" + name))
            return folder + "/" + name;
    return {};
}

// The WAV's duration in whole seconds; 0 when it is no WAV with a byte rate.
uint32_t wav_seconds(const std::string& path)
{
    QuorUtils::FileHandle h = QuorUtils::file_open(path, QuorUtils::access_read, QuorUtils::share_read);
    if (!h)
        return 0;
    const QuorUtils::tWavInfo info = QuorUtils::read_wav_header(h);
    QuorUtils::file_close(h);
    // The division truncates, so 10.9 s reads as 10; a zero byte rate gives 0, which then fails
    // the 3 s minimum.
    return info.byte_rate == 0 ? 0 : info.data_size / info.byte_rate;
}

// Past the section's limit the operator confirms the cut.
bool accept_length(int section_item, uint32_t seconds)
{
    // Items 1 to 3 are user sections with the 60 s limit; every other item, 0 included, gets 120
    // s, and a length equal to the limit passes without asking.
    const bool user_section = section_item >= 1 && section_item <= 3;
    if (user_section && seconds > kUserLimit)
        return platform::ask_ok_cancel(audio_text::kTruncatedTitle, audio_text::kUserTruncated,
                                       platform::PromptIcon::warning);
    if (!user_section && seconds > kEasLimit)
        return platform::ask_ok_cancel(audio_text::kTruncatedTitle, audio_text::kEasTruncated,
                                       platform::PromptIcon::warning);
    return true;
}

} // namespace

std::string sox_folder() { return platform::data_path("sox"); }

std::string find_converter()
{
    // The copy in the data folder is preferred over any sox on PATH.
    const std::string own = sox_folder() + "/sox";
    if (executable(own) && !QuorUtils::directory_exists(own))
        return own;
    return on_path("sox");
}

std::vector<std::string> converter_arguments(const std::string& wav)
{
    // The output name is relative: run_converter starts sox in the sox folder and looks for the
    // file there.
    return {wav, "-t", "raw", "-e", "signed", "-b", "16", "-B", kRawAudioName, "channels", "1", "rate", "8k"};
}

ConvertedAudio convert_wav_to_raw(int section_item, const std::function<bool()>& cancelled)
{
    ConvertedAudio out;
    out.wav = platform::prompts().open_file({audio_text::kWavDialogTitle, audio_text::kWavFilter});
    // A cancelled dialog returns with raw empty, which callers take as no audio.
    if (out.wav.empty())
        return out;
    // A missing file reads as 0 seconds and so takes the error report.
    const uint32_t seconds = QuorUtils::file_exists(out.wav) ? wav_seconds(out.wav) : 0;
    if (seconds < kShortestWav || seconds > kLongestWav) {
        platform::inform(audio_text::kWavErrorTitle, audio_text::kWavError, platform::PromptIcon::error);
        return out;
    }
    if (!accept_length(section_item, seconds))
        return out;
    out.raw = run_converter(out.wav, cancelled);
    return out;
}

ConvertedAudio convert_wav_to_raw(DeviceLink& link, OperationView& view, int section_item)
{
    view.show_wait(audio_text::kConvertingAudio);
    // Reset first so that an earlier cancel cannot stop this conversion; the lambda reads the flag
    // while sox runs.
    link.state.user_cancel = false;
    return convert_wav_to_raw(section_item, [&link] { return link.state.user_cancel; });
}

std::string run_converter(const std::string& wav, const std::function<bool()>& cancelled)
{
    const std::string converter = find_converter();
    if (converter.empty()) {
        platform::inform(audio_text::kConverterMissingTitle, audio_text::kConverterMissing,
                         platform::PromptIcon::error);
        return {};
    }
    const std::string folder = sox_folder();
    const std::string raw = folder + "/" + kRawAudioName;
    std::error_code ec;
    platform::make_private_folders(folder);
    // Removing the old output first means the existence check afterwards proves this run wrote it.
    std::filesystem::remove(raw, ec);
    std::vector<std::string> command{converter};
    for (std::string& a : converter_arguments(wav))
        command.push_back(std::move(a));
    const platform::RunOutcome run = platform::run_process(command, folder, kConvertTimeoutMs, cancelled);
    if (run == platform::RunOutcome::cancelled) {
        std::filesystem::remove(raw, ec); // whatever it left is not the audio
        return {};
    }
    // A timeout, any end other than a normal one, or no output file counts as a failed conversion.
    if (run != platform::RunOutcome::ended || !QuorUtils::file_exists(raw)) {
        platform::inform(audio_text::kConvertFailedTitle, audio_text::kConvertFailed, platform::PromptIcon::error);
        return {};
    }
    return raw;
}

} // namespace qdeck
