/*
 * Builds, once, a table whose rows each pair a decoder for one kind of device reply with a sample
 * maker that produces a matching input. A decoder starts from a value-initialised record on the
 * heap (some rows first load defaults), decodes the reply into it, sometimes validates, and then
 * encodes the result, so the encoders run on whatever state decoding left behind. A sample maker
 * encodes the matching record of the filled working configuration the way the program would send
 * it. It then uses as_reply to drop the payload's leading header bytes, so the rest has the layout
 * the decoder reads back. Each decoder reduces the choice bytes a and b by a modulo, so any byte
 * value becomes a small index, count or slot.
 */
#pragma once
// Every record's device-reply decoder, as one table: the reply fuzz target
// picks a row by the first input byte, and the seed writer builds each row's
// sample reply from a filled working configuration. An input is
//   [row] [choice a] [choice b] [reply bytes...]
// Each row decodes into fresh records, then validates and encodes what came
// back, so the encoders see every decoded state as well.

#include "config/working_config.h"
#include "util/byte_order.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace fuzz {

using Reply = std::span<const uint8_t>;
using Bytes = std::vector<uint8_t>;

// Both members are plain function pointers, so each row is filled from captureless lambdas, which
// convert to them implicitly.
struct ReplyDecoder {
    const char* name;
    // Receives the two choice bytes already split off the input and the remaining reply bytes;
    // rows that need no choice leave the parameters unnamed.
    void (*decode)(uint8_t a, uint8_t b, Reply reply);
    // The choice bytes and a reply, from the filled configuration (which may be validated on the way).
    Bytes (*sample)(config::WorkingConfig& w);
};

namespace replies {

// Any n at or past the end gives an empty span, so subspan is never asked to start beyond the
// reply; with a 10-byte reply, after(r, 10) and after(r, 50) are both empty.
inline Reply after(Reply r, size_t n) { return r.size() > n ? r.subspan(n) : Reply{}; }
// The result is laid out as the input format expects: choice a, choice b, then the reply bytes
// unchanged.
inline Bytes with_choices(uint8_t a, uint8_t b, Reply reply)
{
    // GCC 12 takes the inlined append to a vector made from an initialiser list for a copy past its end (GCC bug 107852).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    Bytes out{a, b};
    out.insert(out.end(), reply.begin(), reply.end());
#pragma GCC diagnostic pop
    return out;
}
// A program payload as the reply that reads it back: the payload without its
// first `header` bytes.
inline Bytes as_reply(uint8_t a, uint8_t b, const Bytes& payload, size_t header)
{
    // With header 8 and a 20-byte payload, the reply keeps payload bytes 8..19, and the sample is
    // 14 bytes long once the two choice bytes are added; a header as long as the payload leaves
    // only the choices.
    return with_choices(a, b, after(payload, header));
}

// Every decoder builds its record through this helper, so it starts from a value-initialised
// object on the heap rather than from stack contents.
template <class T>
std::unique_ptr<T> fresh()
{
    return std::make_unique<T>();
}

} // namespace replies

