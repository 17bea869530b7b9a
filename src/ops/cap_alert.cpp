// The CAP alert's message and its sending.
#include "ops/cap_alert.h"

#include "link/device_clock.h"
#include "ops/alert_texts.h"
#include "ops/audio_texts.h"
#include "ops/op_support.h"
#include "platform/data_folder.h"
#include "platform/event_wait.h"
#include "platform/prompts.h"
#include "util/quor_utils_ticks.h"

#include <algorithm>
#include <optional>

namespace qdeck {

namespace {

constexpr int64_t kUnixToDevice = 946684800; // 1970-01-01 to 2000-01-01
// kCapTryLimitMs bounds how long send_message keeps retrying while the device answers 0.
// kCapRetryMs is the pause between those tries.
constexpr uint32_t kCapRetryMs = 1000, kCapTryLimitMs = 120000, kOpenTimeoutMs = 30000, kPortPauseMs = 10;
// How long the board has to answer the end of a stream with its close or a reset.
constexpr uint32_t kBoardCloseMs = 2000;

// Writes the low n bytes of v big-endian starting at `at`, which must lie inside b. For example,
// put(m, 18, 2, 0x1234) gives m[18] = 0x12 and m[19] = 0x34.
void put(Bytes& b, size_t at, size_t n, uint32_t v)
{
    for (size_t i = 0; i < n; ++i)
        b[at + i] = uint8_t(v >> (8 * (n - 1 - i)));
}

// Text of fewer than two characters counts as absent (length 0). Longer text is cut at
// kCapTextLimit, so 2000 characters give 1800.
size_t text_length(const std::string& t) { return t.size() < 2 ? 0 : std::min(t.size(), kCapTextLimit); }

} // namespace

// Each bare CR, bare LF and CR LF pair becomes one CR LF, so "a\rb\r\nc\nd" becomes
// "a\r\nb\r\nc\r\nd". The reserve adds one sixteenth as room for the added bytes.
std::string crlf_lines(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            // Skips the LF of a CR LF pair so that it is not doubled.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

uint32_t cap_time_stamp(const endec_log::DateTime& utc)
{
    const int64_t days = endec_log::days_since_2000(utc.year, utc.month, utc.day);
    // Seconds since 2000 from the day count plus the time of day. A value of 200000000 passes the
    // range check and becomes 1146684800 after the offset.
    const int64_t device = days * 86400 + int64_t(utc.hour) * 3600 + int64_t(utc.minute) * 60 + utc.second;
    // Outside the span the stamp is 0. Inside it, the largest result, 1577941199 + 946684800 =
    // 2524625999, still fits in 32 bits.
    if (device < kFirstCapSecond || device >= kEndCapSecond)
        return 0;
    return uint32_t(device + kUnixToDevice);
}

Bytes build_cap_audio_header(const CapAlert& a, uint32_t english_audio, uint32_t spanish_audio,
                             const endec_log::DateTime& utc)
{
    // A call sign is sent only when it has 2 to 8 characters. Any other length puts 0 in byte 17
    // and appends no call-sign bytes.
    const size_t call = a.call_sign.size() >= 2 && a.call_sign.size() <= 8 ? a.call_sign.size() : 0;
    const size_t header = std::min<size_t>(a.eas_header.size(), 0xFFFF);
    const size_t english = text_length(a.english), spanish = text_length(a.spanish);
    // The 24 zeroed header bytes, all big-endian: magic at 0, time stamp at 4, English and Spanish
    // audio lengths at 8 and 12, must-carry flag at 16, call-sign length at 17, then the 16-bit
    // lengths of the EAS header, English and Spanish text at 18, 20 and 22.
    Bytes m(kCapHeaderSize, 0);
    put(m, 0, 4, kCapMagic);
    put(m, 4, 4, cap_time_stamp(utc));
    put(m, 8, 4, english_audio);
    put(m, 12, 4, spanish_audio);
    m[16] = a.must_carry ? 1 : 0;
    m[17] = uint8_t(call);
    put(m, 18, 2, uint32_t(header));
    put(m, 20, 2, uint32_t(english));
    put(m, 22, 2, uint32_t(spanish));
    // Appends the first n bytes of s, where n is the length already written into the header, so
    // header and body agree. A 4-character call sign gives m[17] = 4 and four bytes at offset 24.
    const auto append = [&](const std::string& s, size_t n) { m.insert(m.end(), s.begin(), s.begin() + std::ptrdiff_t(n)); };
    append(a.call_sign, call);
    append(a.eas_header, header);
    append(a.english, english);
    append(a.spanish, spanish);
    return m;
}

std::string cap_audio_path(bool spanish)
{
    return platform::data_path(spanish ? alert_text::kSpanishRaw : alert_text::kEnglishRaw);
}

namespace {

const char* abort_text(bool loop) { return loop ? alert_text::kEanStopped : audio_text::kUploadAborted; }

// Opens the port after a short settle, as the board wants between connections.
bool reopen(DeviceLink& link, uint16_t port)
{
    platform::pause_with_events(kPortPauseMs);
    // Without this reset, a cancel left over from an earlier step would end this connect. The
    // open's result is passed back to the caller.
    link.state.user_cancel = false;
    return link.open_com_tcp(link.settings.ip_text, port, int32_t(kOpenTimeoutMs));
}

// The board records the next stream into `slot`; the reason when it will not
// ("" when the logon has already said it).
std::optional<std::string> ask_board_to_record(DeviceLink& link, DeviceOperation& op, int slot)
{
    // Drops the current connection and opens the command port anew. The reopen's result is not
    // checked here.
    link.close_com_tcp(int32_t(kPortPauseMs));
    reopen(link, link.settings.tcp_port);
    link.window().terminal_line(alert_text::kOpenRecordPort);
    platform::pause_with_events(kPortPauseMs);
    if (!op.log_on())
        return std::string();
    const FrameReply reply = link.transact_frame(
        coms::build_int_command(coms::CMD_NIC_AUDIO_RECORD, 4, uint32_t(slot), 0, op.session()), 1, 0);
    // Logs off whatever the reply was, before the audio connection is opened.
    op.log_off();
    // A result of 1 or more means the board will record. A result of 0 or below falls through to
    // the reason.
    if (reply.result >= 1)
        return std::nullopt;
    std::string text = coms::error_text(reply.result, link.state);
    if (text.empty())
        text = alert_text::kNicRecordFailed;
    link.window().terminal_line(text);
    return text;
}

StreamEnd failed(std::string reason) { return {StreamEnd::failed, std::move(reason)}; }

StreamEnd aborted(bool loop)
{
    platform::inform("", abort_text(loop));
    return {StreamEnd::aborted, {}};
}

} // namespace

StreamEnd stream_cap_audio(DeviceLink& link, DeviceOperation& op, bool loop, int slot, const std::string& path,
                           uint32_t length, uint16_t audio_port)
{
    // An empty stream ends whole with nothing sent.
    if (length < 1)
        return {};
    RawAudioFile file;
    if (!file.open(path, length))
        return failed(alert_text::kAudioReadError);
    // ABORT during a connect or a request ends that wait too: it is the
    // operator's stop, not a failure.
    if (slot >= 1 && slot <= 3)
        if (std::optional<std::string> refused = ask_board_to_record(link, op, slot))
            return op.aborted() ? aborted(loop) : failed(std::move(*refused));
    // The command connection is closed before the loop's first pass opens the audio port.
    link.close_com_tcp(int32_t(kPortPauseMs));
    link.tmrGUI.stop();
    uint32_t offset = 0;
    bool opened = false;
    Bytes block;
    while (offset < length) {
        if (!link.tcp_connected()) {
            if (opened)
                return failed(alert_text::kAudioStreamCut); // a stream is never resumed on a new connection
            if (!reopen(link, audio_port)) {
                if (op.aborted())
                    return aborted(loop);
                std::string text = coms::error_text(coms::kConnectFailed, link.state);
                // When a failed connect has no error text, the stream-cut text becomes the reason.
                return failed(text.empty() ? std::string(alert_text::kAudioStreamCut) : text);
            }
            opened = true;
            link.window().terminal_line(alert_text::kOpenAudioPort);
            link.tmrGUI.stop();
            platform::pause_with_events(kPortPauseMs);
        }
        if (op.aborted())
            return aborted(loop);
        // Each block is kStreamBlock bytes except the last, so length 10000 sends 4096, 4096 and
        // then 1808.
        const uint32_t n = std::min(kStreamBlock, length - offset);
        if (!file.read(offset, n, block))
            return failed(alert_text::kAudioReadError);
        // The write gives up when the operator aborts. An abort is told apart from a broken
        // connection only afterwards.
        if (!link.write_tcp_raw(block, kOpenTimeoutMs, [&] { return op.aborted(); })) {
            if (op.aborted())
                return aborted(loop);
            return failed(alert_text::kAudioStreamCut);
        }
        op.step();
        offset += n;
        // In loop mode each block is followed by a kLoopPauseMs wait that ABORT cuts short. Once
        // fewer than a block remain, the stream rewinds: with length 10000 the offset goes 4096,
        // 8192, then back to 0. So offset never reaches length, and only an abort or a failure
        // ends the loop.
        if (loop) {
            platform::wait_until([&] { return op.aborted(); }, kLoopPauseMs);
            if (length - offset < kStreamBlock) {
                offset = 0;
                op.restart_progress();
            }
        }
    }
    // The whole stream must have reached the board: it closes in order once it
    // has read to our end, or resets what it did not read.
    if (!link.end_tcp_raw(kOpenTimeoutMs, kBoardCloseMs, [&] { return op.aborted(); }))
        return op.aborted() ? aborted(loop) : failed(alert_text::kAudioStreamCut);
    // Default StreamEnd: whole, with no reason.
    return {};
}

namespace {

// A language's converted audio file and the length to announce and stream.
struct CapAudio {
    std::string path;
    uint32_t length = 0; // 0: not sent
};

CapAudio chosen_audio(bool spanish, bool chosen)
{
    CapAudio a;
    if (!chosen)
        return a;
    RawAudioFile f;
    a.path = cap_audio_path(spanish);
    // The file is opened with kMaxEasRawAudio as its limit. A file shorter than kMinRawAudio
    // leaves length at 0, so its audio is neither announced in the header nor streamed.
    if (f.open(a.path, kMaxEasRawAudio) && f.length() >= kMinRawAudio)
        a.length = f.length();
    return a;
}

// Sends the message until the device takes it; false after the report.
bool send_message(DeviceLink& link, DeviceOperation& op, const Bytes& message)
{
    // The frame is built once and resent unchanged on each try.
    const Bytes frame = coms::build_frame(coms::CMD_CAP_MESSAGE, message, op.session(), 0);
    const uint32_t began = QuorUtils::ticks_elapsed(0);
    // Shows the abort message as soon as the abort is seen. Every caller returns at once on true,
    // so the message appears only once.
    const auto aborted = [&] {
        if (op.aborted())
            platform::inform("", alert_text::kCapAborted);
        return op.aborted();
    };
    for (;;) {
        if (aborted())
            return false;
        // Reply results: 1 means the device took the message, 255 that it refused it, any other
        // nonzero value a failure. A 0 asks for patience and loops every kCapRetryMs.
        const FrameReply reply = link.transact_frame(frame, 1, 0);
        if (reply.result == 1)
            return true;
        if (reply.result == 255) {
            platform::inform("", alert_text::kCapRejected);
            return false;
        }
        if (aborted()) // ABORT ends the wait for the reply too: the operator's stop, not a failure
            return false;
        if (reply.result != 0) {
            report_failure(link, reply.result, alert_text::kCapFailed);
            return false;
        }
        if (QuorUtils::ticks_elapsed(began) >= kCapTryLimitMs)
            return true; // the device kept asking for patience: go on as if taken
        platform::wait_until([&] { return op.aborted(); }, kCapRetryMs);
    }
}

// Sends the start once the audio is done. The streams leave the command connection closed, so it
// is reopened here, and the connect's result is not checked.
void start_message(DeviceLink& link, DeviceOperation& op, const Bytes& stamp)
{
    if (!link.tcp_connected()) {
        platform::pause_with_events(kPortPauseMs);
        link.state.user_cancel = false;
        link.open_com_tcp(link.settings.ip_text, link.settings.tcp_port, int32_t(kOpenTimeoutMs));
        link.window().terminal_line(alert_text::kOpenCommandPort);
        platform::pause_with_events(kPortPauseMs);
    }
    if (!op.log_on())
        return; // the logon has said why
    const FrameReply reply =
        link.transact_frame(coms::build_frame(coms::CMD_CAP_START, stamp, op.session(), 0), 1, 0);
    if (reply.result < 1)
        report_failure(link, reply.result, alert_text::kCapStartFailed);
}

} // namespace

void click_send_cap_msg(DeviceLink& link, OperationView& view, const CapSend& send)
{
    // CAP alerts need the Ethernet link. An EAS header shorter than kMinCapHeader characters is
    // refused before any device work.
    if (!link.state.tcp_link) {
        platform::inform("", alert_text::kCapOnlyEthernet);
        return;
    }
    if (send.alert.eas_header.size() < kMinCapHeader) {
        platform::inform("", alert_text::kCapBadHeader);
        return;
    }
    OperationPlan plan;
    plan.wait_text.clear();
    // Logs on always, so op.session() holds a session for the message frame.
    plan.logon = Logon::always;
    DeviceOperation op(link, view, plan);
    if (!op)
        return;
    PagesOff pages(view);
    pages.arm();
    const CapAudio english = chosen_audio(false, send.english_audio);
    // Looping needs both loop_english and usable English audio. With loop_english set, Spanish
    // audio is never chosen, so a looped alert has only the English stream.
    const bool loop = send.alert.loop_english && english.length > 0;
    const CapAudio spanish = chosen_audio(true, send.spanish_audio && !send.alert.loop_english);
    if (!op.start())
        return;
    op.show_progress(alert_text::kUploadingCap, 1);
    const Bytes message =
        build_cap_audio_header(send.alert, loop ? kLoopedAudioLength : english.length, spanish.length, send.utc_now());
    // Bytes 4 to 7 of the message, the time stamp written by cap_time_stamp.
    const Bytes stamp(message.begin() + 4, message.begin() + 8);
    if (!send_message(link, op, message))
        return;
    // Logs off after the message so that the streams can open their own connections; start_message
    // logs on again.
    op.log_off();
    view.clear_terminal();
    struct Stream {
        const CapAudio& audio;
        const char* text;
        int slot;
        bool loop;
    };
    // English uses slot 0, which asks for no recording. Spanish uses slot 2, which the board is
    // asked to record.
    const Stream streams[] = {
        {english, loop ? alert_text::kStreamingEan : alert_text::kUploadingEnglish, 0, loop},
        {spanish, alert_text::kUploadingSpanish, 2, false},
    };
    for (const Stream& s : streams) {
        if (s.audio.length < 1)
            continue;
        // Progress has one step per block plus two: 10000 bytes give 10000 / 4096 + 2 = 4.
        op.show_progress(s.text, int(s.audio.length / kStreamBlock + 2));
        // The command connection is closed on both sides of each stream, so every stream starts on
        // its own connection and start_message finds it closed.
        link.close_com_tcp(int32_t(kPortPauseMs));
        const StreamEnd end = stream_cap_audio(link, op, s.loop, s.slot, s.audio.path, s.audio.length,
                                               send.audio_port);
        link.close_com_tcp(int32_t(kPortPauseMs));
        if (end.kind == StreamEnd::failed) {
            // An alert is never started with part of its audio, or none.
            platform::inform(alert_text::kCapNotStartedTitle,
                             end.reason.empty() ? std::string(alert_text::kCapNotStarted)
                                                : end.reason + "\n\n" + alert_text::kCapNotStarted);
            return;
        }
        // After an abort the remaining stream is skipped, but the start below is still sent.
        if (end.kind == StreamEnd::aborted)
            break; // the stream has said so; a looped alert ends only this way
    }
    start_message(link, op, stamp);
}

} // namespace qdeck
