// The network board's audio: recording a converted file into it, playing it,
// and the queries of the debug page.
#include "ops/audio.h"

#include "link/device_operation.h"
#include "ops/alert_texts.h"
#include "ops/audio_texts.h"
#include "ops/op_support.h"
#include "platform/prompts.h"

#include <cstdlib>

namespace qdeck {

namespace {

// Takes exactly the first four characters with no terminator, so "StrT" becomes four payload
// bytes; `word` must have at least four.
Bytes control(const char* word) { return Bytes(word, word + 4); }

// Most significant byte first: 0x00012345 gives 00 01 23 45.
Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// The board's answer to one command without a session; false after the report.
bool board_command(DeviceLink& link, uint32_t word, const Bytes& payload, int32_t min_result,
                   const char* own_text)
{
    // Success needs both a non-empty reply and a last result of at least 1; anything else goes to
    // report_failure, which prefers the link's own error text over own_text.
    if (!link.transact(coms::build_frame(word, payload, 0, 0), 0, min_result, 0).empty() &&
        link.state.last_result >= 1)
        return true;
    report_failure(link, link.state.last_result, own_text);
    return false;
}

// Every full block; false when one was refused or the operator aborted.
bool send_nic_blocks(DeviceLink& link, DeviceOperation& op, RawAudioFile& file)
{
    Bytes data;
    // Only whole blocks go out: the loop stops once fewer than kNicAudioBlock bytes remain, so a
    // trailing partial block is never sent, and since offset never passes the length the
    // subtraction cannot wrap.
    for (uint32_t offset = 0; file.length() - offset >= kNicAudioBlock; offset += kNicAudioBlock) {
        if (!file.read(offset, kNicAudioBlock, data))
            return false;
        // The reply is not inspected here; the abort check comes first, so an abort is reported
        // even when the board also refused.
        link.transact(coms::build_frame(coms::CMD_NIC_AUDIO_DATA, data, 0, 0), 0, 0, 0);
        if (op.aborted()) {
            platform::inform("", audio_text::kUploadAborted);
            return false;
        }
        if (link.state.last_result < 1) {
            report_failure(link, link.state.last_result, audio_text::kUploadDataFailed);
            return false;
        }
        op.step();
    }
    return true;
}

} // namespace

void nic_audio_record(DeviceLink& link, OperationView& view, int section_item)
{
    if (!link.state.tcp_link) {
        platform::inform("", alert_text::kCapOnlyEthernet);
        return;
    }
    OperationPlan plan;
    plan.wait_text = audio_text::kConnecting;
    DeviceOperation op(link, view, plan);
    if (!op)
        return;
    // Armed before the conversion; the destructor turns the pages on again on every return from
    // here.
    PagesOff pages(view);
    pages.arm();
    const ConvertedAudio audio = convert_wav_to_raw(link, view, section_item);
    RawAudioFile file;
    // Rejected when conversion gave no path, the file will not open, or its length (capped at
    // kMaxEasRawAudio) is under kMinRawAudio.
    if (audio.raw.empty() || !file.open(audio.raw, kMaxEasRawAudio) || file.length() < kMinRawAudio) {
        view.hide_wait();
        platform::inform("", audio_text::kInvalidAudioFile);
        return;
    }
    const bool started = op.start();
    // The wait shown by the conversion is hidden here when the connect fails, since no operation
    // will take it over.
    if (!started)
        view.hide_wait();
    if (!started || !board_command(link, coms::CMD_NIC_AUDIO_CONTROL, control("StrT"), 1, audio_text::kNicStartFailed))
        return;
    // Whole blocks plus two: a file of 10.5 blocks gives a range of 12.
    op.show_progress(audio_text::kUploadingAudio, int(file.length() / kNicAudioBlock + 2));
    const bool all_sent = send_nic_blocks(link, op, file);
    // Sent whenever the start was accepted, even after a refused block or an abort.
    board_command(link, coms::CMD_NIC_AUDIO_CONTROL, control("sTOp"), 1, audio_text::kNicStopFailed);
    // Only a whole recording is worth playing.
    if (all_sent)
        board_command(link, coms::CMD_NIC_AUDIO_PLAY, be32(file.length() - 2), 1, audio_text::kNicPlayFailed);
}

void nic_audio_play(DeviceLink& link, OperationView& view)
{
    // The reply to this play is not checked; the length sent is always kNicPlayLength.
    DeviceOperation op(link, view, OperationPlan{});
    if (op.start())
        link.transact(coms::build_frame(coms::CMD_NIC_AUDIO_PLAY, be32(kNicPlayLength), 0, 0), 0, 1, 0);
}

void nic_audio_query(DeviceLink& link, OperationView& view, int item, const std::string& file_text)
{
    if (!link.state.tcp_link) {
        platform::inform("", audio_text::kSelectEthernet);
        return;
    }
    OperationPlan plan;
    plan.wait_text = audio_text::kUploadingData;
    plan.logon = Logon::always;
    DeviceOperation op(link, view, plan);
    if (!op.start())
        return;
    // atoi gives 0 for text that is not a number.
    const int entered = std::atoi(file_text.c_str());
    const auto within = [&](int lo, int hi, int otherwise) { return entered >= lo && entered <= hi ? entered : otherwise; };
    struct Query {
        uint32_t word;
        uint32_t file;
        const char* label;
    };
    // Item 1 asks the length of file 1-5, item 2 the buffer of file 1-3, and any other item plays
    // file 0-3; an entry out of range falls back, e.g. "7" under item 2 sends 1.
    const Query q = item == 1   ? Query{coms::CMD_NIC_AUDIO_LENGTH, uint32_t(within(1, 5, 1)), audio_text::kQueryLength}
                    : item == 2 ? Query{coms::CMD_NIC_AUDIO_BUFFER, uint32_t(within(1, 3, 1)), audio_text::kQueryBuffer}
                                : Query{coms::CMD_NIC_AUDIO_FILE_PLAY, uint32_t(within(0, 3, 0)), audio_text::kPlayFile};
    const FrameReply reply = link.transact_frame(coms::build_frame(q.word, be32(q.file), op.session(), 0), 0, 0);
    // No answer at all shows as the status -1.
    const int32_t status = reply.result == coms::kNoReply ? -1 : reply.result;
    // Cast to unsigned, a missing reply shows as 4294967295; the line echoes the typed text, not
    // the clamped number sent.
    link.window().terminal_line(std::string(q.label) + "File = " + file_text +
                                "; Status = " + std::to_string(uint32_t(status)));
}

} // namespace qdeck