// A function-local static, so the table is built on the first call and every later call returns
// the same rows.
inline const std::vector<ReplyDecoder>& reply_decoders()
{
    using namespace replies;
    static const std::vector<ReplyDecoder> table = {
        {"device information",
         [](uint8_t, uint8_t, Reply r) {
             auto rec = fresh<tBoardInfo>();
             // The time zone is derived only after validation, so it sees the clamped record
             // rather than the raw reply.
             main_config::board_info_from_device(r, *rec);
             main_config::validate_board_info(*rec);
             main_config::device_time_zone(*rec);
         },
         [](config::WorkingConfig& w) { return with_choices(0, 0, bytes::of(w.board_info.rec)); }},
        {"older version reply",
         [](uint8_t, uint8_t, Reply r) {
             tVersionInfo v{};
             // The reply is decoded into a stack version record, validated, and then converted
             // into a fresh board record, so the conversion always gets validated input.
             main_config::version_from_device(r, v);
             main_config::validate_version(v);
             auto info = fresh<tBoardInfo>();
             main_config::board_info_from_version(v, *info);
         },
         [](config::WorkingConfig&) { return with_choices(0, 0, Bytes(12, 6)); }},
        {"audio",
         [](uint8_t a, uint8_t, Reply r) {
             auto rec = fresh<tAudioConfig>();
             audio_config::from_device(*rec, r);
             // Bits 0 and 1 of a pick the keep flags. With a = 3 both parts are kept, and
             // to_device returns empty without validating; with a = 1 only the audio part is
             // replaced by the keep marker.
             audio_config::to_device(*rec, a & 1, a & 2);
         },
         [](config::WorkingConfig& w) { return as_reply(0, 0, audio_config::to_device(w.audio.rec, false, false), 0); }},
        {"older audio replies",
         [](uint8_t a, uint8_t, Reply r) {
             auto rec = fresh<tAudioConfig>();
             // The first a bytes form the audio part and the rest the receiver part. The sample's
             // a = 18 on a 64-byte reply gives 18 and 46 bytes. When a is at least the reply's
             // size, the second part is empty and the legacy decoder returns false.
             audio_config::from_device_legacy(*rec, r.first(std::min<size_t>(a, r.size())), after(r, a));
             audio_config::to_device(*rec, false, false);
         },
         [](config::WorkingConfig& w) { return as_reply(18, 0, audio_config::to_device(w.audio.rec, false, false), 0); }},
        {"county table",
         [](uint8_t, uint8_t, Reply r) {
             auto rec = fresh<tCountyTable>();
             county_config::from_device(*rec, r);
             county_config::to_device(*rec);
         },
         [](config::WorkingConfig& w) { return as_reply(0, 0, county_config::to_device(w.counties.rec), 0); }},
        {"county page",
         [](uint8_t a, uint8_t, Reply r) {
             auto rec = fresh<tCountyTable>();
             // The page index runs 0..69 while the table has 64 entries, so indices past the end
             // reach the decoder too.
             county_config::from_device_page(a % 70, r, *rec);
             county_config::to_device(*rec);
         },
         [](config::WorkingConfig& w) { return as_reply(0, 0, county_config::to_device(w.counties.rec), 0); }},
        {"device",
         [](uint8_t, uint8_t, Reply r) {
             auto rec = fresh<tDeviceConfig>();
             device_config::from_device(*rec, r);
             device_config::to_device(*rec);
         },
         [](config::WorkingConfig& w) { return as_reply(0, 0, device_config::to_device(w.device.rec), 0); }},
        {"older character generator reply",
         [](uint8_t, uint8_t, Reply r) {
             auto rec = fresh<tDeviceConfig>();
             device_config::scg_from_device(*rec, r);
             device_config::to_device(*rec);
         },
         [](config::WorkingConfig& w) { return as_reply(0, 0, device_config::to_device(w.device.rec), 64); }},
        {"older telephone reply",
         [](uint8_t, uint8_t, Reply r) {
             auto rec = fresh<tDeviceConfig>();
             device_config::telco_from_device(*rec, r);
             device_config::to_device(*rec);
         },
         [](config::WorkingConfig& w) { return as_reply(0, 0, device_config::to_device(w.device.rec), 88); }},
        {"users page",
         [](uint8_t a, uint8_t b, Reply r) {
             auto rec = fresh<tUserTable>();
             user_config::set_defaults(*rec);
             // Both bounds run -2..37. The sample's choices 0 and 16 reach the decoder as -2 and
             // 14. Defaults are loaded first so the decoder writes into a populated table, and a
             // fixed page 0..16 is encoded before the fuzzed one.
             user_config::from_device_page(a % 40 - 2, b % 40 - 2, *rec, r);
             user_config::to_device_page(0, 16, *rec);
             user_config::to_device_page(a % 40 - 2, b % 40 - 2, *rec);
         },
         [](config::WorkingConfig& w) { return as_reply(0, 16, user_config::to_device_page(2, 16, w.users.rec), 4); }},
        {"events",
         [](uint8_t, uint8_t, Reply r) {
             auto rec = fresh<tEventTable>();
             eas_config::from_device(*rec, r);
             eas_config::to_device(*rec);
         },
         [](config::WorkingConfig& w) { return as_reply(0, 0, eas_config::to_device(w.events.rec), 0); }},
        {"older event reply",
         [](uint8_t a, uint8_t, Reply r) {
             auto rec = fresh<tEventTable>();
             eas_config::set_all_defaults(*rec);
             // Defaults fill every event first. The index runs -2..67, and the sample's choice 47
             // arrives as 45.
             eas_config::event_from_device(a % 70 - 2, r, *rec);
             eas_config::to_device(*rec);
         },
         [](config::WorkingConfig&) {
             Bytes reply(84, 0);
             reply[0] = 'T', reply[1] = 'O', reply[2] = 'R', reply[46] = 3, reply[55] = 14;
             return with_choices(47, 0, reply);
         }},
        {"system",
         [](uint8_t, uint8_t, Reply r) {
             auto rec = fresh<tSystemConfig>();
             system_config::from_device(*rec, r);
             system_config::to_device(*rec);
         },
         [](config::WorkingConfig& w) { return as_reply(0, 0, system_config::to_device(w.system.rec), 0); }},
        {"older system replies",
         [](uint8_t a, uint8_t, Reply r) {
             auto rec = fresh<tSystemConfig>();
             // Split like the older audio replies; the sample's a = 100 puts the first 100 payload
             // bytes in the first part.
             system_config::from_device_legacy(*rec, r.first(std::min<size_t>(a, r.size())), after(r, a));
             system_config::to_device(*rec);
         },
         [](config::WorkingConfig& w) { return as_reply(100, 0, system_config::to_device(w.system.rec), 0); }},
        {"network board communications",
         [](uint8_t, uint8_t, Reply r) {
             auto rec = fresh<tNicConfig>();
             // Only the communications part of the record is decoded and encoded; the other parts
             // stay value-initialised.
             nic_config::comm_from_device(rec->comm, r);
             nic_config::comm_to_device(rec->comm);
         },
         [](config::WorkingConfig& w) { return as_reply(0, 0, nic_config::comm_to_device(w.nic.rec.comm), 8); }},
        {"network board addresses",
         [](uint8_t, uint8_t, Reply r) {
             auto rec = fresh<tNicConfig>();
             nic_config::network_from_device(rec->network, r);
             nic_config::network_to_device(rec->network);
             // The address encoder also reads the network part, so both encoders see the decoded
             // state.
             nic_config::ip_address_to_device(rec->network);
         },
         [](config::WorkingConfig& w) { return as_reply(0, 0, nic_config::network_to_device(w.nic.rec.network), 8); }},
        {"older network board reply",
         [](uint8_t, uint8_t, Reply r) {
             auto rec = fresh<tNicConfig>();
             // The older reply fills both the communications and the network parts, so each is
             // encoded afterwards.
             nic_config::from_device_legacy(*rec, r);
             nic_config::comm_to_device(rec->comm);
             nic_config::network_to_device(rec->network);
         },
         [](config::WorkingConfig& w) { return as_reply(0, 0, nic_config::ip_address_to_device(w.nic.rec.network), 0); }},
        {"network board time servers",
         [](uint8_t a, uint8_t, Reply r) {
             auto rec = fresh<tNicConfig>();
             // The same count, 0..19, is used to decode and to encode; the sample encodes 5
             // servers and passes 5 as its choice, so the two agree.
             nic_config::sntp_from_device(rec->sntp, r, a % 20);
             nic_config::sntp_to_device(rec->sntp, a % 20);
         },
         [](config::WorkingConfig& w) { return as_reply(5, 0, nic_config::sntp_to_device(w.nic.rec.sntp, 5), 8); }},
        {"network board digital audio",
         [](uint8_t, uint8_t, Reply r) {
             auto rec = fresh<tNicConfig>();
             nic_config::wav_from_device(rec->wav, r);
             nic_config::wav_to_device(rec->wav);
         },
         [](config::WorkingConfig& w) { return as_reply(0, 0, nic_config::wav_to_device(w.nic.rec.wav), 8); }},
        {"SNMP",
         [](uint8_t, uint8_t, Reply r) {
             auto rec = fresh<tSnmpConfig>();
             snmp_config::from_device(*rec, r);
             snmp_config::to_device(*rec);
         },
         [](config::WorkingConfig& w) { return as_reply(0, 0, snmp_config::to_device(w.snmp.rec), 8); }},
        {"IP switch devices",
         [](uint8_t a, uint8_t b, Reply r) {
             auto rec = fresh<tIpDevList>();
             // Both bounds run -2..57. The sample's choices 2 and 4 become 0 and 2, exactly the
             // page it encodes. Validation sits between decoding and encoding, and a fixed page
             // 0..50 is encoded before the fuzzed one.
             ipdev_config::from_device_page(a % 60 - 2, b % 60 - 2, r, *rec);
             ipdev_config::validate(*rec);
             ipdev_config::to_device_page(0, 50, *rec);
             ipdev_config::to_device_page(a % 60 - 2, b % 60 - 2, *rec);
         },
         [](config::WorkingConfig& w) {
             return as_reply(2, 4, ipdev_config::to_device_page(0, 2, w.ipdevs.rec), 8);
         }},
        {"EAC servers",
         [](uint8_t a, uint8_t b, Reply r) {
             auto rec = fresh<tDvs168List>();
             dvs168_config::set_defaults(*rec);
             // b gives two values: a write slot 0..17 and a second argument 0..9; a gives 0..19.
             int write_slot = b % 18;
             dvs168_config::eac_servers_from_device(a % 20, b % 10, r, *rec, write_slot);
             dvs168_config::validate(*rec);
             dvs168_config::eac_servers_to_device(0, 4, dvs168_config::list_eac_servers(*rec), *rec);
         },
         [](config::WorkingConfig& w) {
             const auto& rec = w.dvs168.rec;
             return as_reply(0, 4, dvs168_config::eac_servers_to_device(0, 4, dvs168_config::list_eac_servers(rec), rec),
                             8);
         }},
        {"DCM splicers",
         [](uint8_t a, uint8_t b, Reply r) {
             auto rec = fresh<tDvs168List>();
             dvs168_config::set_defaults(*rec);
             int write_slot = b % 18;
             // Unlike the EAC row, the write slot is the second argument here and the reply comes
             // last.
             dvs168_config::dcm_splicers_from_device(a % 20, write_slot, b % 10, *rec, r);
             dvs168_config::validate(*rec);
             dvs168_config::dcm_splicers_to_device(0, 4, dvs168_config::list_dcm_splicers(*rec), *rec);
         },
         [](config::WorkingConfig& w) {
             const auto& rec = w.dvs168.rec;
             return as_reply(0, 4,
                             dvs168_config::dcm_splicers_to_device(0, 4, dvs168_config::list_dcm_splicers(rec), rec), 8);
         }},
        {"middleware servers",
         [](uint8_t, uint8_t b, Reply r) {
             auto rec = fresh<tDvs168List>();
             dvs168_config::set_defaults(*rec);
             int write_slot = b % 18;
             // Only b is used: the write slot 0..17.
             dvs168_config::middleware_servers_from_device(write_slot, r, *rec);
             dvs168_config::validate(*rec);
             dvs168_config::middleware_servers_to_device(dvs168_config::list_middleware_servers(*rec), *rec);
         },
         [](config::WorkingConfig& w) {
             const auto& rec = w.dvs168.rec;
             return as_reply(0, 0,
                             dvs168_config::middleware_servers_to_device(dvs168_config::list_middleware_servers(rec), rec),
                             8);
         }},
        {"video overlay devices",
         [](uint8_t a, uint8_t b, Reply r) {
             auto rec = fresh<tLumenConfig>();
             lumen_config::set_defaults(*rec);
             // a gives 0..9 and b 0..4; the sample's 0 and 2 match the range it encodes, and the
             // encoder then always writes entries 0..4.
             lumen_config::from_device(a % 10, b % 5, r, *rec);
             lumen_config::validate(*rec);
             lumen_config::to_device(0, 4, *rec);
         },
         [](config::WorkingConfig& w) { return as_reply(0, 2, lumen_config::to_device(0, 2, w.lumen.rec), 8); }},
        {"SCTE-18 recipients",
         [](uint8_t a, uint8_t b, Reply r) {
             auto rec = fresh<tScte18List>();
             scte18_config::set_defaults(*rec);
             // a gives 0..69 and b 0..2; the sample's choices 0 and 2 match its encoded range
             // 0..2.
             scte18_config::from_device(a % 70, b % 3, r, *rec);
             scte18_config::validate(*rec);
             scte18_config::to_device(0, 2, *rec);
         },
         [](config::WorkingConfig& w) { return as_reply(0, 2, scte18_config::to_device(0, 2, w.scte18.rec), 8); }},
    };
    return table;
}

} // namespace fuzz
