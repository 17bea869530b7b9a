// Uploading a converted audio file into a section of the device over Ethernet.
#include "ops/audio.h"

#include "config/working_config.h"
#include "link/device_operation.h"
#include "ops/audio_texts.h"
#include "ops/op_support.h"
#include "platform/event_wait.h"
#include "platform/prompts.h"

namespace qdeck {

namespace {

constexpr uint32_t kBusyPauseMs = 100, kEndBlockTimeoutMs = 500, kSettleMs = 200;

Bytes upload_block(bool end, uint32_t offset, const Bytes& data)
{
    Bytes b{0, 0, 0, uint8_t(end ? 1 : 0), 0, 0, 0, 0};
    if (!end) {
        for (int i = 0; i < 4; ++i)
            b[size_t(4 + i)] = uint8_t(offset >> (24 - 8 * i));
        b.insert(b.end(), data.begin(), data.end());
    }
    return b;
}

Bytes data_frame(bool end, uint32_t offset, const Bytes& data)
{
    return coms::build_frame(coms::CMD_AUDIO_UPLOAD_DATA, upload_block(end, offset, data), 0, 0);
}

// Sends the blocks; a block the device is too busy for goes once more.
void send_blocks(DeviceLink& link, DeviceOperation& op, RawAudioFile& file)
{
    Bytes data;
    for (uint32_t offset = 0; file.length() - offset >= kUploadBlockData; offset += kUploadBlockData) {
        if (!file.read(offset, kUploadBlockData, data))
            return;
        const Bytes frame = data_frame(false, offset, data);
        link.transact(frame, 0, 0, 0);
        if (link.state.last_result == 0) {
            platform::pause_with_events(kBusyPauseMs);
            link.transact(frame, 0, 0, 0);
        }
        if (op.aborted()) {
            platform::inform("", audio_text::kUploadAborted);
            return;
        }
        if (link.state.last_result != 1) {
            report_failure(link, link.state.last_result, audio_text::kUploadDataFailed);
            return;
        }
        op.step();
    }
}

} // namespace

void click_upload_audio(DeviceLink& link, OperationView& view, int section_item)
{
    if (!link.state.tcp_link) {
        platform::inform("", audio_text::kUploadOnlyEthernet);
        return;
    }
    OperationPlan plan;
    plan.wait_text.clear(); // the progress panel comes with the first block
    DeviceOperation op(link, view, plan);
    if (!op)
        return;
    PagesOff pages(view);
    pages.arm();
    const ConvertedAudio audio = convert_wav_to_raw(link, view, section_item);
    view.hide_wait();
    if (audio.raw.empty())
        return;
    RawAudioFile file;
    const int section = section_item < 0 ? 1 : section_item + 1;
    if (!file.open(audio.raw, section == 1 ? kMaxEasRawAudio : kMaxUserRawAudio)) {
        platform::inform("", audio_text::kCannotOpenRaw);
        return;
    }
    if (file.length() < kMinRawAudio) {
        platform::inform("", audio_text::kInvalidAudioData);
        return;
    }
    if (!op.start())
        return;
    // A device that answered the ping but not the question for its version is
    // silent, not old: the version the site holds says nothing of it.
    if (!link.state.board_checked) {
        report_failure(link, coms::kNoReply, audio_text::kUploadStartFailed);
        return;
    }
    if (config::working_config().board_info.rec.main_version < kFirstUploadVersion) {
        platform::inform("", audio_text::kUploadUnsupported);
        return;
    }
    op.show_progress(audio_text::kUploadingAudio, int(file.length() / kUploadBlockData + 2));
    const Bytes start = coms::build_int_command(coms::CMD_AUDIO_UPLOAD_START, 4, uint32_t(section), 0, 0);
    if (link.transact(start, 1, 0, 0).empty()) {
        report_failure(link, link.state.last_result, audio_text::kUploadStartFailed);
        link.transact(data_frame(true, 0, {}), 0, 0, int32_t(kEndBlockTimeoutMs));
        return;
    }
    op.step();
    send_blocks(link, op, file);
    // A started upload always ends, whatever stopped it; after ABORT without
    // waiting long for a device that may have stopped answering.
    link.transact(data_frame(true, 0, {}), 0, 0, op.aborted() ? int32_t(kEndBlockTimeoutMs) : 0);
    op.step();
    platform::pause_with_events(kSettleMs);
}

} // namespace qdeck
