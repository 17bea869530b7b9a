// Audio: the DSP's sections (play, record, upload), tones and the audio
// switch, test alerts to the encoder, the network board's audio commands and
// CAP messages held until their start.

#include "support/simdevice/device_model.h"

#include <algorithm>

namespace simdevice {
namespace {

using Access = CommandRow::Access;

// Every command word here is registered in application mode by add_audio_rows.
constexpr uint32_t encode = 0x10002, cap_message = 0x10010, cap_start = 0x10012;
constexpr uint32_t silent = 0x20001, attention = 0x20002, record_select = 0x20003, record_start = 0x20004,
                   record_stop = 0x20005, play = 0x20007, play_stop = 0x20008, tone_fsk = 0x20009,
                   tone_853 = 0x2000A, tone_960 = 0x2000B, tone_stop = 0x2000C, nic_play = 0x20013,
                   nic_file_play = 0x20014, upload_start = 0x20021, upload_data = 0x20022, audio_switch = 0x30005,
                   nic_data = 0x90005, nic_control = 0xC0008, nic_record = 0xC000B, nic_length = 0xC000C,
                   nic_buffer = 0xC000D;

// An upload block is an 8-byte head, where byte 3 flags the end block and bytes 4..7 give the
// offset, followed by 2640 data bytes; the board's recording takes 3200 bytes per frame.
constexpr size_t block_head = 8, block_data = 2640, nic_block = 3200;
constexpr size_t cap_header = 24;

// Sections run from 1 to 4; 0 in the audio state means no section.
bool section_ok(uint32_t n) { return n >= 1 && n <= 4; }

Reply set_play(DeviceState& s, const Request& r)
{
    // The section is the first two payload bytes, big-endian; a shorter payload or a section
    // outside 1..4 answers -2 and leaves the state unchanged.
    const uint32_t section = get_be(r.payload, 0, 2);
    if (r.payload.size() < 2 || !section_ok(section))
        return Reply::error(-2);
    s.audio.playing = int(section);
    return Reply::ok();
}

Reply select_record(DeviceState& s, const Request& r)
{
    const uint32_t section = get_be(r.payload, 0, 2);
    if (r.payload.size() < 2 || !section_ok(section))
        return Reply::error(-2);
    s.audio.record_select = int(section);
    return Reply::ok();
}

Reply start_record(DeviceState& s, const Request& r)
{
    const uint32_t section = get_be(r.payload, 0, 2);
    // The payload holds section, source and limit, two bytes each; the section must equal the one
    // record_select chose, so a start without a matching select answers -2.
    if (r.payload.size() < 6 || !section_ok(section) || int(section) != s.audio.record_select)
        return Reply::error(-2);
    s.audio.recording = int(section);
    s.audio.record_source = uint16_t(get_be(r.payload, 2, 2));
    s.audio.record_limit = uint16_t(get_be(r.payload, 4, 2));
    return Reply::ok();
}

Reply set_tone(DeviceState& s, const Request& r)
{
    // The FSK tone also keeps its first payload byte: byte 3 gives 0x20009 << 8 | 3 = 0x2000903;
    // the other tones store the bare command word.
    s.audio.tone = r.command == tone_fsk ? (r.command << 8 | (r.payload.empty() ? 0u : r.payload[0])) : r.command;
    return Reply::ok();
}

Reply start_upload(DeviceState& s, const Request& r)
{
    // Here the section is a 4-byte word, unlike play's 2-byte one; starting an upload empties the
    // section so that old data does not remain.
    const uint32_t section = get_be(r.payload, 0, 4);
    if (r.payload.size() < 4 || !section_ok(section))
        return Reply::error(-2);
    s.audio.upload_section = int(section);
    s.audio.sections[int(section)].clear();
    return Reply::ok();
}

// Data blocks land at their offset; the end block closes the upload.
Reply upload_block(DeviceState& s, const Request& r)
{
    if (r.payload.size() < block_head)
        return Reply::error(-2);
    // The end block counts one ended upload and closes the section; anything after the head is
    // ignored.
    if (r.payload[3] == 1) {
        ++s.audio.uploads_ended;
        s.audio.upload_section = 0;
        return Reply::ok();
    }
    // A data block needs an open upload and all 2640 data bytes; bytes beyond them are ignored.
    if (s.audio.upload_section == 0 || r.payload.size() < block_head + block_data)
        return Reply::error(-2);
    // busy_replies makes the device answer this many data blocks with result 0 without storing
    // them.
    if (s.audio.busy_replies > 0) {
        --s.audio.busy_replies;
        return Reply::error(0);
    }
    const size_t offset = get_be(r.payload, 4, 4);
    Bytes& section = s.audio.sections[s.audio.upload_section];
    // The section grows with zero fill up to the block's end, so blocks may arrive in any order:
    // offset 5280 in an empty section grows it to 7920 bytes.
    if (section.size() < offset + block_data)
        section.resize(offset + block_data, 0);
    std::copy_n(r.payload.begin() + block_head, block_data, section.begin() + std::ptrdiff_t(offset));
    return Reply::ok();
}

Reply nic_audio_control(DeviceState& s, const Request& r)
{
    // Up to four leading bytes are compared as text: StrT starts a recording and clears what was
    // recorded, sTOp ends it, and anything else answers -2.
    const std::string word(r.payload.begin(), r.payload.begin() + std::ptrdiff_t(std::min<size_t>(4, r.payload.size())));
    if (word == "StrT") {
        s.audio.nic_recording = true;
        s.audio.nic_recorded.clear();
        return Reply::ok();
    }
    if (word == "sTOp") {
        s.audio.nic_recording = false;
        return Reply::ok();
    }
    return Reply::error(-2);
}

Reply nic_audio_data(DeviceState& s, const Request& r)
{
    // Only full 3200-byte frames taken while recording is on are appended; bytes past the frame
    // are dropped.
    if (!s.audio.nic_recording || r.payload.size() < nic_block)
        return Reply::error(-2);
    s.audio.nic_recorded.insert(s.audio.nic_recorded.end(), r.payload.begin(),
                                r.payload.begin() + std::ptrdiff_t(nic_block));
    return Reply::ok();
}

// Queries answer their value as the result.
Reply lookup(const std::map<uint32_t, uint32_t>& table, const Request& r)
{
    const auto it = table.find(get_be(r.payload, 0, 4));
    // The value found comes back as the reply's result rather than as a payload; an unknown key
    // answers -2.
    return it == table.end() ? Reply::error(-2) : Reply::error(int32_t(it->second));
}

// The stamp is bytes 4..7 of a message, or 0 when the message is shorter; it keys the pending map
// and is what start_cap names.
uint32_t cap_stamp(const Bytes& message) { return message.size() >= 8 ? get_be(message, 4, 4) : 0; }

Reply take_cap_message(DeviceState& s, const Request& r)
{
    if (r.payload.size() < cap_header || get_be(r.payload, 0, 4) != 0x0A014141)
        return Reply::error(-2);
    // Queued cap_results are used one per message, front first, and with none queued the result is
    // 1; only result 1 holds the message, replacing any pending one with the same stamp.
    int32_t result = 1;
    if (!s.audio.cap_results.empty()) {
        result = s.audio.cap_results.front();
        s.audio.cap_results.pop_front();
    }
    if (result == 1)
        s.audio.cap_pending[cap_stamp(r.payload)] = CapMessage{r.payload, cap_stamp(r.payload)};
    return Reply::error(result);
}

Reply start_cap(DeviceState& s, const Request& r)
{
    // A stamp that is not pending answers -2; a started message leaves the pending map and its
    // stamp is appended to cap_started.
    const uint32_t stamp = get_be(r.payload, 0, 4);
    const auto it = s.audio.cap_pending.find(stamp);
    if (r.payload.size() < 4 || it == s.audio.cap_pending.end())
        return Reply::error(-2);
    s.audio.cap_pending.erase(it);
    s.audio.cap_started.push_back(stamp);
    return Reply::ok();
}

} // namespace

void add_audio_rows(DeviceModel& m)
{
    const auto row = [&](uint32_t command, Access access, Handler h) {
        m.add(CommandRow{command, access, Mode::application, std::move(h)});
    };
    row(play, Access::local, set_play);
    row(play_stop, Access::local, [](DeviceState& s, const Request&) {
        s.audio.playing = 0;
        return Reply::ok();
    });
    row(record_select, Access::local, select_record);
    row(record_start, Access::local, start_record);
    row(record_stop, Access::local, [](DeviceState& s, const Request&) {
        // A stop ends the recording and lets go of its section.
        s.audio.recording = 0;
        s.audio.record_select = 0;
        return Reply::ok();
    });
    row(attention, Access::local, [](DeviceState& s, const Request&) {
        s.audio.attention_tone = true;
        return Reply::ok();
    });
    row(silent, Access::local, [](DeviceState& s, const Request&) {
        s.audio.attention_tone = false;
        return Reply::ok();
    });
    for (uint32_t tone : {tone_853, tone_960, tone_fsk})
        row(tone, Access::local, set_tone);
    row(tone_stop, Access::local, [](DeviceState& s, const Request&) {
        s.audio.tone = 0;
        return Reply::ok();
    });
    row(audio_switch, Access::local, [](DeviceState& s, const Request& r) {
        // An empty payload stores -1, which no byte value can equal.
        s.audio.audio_switch = r.payload.empty() ? -1 : r.payload[0];
        return Reply::ok();
    });
    row(encode, Access::local, [](DeviceState& s, const Request& r) {
        // The payload up to its first zero byte, or all of it when there is none, becomes one
        // entry of encoded.
        const auto end = std::find(r.payload.begin(), r.payload.end(), uint8_t(0));
        s.audio.encoded.emplace_back(r.payload.begin(), end);
        return Reply::ok();
    });
    // The upload and the board's recording come without a session.
    row(upload_start, Access::open, start_upload);
    row(upload_data, Access::open, upload_block);
    row(nic_control, Access::open, nic_audio_control);
    row(nic_data, Access::open, nic_audio_data);
    row(nic_play, Access::open, [](DeviceState& s, const Request& r) {
        s.audio.nic_plays.push_back(get_be(r.payload, 0, 4));
        return Reply::ok();
    });
    row(nic_file_play, Access::session, [](DeviceState& s, const Request& r) {
        const uint32_t file = get_be(r.payload, 0, 4);
        // Files 0 to 3 are accepted.
        if (file > 3)
            return Reply::error(-2);
        s.audio.nic_file_plays.push_back(file);
        return Reply::ok();
    });
    row(nic_length, Access::session, [](DeviceState& s, const Request& r) { return lookup(s.audio.nic_file_lengths, r); });
    row(nic_buffer, Access::session, [](DeviceState& s, const Request& r) { return lookup(s.audio.nic_buffers, r); });
    row(nic_record, Access::session, [](DeviceState& s, const Request& r) {
        const uint32_t slot = get_be(r.payload, 0, 4);
        if (slot < 1 || slot > 3)
            return Reply::error(-2);
        s.audio.next_stream_target = slot;
        return Reply::ok();
    });
    row(cap_message, Access::session, take_cap_message);
    row(cap_start, Access::session, start_cap);
}

} // namespace simdevice
